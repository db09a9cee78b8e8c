#include "FileAudioSource.h"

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
    return loadReader (std::unique_ptr<juce::AudioFormatReader> (formatManagerRef->createReaderFor (file)), file);
}

bool FileAudioSource::loadReader (std::unique_ptr<juce::AudioFormatReader> newReader, juce::File file)
{
    // A reader that holds no samples, or no channels at a rate, has nothing to
    // play (a stream cut before its first whole page of sound, for instance):
    // it counts as no reader, and the transport never sees a source of length 0.
    if (newReader == nullptr || newReader->lengthInSamples <= 0 || newReader->numChannels == 0
        || ! (newReader->sampleRate > 0.0))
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
