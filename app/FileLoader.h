#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "BackgroundJob.h"
#include "FileAudioSource.h"

/** Opens files for the file source on a thread of its own, so that the
    message thread never waits for the disk: a named pipe, a huge file a
    decoder scans to its end, or thousands of files stepped over.

    One request at a time: a newer one supersedes the one before, whose
    result never comes. A file that takes longer than
    FileAudioSource::openLimitMs to open is refused as too slow: its reads end
    then, and should its probe still hang (the watchdog allows a second more),
    the request is given up and its thread left to finish on its own; it
    touches nothing but what it owns. Message thread only. */
class FileLoader : private juce::Timer
{
public:
    struct Result
    {
        /** The file that opened, or the one refused (empty when a step found
            nothing to play), with its reader or refusal. */
        FileAudioSource::Opened opened;
        /** True for the result of loadFirstPlayable. */
        bool stepped = false;
    };

    /** Receives each request's result, on the message thread. */
    std::function<void (Result)> onResult;

    FileLoader();
    ~FileLoader() override;

    /** Opens the file. */
    void load (const juce::File& file);

    /** Opens the first of the files that plays, passing over the others. */
    void loadFirstPlayable (std::vector<juce::File> candidates);

    /** True while a request waits for its result. */
    bool isBusy() const { return job.isBusy(); }

private:
    void start (std::vector<juce::File> candidates, bool stepped);
    void timerCallback() override;
    void finish (Result result);

    std::shared_ptr<juce::AudioFormatManager> formats;
    BackgroundJob<Result> job { "fileLoader" };
    Result pending; // what the watchdog reports for a request given up

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FileLoader)
};
