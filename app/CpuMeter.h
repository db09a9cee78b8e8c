#pragma once

#include <atomic>

#include <juce_gui_basics/juce_gui_basics.h>

/** The CPU load of the audio callback as a percentage bar. The audio thread
    writes the load; a timer on the message thread copies it into the value
    the bar reads. */
class CpuMeter : public juce::Component, private juce::Timer
{
public:
    CpuMeter();
    ~CpuMeter() override;

    /** From the audio thread: the load, clamped to 0..1. */
    void setLoad (double load) noexcept { written.store (juce::jlimit (0.0, 1.0, load)); }
    double getLoad() const noexcept { return written.load(); }
    /** What the bar shows; message thread only. */
    double getShownLoad() const noexcept { return shown; }

    void resized() override;

private:
    void timerCallback() override;

    std::atomic<double> written { 0.0 };
    double shown = 0.0;
    juce::ProgressBar bar { shown };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CpuMeter)
};
