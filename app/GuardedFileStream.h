#pragma once

#include <atomic>
#include <memory>

#include <juce_core/juce_core.h>

/** A stream over a regular file that a probe can bound.

    It opens only regular files: the path is examined before anything is
    opened, so a named pipe, a device or a socket with an audio name is never
    opened at all (opening a pipe blocks until a writer comes, and opening a
    device may act on it); the file is then opened without blocking and
    examined again, so an entry swapped for something else in between is
    refused as well. While limited, the stream ends (reads give nothing and it
    reports itself exhausted, which the FLAC decoder needs to stop asking)
    once a stop is asked for or a deadline passes, so that a decoder scanning
    a huge file gives up soon after. */
class GuardedFileStream : public juce::InputStream
{
public:
    enum class Failure { none, missing, notRegular, unreadable };

    /** The opened stream, or null with the reason. */
    static std::unique_ptr<GuardedFileStream> open (const juce::File& file, Failure& failure);

    ~GuardedFileStream() override;

    /** Reads end once *cancelled is set or juce::Time::getMillisecondCounterHiRes
        passes deadlineMs. The flag must outlive the limit. */
    void limit (const std::atomic<bool>* cancelled, double deadlineMs);

    /** Reads go to the end of the file again. */
    void removeLimit() { stop = nullptr; deadline = 0.0; }

    /** True once a limit ended a read. */
    bool wasStopped() const { return stopped; }

    juce::int64 getTotalLength() override { return length; }
    bool isExhausted() override { return position >= length || limitReached(); }
    int read (void* destination, int maxBytes) override;
    juce::int64 getPosition() override { return position; }
    bool setPosition (juce::int64 newPosition) override;

private:
    GuardedFileStream (int descriptor, juce::int64 size) : fd (descriptor), length (size) {}

    bool limitReached();

    const int fd;
    const juce::int64 length;
    juce::int64 position = 0;
    const std::atomic<bool>* stop = nullptr;
    double deadline = 0.0;
    bool stopped = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GuardedFileStream)
};
