#include "FileAudioSource.h"

#include "GuardedFileStream.h"

#include <cmath>

namespace
{
constexpr double fadeSeconds = 0.01;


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
    stopTimer();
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
    stopTimer();
    setSource (nullptr);
    buffering.reset();
    head = nullptr;
    restartPending = false;
    fade = passing;

    const double fileRate = newReader->sampleRate;
    looping = std::make_unique<LoopingReaderSource> (std::move (newReader));
    currentFile = file;
    head = looping.get();

    // The transport's own read-ahead would sit before the loop: this one sits after.
    if (readAheadSize > 0)
        head = (buffering = std::make_unique<juce::BufferingAudioSource> (looping.get(), filePreThread, false,
                                                                          readAheadSize, 2)).get();

    setSource (head, 0, nullptr, fileRate);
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

double FileAudioSource::getFileSampleRate() const { return looping != nullptr ? looping->getFileSampleRate() : 0.0; }
juce::int64 FileAudioSource::getFileLength() const { return looping != nullptr ? looping->getFileLength() : 0; }

FileAudioSource::Loop FileAudioSource::getLoop() const
{
    // A jump on its way already has the loop it will play.
    if (restartPending)
        return pendingLoop;

    return looping != nullptr ? looping->getLoop() : Loop();
}

void FileAudioSource::jumpTo (juce::int64 filePosition, bool faded) { restart (filePosition, getLoop(), faded); }
void FileAudioSource::setLoop (const Loop& loop, bool faded) { restart (whereItReads, loop, faded); }

void FileAudioSource::restart (juce::int64 from, const Loop& loop, bool faded)
{
    if (looping == nullptr)
        return;

    pendingFrom = from;
    pendingLoop = loop;
    restartPending = true;

    if (! faded || buffering == nullptr || ! isPlaying())
    {
        stopTimer();
        fade = passing;
        applyRestart();
        return;
    }

    // A jump already faded out takes the new place instead.
    if (const int state = fade.load(); state == passing || state == fadingIn)
        fade = fadingOut;

    startTimer (5);
}

void FileAudioSource::applyRestart()
{
    const auto from = pendingFrom == whereItReads ? getFilePositionBefore (0) : pendingFrom;
    head->setNextReadPosition (looping->startSegment (from, pendingLoop));
    restartPending = false;
}

void FileAudioSource::timerCallback()
{
    if (fade != silent)
        return;

    if (restartPending)
        applyRestart();

    // The fade-in waits for the sound at the new place, so that it starts
    // from silence rather than cutting in.
    juce::AudioSourceChannelInfo probe (nullptr, 0, 2048);

    if (buffering->waitForNextAudioBlockReady (probe, 0))
    {
        fade = fadingIn;
        stopTimer();
    }
}

juce::int64 FileAudioSource::getFilePositionBefore (juce::int64 samplesBack) const
{
    if (looping == nullptr || head == nullptr)
        return 0;

    return looping->filePositionAt (head->getNextReadPosition() - samplesBack);
}

double FileAudioSource::deviceToFileRatio() const
{
    const double fileRate = getFileSampleRate();
    return deviceRate > 0.0 && fileRate > 0.0 ? fileRate / deviceRate : 1.0;
}

void FileAudioSource::setNextReadPosition (juce::int64 newPosition)
{
    jumpTo ((juce::int64) ((double) newPosition * deviceToFileRatio()));
}

juce::int64 FileAudioSource::getNextReadPosition() const
{
    return (juce::int64) ((double) getFilePositionBefore (0) / deviceToFileRatio());
}

juce::int64 FileAudioSource::getTotalLength() const
{
    return (juce::int64) ((double) getFileLength() / deviceToFileRatio());
}

void FileAudioSource::prepareToPlay (int samplesPerBlockExpected, double sampleRate)
{
    deviceRate = sampleRate;
    gainStep = sampleRate > 0.0 ? (float) (1.0 / (fadeSeconds * sampleRate)) : 1.0f;
    juce::AudioTransportSource::prepareToPlay (samplesPerBlockExpected, sampleRate);
}

void FileAudioSource::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    juce::AudioTransportSource::getNextAudioBlock (info);

    const int state = fade.load();

    if (state == passing)
        return;

    if (state == silent)
    {
        info.clearActiveBufferRegion();
        return;
    }

    // A linear ramp, a sample at a time, from wherever the gain stands.
    const float step = state == fadingOut ? -gainStep : gainStep;
    auto& buffer = *info.buffer;

    for (int i = 0; i < info.numSamples; ++i)
    {
        gain = juce::jlimit (0.0f, 1.0f, gain + step);

        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            buffer.getWritePointer (ch, info.startSample)[i] *= gain;
    }

    // A fade-in the message thread turned into a fade-out meanwhile stays so.
    int expected = state;

    if (state == fadingOut && gain == 0.0f)
        fade.compare_exchange_strong (expected, silent);
    else if (state == fadingIn && gain == 1.0f)
        fade.compare_exchange_strong (expected, passing);
}
