/*
 * Opens candidate files in a background job until one yields a reader, and hands the outcome to
 * onResult by way of finish. While the job runs, a timer checks how long the current file has
 * taken. When that is too long, the job is cancelled and the refusal prepared in pending goes out
 * instead.
 */
#include "FileLoader.h"

FileLoader::FileLoader() : formats (std::make_shared<juce::AudioFormatManager>())
{
    formats->registerBasicFormats();
    job.onResult = [this] (Result result) { finish (std::move (result)); };
}

FileLoader::~FileLoader()
{
    stopTimer();
}

void FileLoader::load (const juce::File& file)
{
    start ({ file }, false);
}

void FileLoader::loadFirstPlayable (std::vector<juce::File> candidates)
{
    start (std::move (candidates), true);
}

void FileLoader::start (std::vector<juce::File> candidates, bool stepped)
{
    pending = {};
    pending.stepped = stepped;
    pending.opened.file = stepped ? juce::File() : candidates.front();
    pending.opened.refusal = FileAudioSource::Refusal::tooSlow;

    // The job holds its own share of the format manager and its own list, so both live on even if
    // the loader goes first.
    job.start ([formats = formats, candidates = std::move (candidates), stepped] (auto& control)
    {
        Result result;
        result.stepped = stepped;

        for (const auto& file : candidates)
        {
            if (control.cancelled)
                break;

            // Restarted for each file, so a long list may take longer than the limit for one.
            control.stepStartedMs = juce::Time::getMillisecondCounterHiRes();
            result.opened = FileAudioSource::open (file, *formats, &control.cancelled);

            if (result.opened.reader != nullptr)
                break;
        }

        if (stepped && result.opened.reader == nullptr)
            result.opened.file = juce::File();

        return result;
    });

    startTimer (100);
}

void FileLoader::timerCallback()
{
    const auto control = job.currentControl();

    if (control == nullptr)
    {
        stopTimer();
        return;
    }

    if (juce::Time::getMillisecondCounterHiRes() - control->stepStartedMs > FileAudioSource::openLimitMs + 1000.0)
    {
        job.cancel();
        finish (std::move (pending));
    }
}

void FileLoader::finish (Result result)
{
    // Stopped before onResult, which may start a new request and with it the timer.
    stopTimer();

    if (onResult)
        onResult (std::move (result));
}
