#pragma once

#include <functional>
#include <memory>

#include <juce_audio_formats/juce_audio_formats.h>

/** One export: a sound file, or a range of it, rendered through the playback chain
    (OfflineRenderer) at a speed and pitch into an audio file whose format its
    extension names.

    The file rules: an input is only ever read; an output that is one of the inputs
    is refused, and so is one that exists unless overwriting was asked for; the
    sound is written to a hidden temporary file beside the output, which is renamed
    to the output once complete, so that a failure or a cancel leaves no file behind
    (and the output as it was). Every failure is one line naming the file and the
    cause. */
class ExportJob
{
public:
    struct Request
    {
        juce::File input;
        juce::Range<double> range;      // in seconds of the input; empty for the whole file
        double speed = 1.0;
        double pitch = 1.0;
        juce::File output;
        int bitsPerSample = 24;         // where the format has a choice: 16, 24, or 32 (float WAV)
        bool overwrite = false;
    };

    /** Called after every block rendered with the share of the output done (0..1)
        and the seconds of it rendered; returning false cancels the export. */
    using Progress = std::function<bool (double fraction, double secondsRendered)>;

    explicit ExportJob (Request request);

    /** Renders and writes the whole output on the calling thread. A cancel fails
        with wasCancelled() true. */
    juce::Result run (const Progress& progress);

    bool wasCancelled() const noexcept { return cancelled; }

    /** The extensions outputs may have, ";"-separated with their dots. */
    static juce::String writableExtensions();

    /** Why an output of this name and sample size cannot be written (an unknown
        extension, a sample size the format lacks), or empty. */
    static juce::String describeUnwritableFormat (const juce::File& output, int bitsPerSample);

    /** Why the output must not be written, before anything is rendered: it is one of
        the inputs (also through a link), it exists and overwriting was not asked for,
        it is a directory, or its directory is missing or not writable. Empty when it
        may be written. */
    static juce::String describeRefusal (const juce::File& output, const juce::Array<juce::File>& inputs,
                                         bool overwrite);

    /** Opens a sound file for reading, or says in `why` what is wrong with it: the
        player's reasons for refusing it (FileAudioSource::open), or it is a
        directory, or its samples end before its header says they do. */
    static std::unique_ptr<juce::AudioFormatReader> openInput (const juce::File& input, juce::String& why);

private:
    juce::Result write (juce::AudioFormatReader* reader, const Progress& progress);

    Request request;
    bool cancelled = false;
};
