#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

/** A resampler of the playback chain that the controls retune while it plays.

    JUCE's ResamplingAudioSource prepares for the ratio it holds at that moment: its
    buffer holds one block at that ratio, and its input is prepared for blocks of that
    many samples at the device's rate times the ratio. In the player the ratio moves at
    run time, so a resampler prepared at one ratio would grow its buffer on the audio
    thread when the ratio rises, and the file source behind it would convert its sample
    rate for a device rate it does not run at.

    This one prepares its input at the device's own rate and its buffer, and its input's
    blocks, for the largest ratio it will be given, whatever ratio it holds when prepared.
    Only prepareToPlay differs; the ratio and the resampling are JUCE's. */
class ChainResampler : public juce::ResamplingAudioSource
{
public:
    ChainResampler (juce::AudioSource* input, double largestRatio)
        : juce::ResamplingAudioSource (input, false, 2), largest (largestRatio)
    {
    }

    void prepareToPlay (int samplesPerBlockExpected, double sampleRate) override
    {
        // The base prepares its buffer for block * ratio samples and its input for that
        // block at sampleRate * ratio: scaled so that these come out at the largest ratio's
        // block and at the device's rate.
        // The base reads the ratio again under its own lock: should the controls have
        // moved it in between, it prepared for another ratio than the one scaled for,
        // and the preparation is made again for the new one.
        for (;;)
        {
            const double held = getResamplingRatio();
            const double ratio = held > 0.0 ? held : 1.0;
            const auto block = (int) std::ceil (samplesPerBlockExpected * largest / ratio);
            juce::ResamplingAudioSource::prepareToPlay (block, sampleRate / ratio);

            if (getResamplingRatio() == held)
                return;
        }
    }

private:
    const double largest;
};
