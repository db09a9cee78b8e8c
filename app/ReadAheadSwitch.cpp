/*
 * Renders from one of two read-ahead buffers and, at an armed sample position, carries on within
 * the block from the other. The order of use is prepareOther, isOtherReady until it holds enough,
 * then arm; getNextAudioBlock makes the switch and leaves its outcome in an atomic state. The two
 * buffers swap roles at each switch.
 */
#include "ReadAheadSwitch.h"

ReadAheadSwitch::ReadAheadSwitch (juce::PositionableAudioSource& source, juce::TimeSliceThread& thread,
                                  int samplesToBuffer)
{
    // The false leaves ownership of the shared source outside both buffers.
    for (auto& b : buffers)
        b = std::make_unique<juce::BufferingAudioSource> (&source, thread, false, samplesToBuffer, 2);
}

ReadAheadSwitch::~ReadAheadSwitch() = default;

void ReadAheadSwitch::prepareOther (juce::int64 position)
{
    armedAt = -1;
    state = (int) Switch::none;
    const auto other = (size_t) (1 - played.load());

    // The second buffer reads only once a switch needs it.
    if (! prepared[other] && rate > 0.0)
    {
        buffers[other]->prepareToPlay (blockSize, rate);
        prepared[other] = true;
    }

    buffers[other]->setNextReadPosition (position);
}

bool ReadAheadSwitch::isReady (int samples) const
{
    // The probe carries only a length, and the timeout of 0 makes this a poll that does not block.
    juce::AudioSourceChannelInfo probe (nullptr, 0, samples);
    return playedBuffer().waitForNextAudioBlockReady (probe, 0);
}

bool ReadAheadSwitch::isOtherReady (int samples) const
{
    juce::AudioSourceChannelInfo probe (nullptr, 0, samples);
    return prepared[(size_t) (1 - played.load())] && otherBuffer().waitForNextAudioBlockReady (probe, 0);
}

bool ReadAheadSwitch::arm (juce::int64 at)
{
    if (playedBuffer().getNextReadPosition() > at)
        return false;

    // The state is set before the position, since a block acts on armedAt alone: the other way
    // round, its done or missed could be overwritten with armed.
    state = (int) Switch::armed;
    armedAt = at;
    return true;
}

void ReadAheadSwitch::prepareToPlay (int samplesPerBlockExpected, double sampleRate)
{
    blockSize = samplesPerBlockExpected;
    rate = sampleRate;

    for (size_t i = 0; i < buffers.size(); ++i)
        if (i == (size_t) played.load() || prepared[i])
        {
            buffers[i]->prepareToPlay (samplesPerBlockExpected, sampleRate);
            prepared[i] = true;
        }
}

void ReadAheadSwitch::releaseResources()
{
    for (size_t i = 0; i < buffers.size(); ++i)
        if (prepared[i])
            buffers[i]->releaseResources();

    prepared = { false, false };
}

void ReadAheadSwitch::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    const auto at = armedAt.load();
    const auto position = playedBuffer().getNextReadPosition();

    // With position 1000 and 512 samples, at 1512 leaves this block whole and the switch armed for
    // the next; at 1300 gives 300 samples from here and 212 from the other buffer.
    if (at < 0 || position + info.numSamples <= at)
    {
        playedBuffer().getNextAudioBlock (info);
        return;
    }

    armedAt = -1;

    // Armed for a position already passed (a block came between the check and the arm).
    if (position > at)
    {
        state = (int) Switch::missed;
        playedBuffer().getNextAudioBlock (info);
        return;
    }

    const int before = (int) (at - position);

    if (before > 0)
        playedBuffer().getNextAudioBlock ({ info.buffer, info.startSample, before });

    // Flipped only after the first part is rendered, because playedBuffer() follows this index.
    played = 1 - played.load();
    state = (int) Switch::done;
    playedBuffer().getNextAudioBlock ({ info.buffer, info.startSample + before, info.numSamples - before });
}

void ReadAheadSwitch::setNextReadPosition (juce::int64 newPosition)
{
    armedAt = -1;
    state = (int) Switch::none;
    playedBuffer().setNextReadPosition (newPosition);
}

juce::int64 ReadAheadSwitch::getNextReadPosition() const { return playedBuffer().getNextReadPosition(); }
juce::int64 ReadAheadSwitch::getTotalLength() const { return playedBuffer().getTotalLength(); }
