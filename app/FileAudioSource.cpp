#include "FileAudioSource.h"

#include "GuardedFileStream.h"

namespace
{
// A reader that holds no samples, or no channels at a rate, has nothing to
// play (a stream cut before its first whole page of sound, for instance):
// it counts as no reader, and the transport never sees a source of length 0.
bool holdsSamples (const juce::AudioFormatReader& r)
{
    return r.lengthInSamples > 0 && r.numChannels > 0 && r.sampleRate > 0.0;
}
} // namespace

FileAudioSource::FileAudioSource (bool readAheadOnThread)
{
    if (readAheadOnThread)
        filePreThread.startThread();
    else
        readAheadSize = 0;
}

FileAudioSource::~FileAudioSource()
{
    filePreThread.stopThread (1000);
    stop();
    setSource (nullptr);
}

bool FileAudioSource::loadFile (juce::File file)
{
    // Open the new file before touching the current one, so that a file that
    // cannot be decoded leaves the player as it was.
    auto opened = open (file, *formatManagerRef);
    return loadReader (std::move (opened.reader), file);
}

FileAudioSource::Opened FileAudioSource::open (const juce::File& file, juce::AudioFormatManager& formats,
                                               const std::atomic<bool>* cancelled)
{
    Opened opened;
    opened.file = file;

    auto& refusal = opened.refusal;
    GuardedFileStream::Failure failure;
    auto stream = GuardedFileStream::open (file, failure);

    switch (failure)
    {
        case GuardedFileStream::Failure::none:       break;
        case GuardedFileStream::Failure::missing:    refusal = Refusal::missing;        return opened;
        case GuardedFileStream::Failure::notRegular: refusal = Refusal::notRegularFile; return opened;
        case GuardedFileStream::Failure::unreadable: refusal = Refusal::unreadable;     return opened;
    }

    auto* guarded = stream.get(); // owned by the reader once one is made
    guarded->limit (cancelled, juce::Time::getMillisecondCounterHiRes() + openLimitMs);
    refusal = Refusal::notAudio;

    // As the format manager opens a file: each format its extension names
    // tries in turn, from the start of the file.
    for (int i = 0; i < formats.getNumKnownFormats() && opened.reader == nullptr; ++i)
    {
        auto* format = formats.getKnownFormat (i);

        if (! format->canHandleFile (file))
            continue;

        refusal = guarded->getTotalLength() == 0 ? Refusal::empty : Refusal::damaged;
        guarded->setPosition (0);
        opened.reader.reset (format->createReaderFor (guarded, false));
    }

    if (opened.reader == nullptr)
    {
        if (guarded->wasStopped())
            refusal = Refusal::tooSlow;

        return opened;
    }

    stream.release();

    // A probe cut short by its limit may leave a reader of what it saw.
    const bool stopped = guarded->wasStopped();

    if (stopped || ! holdsSamples (*opened.reader))
    {
        opened.reader.reset(); // and the stream with it
        refusal = stopped ? Refusal::tooSlow : Refusal::damaged;
        return opened;
    }

    guarded->removeLimit();
    refusal = Refusal::none;
    return opened;
}

bool FileAudioSource::loadReader (std::unique_ptr<juce::AudioFormatReader> newReader, juce::File file)
{
    if (newReader == nullptr || ! holdsSamples (*newReader))
        return false;

    stop();
    setSource (nullptr);
    readerSource.reset();

    reader = newReader.release();
    currentFile = file;
    readerSource = std::make_unique<juce::AudioFormatReaderSource> (reader, true);
    setSource (readerSource.get(), readAheadSize, readAheadSize > 0 ? &filePreThread : nullptr,
               reader->sampleRate);
    return true;
}

juce::String FileAudioSource::describe (Refusal refusal)
{
    switch (refusal)
    {
        case Refusal::none:           return {};
        case Refusal::missing:        return "the file is gone";
        case Refusal::notRegularFile: return "not a regular file";
        case Refusal::unreadable:     return "the file cannot be read";
        case Refusal::empty:          return "the file is empty";
        case Refusal::notAudio:       return "not an audio file";
        case Refusal::damaged:        return "the file is damaged";
        case Refusal::tooSlow:        return "it took too long to open";
    }

    return {};
}
