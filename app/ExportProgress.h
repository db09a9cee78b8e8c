#pragma once

#include <atomic>
#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

#include "ExportJob.h"

/** One export run on a thread of its own while this shows its progress: what is
    being written, a progress bar, and Cancel. A cancel, or this component's
    destruction, stops the export and leaves no file (ExportJob's file rules). */
class ExportProgress : public juce::Component, private juce::Timer
{
public:
    /** Called on the message thread once the export has ended: its result, and
        whether it was cancelled. */
    using Finished = std::function<void (const juce::Result& result, bool cancelled)>;

    ExportProgress (ExportJob::Request request, Finished onFinished);
    ~ExportProgress() override;

    /** Stops the export; onFinished hears of it. */
    void cancel();

    bool isRunning() const { return worker.isThreadRunning(); }
    juce::TextButton& getCancelButton() noexcept { return cancelButton; }
    /** What the bar shows, 0..1; message thread only. */
    double getShownProgress() const noexcept { return shown; }

    void resized() override;

private:
    /** The thread the export runs on. */
    class Worker : public juce::Thread
    {
    public:
        explicit Worker (ExportProgress& owner);
        void run() override;

    private:
        ExportProgress& owner;
    };

    void timerCallback() override;

    ExportJob job;
    Finished onFinished;
    std::atomic<double> written { 0.0 };
    std::atomic<bool> cancelRequested { false }, done { false };
    juce::Result result = juce::Result::ok();
    double shown = 0.0;

    juce::Label label;
    juce::ProgressBar bar { shown };
    juce::TextButton cancelButton { "Cancel" };
    Worker worker { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExportProgress)
};
