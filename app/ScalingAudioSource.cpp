#include "ScalingAudioSource.h"

#include <cmath>

namespace
{
/** The largest magnitude the phase vocoder is given: 18 dB above full scale,
    room for a loud float file, while its sums over a frame stay finite. */
constexpr float largestInput = 8.0f;

/** Non-finite samples become 0 and the rest are bounded by largestInput: one
    bad sample would otherwise spread over a whole frame of output, and an
    absurd one overflow the frame's transform to infinity or NaN. */
void cleanInput (float* samples, int count) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        const float x = samples[i];
        samples[i] = std::isfinite (x) ? juce::jlimit (-largestInput, largestInput, x) : 0.0f;
    }
}
} // namespace

ScalingAudioSource::ScalingAudioSource (juce::AudioSource* inputSource, bool deleteInputWhenDeleted,
                                        int channels, double largestSpeed)
    : input (inputSource, deleteInputWhenDeleted),
      maxSpeed (largestSpeed),
      numChannels (juce::jlimit (0, maxChannels, channels))
{
    jassert (input != nullptr);
    jassert (channels >= 0 && channels <= maxChannels);
}

ScalingAudioSource::~ScalingAudioSource()
{
    releasePhaseVocoder();
    buffer.setSize (0, 0);
}

void ScalingAudioSource::setSpeed (double speed)
{
    if (speed > maxSpeed)
        speed = maxSpeed; // the buffers are sized for no more

    const double quotient = 1.0 / speed;
    const juce::SpinLock::ScopedLockType lock (stretchLock);
    stretch = quotient > 0.0 ? quotient : 0.0;
}

double ScalingAudioSource::getStretch() const
{
    const juce::SpinLock::ScopedLockType lock (stretchLock);
    return stretch;
}

int ScalingAudioSource::getLatency() const
{
    return pv != nullptr ? orvel_pv_latency_s (pv) : 0;
}

int ScalingAudioSource::getInputAhead() const
{
    return pv != nullptr ? orvel_pv_inputahead_s (pv) : 0;
}

void ScalingAudioSource::restart()
{
    if (pv == nullptr)
        return;

    double s;
    {
        const juce::SpinLock::ScopedLockType lock (stretchLock);
        s = stretch;
    }

    // A new stream gives its first input sample after its latency, made from the zeros
    // it starts with; made and dropped here, at the stretch it plays at, so that the
    // next block starts with that sample.
    orvel_pv_reset_s (pv);
    ++restarts;
    orvel_pv_setstretch_s (pv, s);
    const int skip = orvel_pv_latency_s (pv);
    const int channels = dropped.getNumChannels();

    for (int done = 0; done < skip;)
    {
        const int piece = juce::jmin (blockLimit, skip - done);
        processPiece ({ &dropped, 0, piece }, channels, s);
        done += piece;
    }
}

void ScalingAudioSource::prepareToPlay (int samplesPerBlockExpected, double sampleRate)
{
    releasePhaseVocoder();
    blockLimit = juce::jmax (1, samplesPerBlockExpected);

    // Two or more channels are rebuilt together, so that a centred sound stays centred
    // and a mono file played on two channels gives two identical channels.
    orvel_pv_state_s* created = nullptr;
    if (orvel_pv_init_s (numChannels, blockLimit, maxSpeed, &created) == ORVEL_OK)
    {
        if (numChannels >= 2)
            orvel_pv_setlinked_s (created, 1);
        // A change of mode or speed that lands on stretch 1 (Both, or the slider at 100 %)
        // would otherwise pass the input through, its phases jumping from the integrated
        // ones: a dip of 11 to 15 dB in a steady tone.
        orvel_pv_setkeepintegrating_s (created, 1);
        // A device block shorter than the synthesis hop would carry a whole frame's work
        // now and then; split, each block carries a share of it, for a hop more latency.
        if (blockLimit < orvel_pv_synhop_s (created))
            orvel_pv_setsplit_s (created, 1);
        pv = created;
    }

    // Without a phase vocoder nothing is pulled; the input is prepared all the same.
    const int inBlock = pv != nullptr ? orvel_pv_maxinlen_s (pv) : blockLimit;
    input->prepareToPlay (inBlock, sampleRate);
    buffer.setSize (numChannels, inBlock);
    dropped.setSize (numChannels, blockLimit);
}

void ScalingAudioSource::releaseResources()
{
    releasePhaseVocoder();
    input->releaseResources();
    buffer.setSize (numChannels, 0);
    dropped.setSize (numChannels, 0);
}

void ScalingAudioSource::releasePhaseVocoder()
{
    if (pv != nullptr)
        orvel_pv_done_s (&pv);
    pv = nullptr;
}

void ScalingAudioSource::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    const int channels = juce::jmin (numChannels, info.buffer->getNumChannels());

    if (pv == nullptr)
    {
        for (int ch = 0; ch < channels; ++ch)
            info.buffer->clear (ch, info.startSample, info.numSamples);
        return;
    }

    double s;
    {
        const juce::SpinLock::ScopedLockType lock (stretchLock);
        s = stretch;
    }

    // A block longer than announced goes through in pieces of the announced
    // length, the most the buffers and the phase vocoder were prepared for.
    for (int done = 0; done < info.numSamples;)
    {
        const int piece = juce::jmin (blockLimit, info.numSamples - done);
        processPiece ({ info.buffer, info.startSample + done, piece }, channels, s);
        done += piece;
    }
}

void ScalingAudioSource::processPiece (const juce::AudioSourceChannelInfo& piece, int channels, double s)
{
    const int need = juce::jlimit (0, buffer.getNumSamples(), orvel_pv_nextinlen_s (pv, piece.numSamples));

    if (need > 0)
        input->getNextAudioBlock ({ &buffer, 0, need });

    for (int ch = 0; ch < channels; ++ch)
        cleanInput (buffer.getWritePointer (ch), need);

    for (int ch = 0; ch < channels; ++ch)
        outPtrs[(size_t) ch] = piece.buffer->getWritePointer (ch, piece.startSample);

    // Shortfalls (input not all taken, output not all ready) are part of
    // starting and of speeding up; the samples not produced stay as they were.
    orvel_pv_execute_s (pv, buffer.getArrayOfReadPointers(), need, channels, piece.numSamples,
                        outPtrs.data(), s);
}
