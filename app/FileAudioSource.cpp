#include "FileAudioSource.h"

FileAudioSource::FileAudioSource()
{
    filePreThread.startThread();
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
    auto* newReader = formatManagerRef->createReaderFor (file);

    if (newReader == nullptr)
        return false;

    stop();
    setSource (nullptr);
    readerSource.reset();

    reader = newReader;
    currentFile = file;
    readerSource = std::make_unique<juce::AudioFormatReaderSource> (reader, true);
    setSource (readerSource.get(), readAheadSize, &filePreThread, reader->sampleRate);
    return true;
}
