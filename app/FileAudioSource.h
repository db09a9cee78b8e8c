#pragma once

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

        The new file is opened first: when no reader can be created for it, or
        the reader holds no samples, nothing changes (the current file keeps playing, currentFile stays)
        and false is returned. Playback is not started here. */
    bool loadFile (juce::File file);

    /** As loadFile, with a reader opened already; file names what it reads. */
    bool loadReader (std::unique_ptr<juce::AudioFormatReader> newReader, juce::File file);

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
