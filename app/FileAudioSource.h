#pragma once

#include <atomic>
#include <memory>

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_formats/juce_audio_formats.h>

/** The program-wide format manager, defined with the main component, which
    fills and empties it; every FileAudioSource opens its files through it. */
extern juce::AudioFormatManager formatManager;

/** The first stage of the playback chain: a transport that plays one audio
    file at a time, read ahead into a large buffer on a thread of its own and
    converted from the file's sample rate to the device's.

    Only the first two channels of a file are buffered and played. */
class FileAudioSource : public juce::AudioTransportSource
{
public:
    /** With readAheadOnThread the file is read ahead into a large buffer on a
        thread of its own, as a device needs; without it every block is read
        from the file when pulled, as an offline rendering wants. */
    explicit FileAudioSource (bool readAheadOnThread = true);
    ~FileAudioSource() override;

    /** Replaces the current file by the given one, stopped at its start.

        The new file is opened first (open, below): when it is refused, or no
        reader holding samples can be created for it, nothing changes (the current file keeps playing, currentFile stays)
        and false is returned. Playback is not started here. Message thread. */
    bool loadFile (juce::File file);

    /** As loadFile, with a reader opened already; file names what it reads. */
    bool loadReader (std::unique_ptr<juce::AudioFormatReader> newReader, juce::File file);

    /** Why a file was not opened. */
    enum class Refusal { none, missing, notRegularFile, unreadable, empty, notAudio, damaged, tooSlow };

    /** A file opened for playing: its reader, or the reason there is none. */
    struct Opened
    {
        juce::File file;
        std::unique_ptr<juce::AudioFormatReader> reader;
        Refusal refusal = Refusal::none;
    };

    /** The longest a file may take to open before it is refused as too slow. */
    static constexpr double openLimitMs = 4000.0;

    /** Opens the file and probes it for samples, on any thread (the first half
        of loadFile; loadReader is the second). This may take long: up to
        openLimitMs, or until *cancelled is set. Only a regular file is opened
        (see GuardedFileStream), with a format its extension names. */
    static Opened open (const juce::File& file, juce::AudioFormatManager& formats,
                        const std::atomic<bool>* cancelled = nullptr);

    /** The refusal as a user reads it after "Cannot play NAME: ". */
    static juce::String describe (Refusal refusal);

    /** The file most recently loaded with success; empty until then. */
    juce::File currentFile;

private:
    juce::TimeSliceThread filePreThread { "filePreThread" };
    juce::OptionalScopedPointer<juce::AudioFormatManager> formatManagerRef { &formatManager, false };
    std::unique_ptr<juce::AudioFormatReaderSource> readerSource;
    juce::AudioFormatReader* reader = nullptr; // owned by readerSource
    int readAheadSize = 1000000;               // samples per channel, 0 without the thread

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FileAudioSource)
};
