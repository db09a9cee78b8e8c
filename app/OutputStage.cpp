#include "OutputStage.h"

#include <cmath>

namespace
{
/** Below this a block counts as silence for the fade in after a preparation (-80 dBFS). */
constexpr float silence = 1.0e-4f;

/** Non-finite samples (NaN, infinities) become 0. */
void replaceNonFinite (const juce::dsp::AudioBlock<float>& block)
{
    for (size_t ch = 0; ch < block.getNumChannels(); ++ch)
    {
        auto* x = block.getChannelPointer (ch);

        for (size_t n = 0; n < block.getNumSamples(); ++n)
            if (! std::isfinite (x[n]))
                x[n] = 0.0f;
    }
}

bool holdsSound (const juce::dsp::AudioBlock<float>& block)
{
    for (size_t ch = 0; ch < block.getNumChannels(); ++ch)
    {
        const auto range = juce::FloatVectorOperations::findMinAndMax (block.getChannelPointer (ch),
                                                                       (int) block.getNumSamples());
        if (range.getStart() < -silence || range.getEnd() > silence)
            return true;
    }

    return false;
}
} // namespace

OutputStage::OutputStage (juce::AudioSource& inputToPull) : input (inputToPull)
{
    // With 1 / ratio vanishing beside 1 in float, the compressor's gain above the
    // threshold is threshold / envelope: the envelope, which follows every rise at once,
    // is brought down to the ceiling.
    limiter.setThreshold (ceilingDecibels);
    limiter.setRatio (1.0e9f);
    limiter.setAttack (0.0f);
    limiter.setRelease (100.0f);
}

void OutputStage::setVolume (float gain)
{
    volume.store (juce::jlimit (0.0f, 1.0f, std::isfinite (gain) ? gain : 0.0f));
}

float OutputStage::getVolume() const { return volume.load(); }

void OutputStage::pause (bool holdInput)
{
    holding.store (holdInput);
    paused.store (true);
}

void OutputStage::resume() { paused.store (false); }
bool OutputStage::isPaused() const { return paused.load(); }

void OutputStage::prepareToPlay (int samplesPerBlockExpected, double sampleRate)
{
    input.prepareToPlay (samplesPerBlockExpected, sampleRate);

    const juce::dsp::ProcessSpec spec { sampleRate, (juce::uint32) juce::jmax (1, samplesPerBlockExpected),
                                        (juce::uint32) channels };
    volumeGain.prepare (spec);
    volumeGain.setRampDurationSeconds (volumeRampSeconds);
    volumeGain.setGainLinear (volume.load());
    volumeGain.reset();
    limiter.prepare (spec);
    fade.reset (sampleRate, fadeSeconds);

    // A first preparation starts at full level; after a restart the sound comes back
    // with the fade, from the first block that holds any.
    fade.setCurrentAndTargetValue (preparedBefore || paused.load() ? 0.0f : 1.0f);
    awaitingSound = preparedBefore;
    preparedBefore = true;
    held = paused.load() && holding.load();
}

void OutputStage::releaseResources()
{
    input.releaseResources();
}

void OutputStage::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    // Subnormal numbers in the limiter's envelope as it decays would slow it down.
    const juce::ScopedNoDenormals noDenormals;

    const bool pausing = paused.load() || jumpHold;
    const bool holdingInput = (pausing && holding.load()) || jumpHold;
    held = held && holdingInput;

    if (held)
    {
        info.clearActiveBufferRegion();
        return;
    }

    input.getNextAudioBlock (info);

    auto whole = juce::dsp::AudioBlock<float> (*info.buffer).getSubBlock ((size_t) info.startSample,
                                                                          (size_t) info.numSamples);
    const auto used = juce::jmin ((size_t) channels, whole.getNumChannels());

    if (whole.getNumChannels() > used)
        whole.getSubsetChannelBlock (used, whole.getNumChannels() - used).clear();

    auto block = whole.getSubsetChannelBlock (0, used);
    replaceNonFinite (block);

    if (awaitingSound && holdsSound (block))
        awaitingSound = false;

    fade.setTargetValue (pausing || awaitingSound ? 0.0f : 1.0f);
    volumeGain.setGainLinear (volume.load());
    volumeGain.process (juce::dsp::ProcessContextReplacing<float> (block));
    applyFade (block);
    held = holdingInput && ! fade.isSmoothing() && fade.getCurrentValue() == 0.0f;
    limiter.process (juce::dsp::ProcessContextReplacing<float> (block));

    for (size_t ch = 0; ch < used; ++ch)
        juce::FloatVectorOperations::clip (block.getChannelPointer (ch), block.getChannelPointer (ch),
                                           -ceiling, ceiling, (int) block.getNumSamples());
}

void OutputStage::applyFade (const juce::dsp::AudioBlock<float>& block)
{
    if (! fade.isSmoothing())
    {
        if (fade.getCurrentValue() == 0.0f)
            block.clear();
        return;
    }

    for (size_t n = 0; n < block.getNumSamples(); ++n)
    {
        const float gain = fade.getNextValue();

        for (size_t ch = 0; ch < block.getNumChannels(); ++ch)
            block.getChannelPointer (ch)[n] *= gain;
    }
}
