#include "FileAudioSource.h"

#include "GuardedFileStream.h"

#include <cmath>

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

    // The stages after hold sound of the file before, unless there was none or it was
    // read to its end: then what they hold is its end, still to be heard.
    const bool cutShort = looping != nullptr && ! hasStreamFinished();

    // Held silent for a jump, the stages after pull nothing, and the transport's stop
    // would wait for them in vain, a second long: nothing is heard to fade out then.
    if (! jumpPending())
        stop();

    stopTimer();
    setSource (nullptr);
    buffering.reset();
    head = nullptr;
    restartPending = false;
    switchPending = false;
    fade = passing;

    const double fileRate = newReader->sampleRate;
    looping = std::make_unique<LoopingReaderSource> (std::move (newReader));
    currentFile = file;
    head = looping.get();

    // The transport's own read-ahead would sit before the loop: this one sits after.
    if (readAheadSize > 0)
        head = (buffering = std::make_unique<ReadAheadSwitch> (*looping, filePreThread, readAheadSize)).get();

    setSource (head, 0, nullptr, fileRate);

    // A file cut short fades out and the stages after are emptied before the new one
    // plays, as for a jump to its start.
    if (cutShort)
    {
        fade = fadingOut;

        if (buffering != nullptr)
            startTimer (5);
    }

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

void FileAudioSource::jumpTo (juce::int64 filePosition, Jump how) { restart (filePosition, getLoop(), how); }
void FileAudioSource::setLoop (const Loop& loop, Jump how)
{
    if (how == Jump::faded && fade.load() == passing && ! switchPending && continueWithLoop (loop))
        return;

    restart (whereItReads, loop, how);
}

bool FileAudioSource::continueWithLoop (const Loop& loop)
{
    if (looping == nullptr || ! isPlaying())
        return false;

    // The sound goes on from what the stages after hold to what is read ahead by the
    // time the other buffer can take over (offline, at once): all of it must lie
    // along the file without a return, and before the new loop's crossfade into A.
    const double fileRate = getFileSampleRate();
    const auto played = head->getNextReadPosition();
    const auto heard = played - heldAfter.load();
    const auto at = played + (buffering != nullptr ? (juce::int64) (switchAheadSeconds * fileRate) : 0);
    const auto fileHeard = looping->filePositionAt (heard), fileAt = looping->filePositionAt (at);
    const auto crossfade = (juce::int64) std::ceil (LoopingReaderSource::crossfadeSeconds * fileRate);

    if (fileAt - fileHeard != at - heard || (loop.on && loop.isValid() && fileAt >= loop.end - crossfade))
        return false;

    const auto origin = looping->continueSegment (at, loop);

    if (buffering == nullptr)
    {
        head->setNextReadPosition (origin);
        return true;
    }

    buffering->prepareOther (origin);
    switchPending = true;
    switchAt = at;
    switchLoop = loop;
    startTimer (5);
    return true;
}

void FileAudioSource::followSwitch()
{
    const auto state = buffering->getSwitch();

    if (state == ReadAheadSwitch::Switch::done)
    {
        switchPending = false;
        return;
    }

    // Armed once the other buffer holds the new segment, and before the sound gets
    // there; otherwise, or should the sound get there first, the loop is set as a jump.
    const auto margin = (juce::int64) (0.05 * getFileSampleRate());
    const auto readyLength = (int) juce::jmin ((juce::int64) readAheadSize / 2, (juce::int64) (switchAheadSeconds * getFileSampleRate()));

    if (state == ReadAheadSwitch::Switch::none && head->getNextReadPosition() < switchAt - margin)
    {
        if (buffering->isOtherReady (readyLength))
            buffering->arm (switchAt);
        return;
    }

    if (state == ReadAheadSwitch::Switch::armed)
        return;

    switchPending = false;
    restart (whereItReads, switchLoop, Jump::faded);
}

void FileAudioSource::restart (juce::int64 from, const Loop& loop, Jump how)
{
    if (looping == nullptr)
        return;

    pendingFrom = from;
    pendingLoop = loop;
    restartPending = true;
    switchPending = false;

    // Stopped, nothing is pulled and nothing held after waits to be dropped.
    if (how == Jump::atOnce || ! isPlaying())
    {
        stopTimer();
        fade = passing;
        applyRestart();
        return;
    }

    if (how == Jump::flushed)
    {
        // Paused: the place moves now, and the stages after, held silent, are
        // emptied once the new place is read ahead.
        applyRestart();
        fade = buffering != nullptr ? silent : ready;
    }
    else if (const int state = fade.load(); state == passing || state == ready)
    {
        // A jump already silent takes the new place instead.
        fade = fadingOut;
    }

    if (buffering != nullptr)
        startTimer (5);
}

void FileAudioSource::applyRestart()
{
    const auto from = pendingFrom == whereItReads ? getFilePositionBefore (heldAfter.load()) : pendingFrom;
    head->setNextReadPosition (looping->startSegment (from, pendingLoop));
    restartPending = false;
}

void FileAudioSource::jumpSilenced()
{
    int expected = fadingOut;

    if (! fade.compare_exchange_strong (expected, silent) || buffering != nullptr)
        return;

    // Offline there is no read-ahead to wait for.
    if (restartPending)
        applyRestart();
    fade = ready;
}

bool FileAudioSource::takeJumpReady() noexcept
{
    int expected = ready;
    return fade.compare_exchange_strong (expected, passing);
}

void FileAudioSource::timerCallback()
{
    if (switchPending)
        followSwitch();

    if (fade != silent)
    {
        if (! switchPending && fade == passing)
            stopTimer();
        return;
    }

    if (restartPending)
        applyRestart();

    // The stages after go on once the new place is read ahead, so that they fill up
    // with its sound rather than with silence.
    if (buffering->isReady (juce::jlimit (1, readAheadSize / 2, jumpReadAhead.load())))
    {
        fade = ready;
        stopTimer();
    }
}

juce::int64 FileAudioSource::getFilePositionBefore (juce::int64 samplesBack) const
{
    if (looping == nullptr || head == nullptr)
        return 0;

    // A jump on its way already has the place it goes to.
    if (restartPending && pendingFrom != whereItReads)
        return pendingFrom;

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
    juce::AudioTransportSource::prepareToPlay (samplesPerBlockExpected, sampleRate);
}

void FileAudioSource::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    // Between a jump's silence and its new place nothing is pulled; should anything
    // be, it is not the new place's sound yet.
    juce::AudioTransportSource::getNextAudioBlock (info);

    if (const int state = fade.load(); state == silent || state == ready)
        info.clearActiveBufferRegion();
}
