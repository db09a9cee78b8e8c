/*
 * Runs an export on a worker thread and polls it from a message-thread timer. The worker passes
 * its progress and its end through atomics, and the cancel request travels back the same way. The
 * result itself is a plain member, read after `done` is seen and the thread has been joined.
 */
#include "ExportProgress.h"

ExportProgress::ExportProgress (ExportJob::Request request, Finished finished)
    : job (request), onFinished (std::move (finished))
{
    // Still readable here because the job was given a copy of the request, not the request itself.
    label.setText ("Writing " + request.output.getFileName(), juce::dontSendNotification);
    label.setMinimumHorizontalScale (0.5f);
    bar.setPercentageDisplay (true);
    cancelButton.onClick = [this] { cancel(); };

    for (auto* c : std::initializer_list<juce::Component*> { &label, &bar, &cancelButton })
        addAndMakeVisible (c);

    setSize (360, 100);
    worker.startThread();
    startTimerHz (20);
}

ExportProgress::~ExportProgress()
{
    // Once the timer is stopped onFinished is not called any more. The wait has no time limit,
    // since the worker uses members of this object until it ends.
    stopTimer();
    cancelRequested = true;
    // A cancelled export stops within a block.
    worker.stopThread (-1);
}

void ExportProgress::cancel()
{
    // Takes effect at the worker's next progress call; an export past its last block still ends as
    // a success.
    cancelRequested = true;
    cancelButton.setEnabled (false);
}

void ExportProgress::resized()
{
    constexpr int margin = 10, rowHeight = 24, buttonWidth = 80;
    auto area = getLocalBounds().reduced (margin);
    label.setBounds (area.removeFromTop (rowHeight));
    area.removeFromTop (margin / 2);
    auto row = area.removeFromTop (rowHeight);
    cancelButton.setBounds (row.removeFromRight (buttonWidth));
    row.removeFromRight (margin);
    // At 360 by 100 the bar gets 340 - 80 - 10 = 250 pixels.
    bar.setBounds (row);
}

void ExportProgress::timerCallback()
{
    // The bar reads `shown` by reference while painting, so the worker writes to the atomic
    // instead.
    shown = written.load();

    if (! done.load())
        return;

    stopTimer();
    worker.stopThread (-1);

    // The callback may delete this component.
    const auto finished = onFinished;
    const auto ended = result;
    const bool cancelled = job.wasCancelled();
    if (finished != nullptr)
        finished (ended, cancelled);
}

ExportProgress::Worker::Worker (ExportProgress& o) : juce::Thread ("export"), owner (o) {}

void ExportProgress::Worker::run()
{
    owner.result = owner.job.run ([this] (double fraction, double) {
        owner.written.store (fraction);
        return ! owner.cancelRequested.load() && ! threadShouldExit();
    });
    // Set last: it is what makes the result ready to read.
    owner.done = true;
}
