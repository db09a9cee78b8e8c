// The output stage on its own, fed from memory: what it does to the level (volume,
// limiter), to bad numbers, and to the sound around a pause.

#include "OutputStage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{

constexpr double rate = 44100.0;
constexpr int blockSize = 512;

juce::AudioBuffer<float> tone (float amplitude, double frequency, int length)
{
    juce::AudioBuffer<float> samples (2, length);

    for (int n = 0; n < length; ++n)
        for (int ch = 0; ch < 2; ++ch)
            samples.setSample (ch, n, amplitude * (float) std::sin (juce::MathConstants<double>::twoPi
                                                                     * frequency * n / rate + ch));
    return samples;
}

/** A stage prepared as a device prepares it, pulling the samples from memory. */
class Fed
{
public:
    explicit Fed (juce::AudioBuffer<float> samplesToPlay)
        : samples (std::move (samplesToPlay)), memory (samples, false), stage (memory)
    {
        stage.prepareToPlay (blockSize, rate);
    }

    /** Renders the whole input in device blocks; before each block onBlock sees its
        number. */
    juce::AudioBuffer<float> run (const std::function<void (int)>& onBlock = {})
    {
        juce::AudioBuffer<float> out (2, samples.getNumSamples());
        juce::AudioBuffer<float> block (2, blockSize);

        for (int start = 0, number = 0; start + blockSize <= out.getNumSamples(); start += blockSize, ++number)
        {
            if (onBlock)
                onBlock (number);

            juce::AudioSourceChannelInfo info (block);
            stage.getNextAudioBlock (info);

            for (int ch = 0; ch < 2; ++ch)
                out.copyFrom (ch, start, block, ch, 0, blockSize);
        }

        return out;
    }

    juce::AudioBuffer<float> samples;
    juce::MemoryAudioSource memory;
    OutputStage stage;
};

float peak (const juce::AudioBuffer<float>& b, int from, int to)
{
    float m = 0.0f;
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        m = std::max (m, b.getMagnitude (ch, from, to - from));
    return m;
}

double rmsDecibels (const juce::AudioBuffer<float>& b, int ch, int from, int to)
{
    return juce::Decibels::gainToDecibels ((double) b.getRMSLevel (ch, from, to - from), -400.0);
}

// A fade in after a preparation ends within its first block of sound.
constexpr int settled = 2 * blockSize;

TEST (OutputStage, PassesASignalBelowTheCeilingUnchangedAndScalesItByTheVolume)
{
    const auto input = tone (0.1f, 997.0, 20 * blockSize); // -20 dBFS

    struct Case { float volume; double gainDecibels; };
    const Case cases[] = { { 1.0f, 0.0 }, { 0.5f, -6.0206 }, { 0.25f, -12.0412 } };

    for (const auto& c : cases)
    {
        Fed fed (input);
        fed.stage.setVolume (c.volume);
        fed.stage.prepareToPlay (blockSize, rate); // the volume from the start, without its ramp
        const auto out = fed.run();

        for (int ch = 0; ch < 2; ++ch)
        {
            const double change = rmsDecibels (out, ch, settled, out.getNumSamples())
                                  - rmsDecibels (input, ch, settled, out.getNumSamples());
            EXPECT_NEAR (change, c.gainDecibels, 0.01) << "volume " << c.volume << ", channel " << ch;
        }

        // At unity, sample for sample.
        for (int ch = 0; ch < 2 && c.volume == 1.0f; ++ch)
            for (int n = settled; n < out.getNumSamples(); ++n)
                ASSERT_EQ (out.getSample (ch, n), input.getSample (ch, n)) << "sample " << n;
    }

    Fed muted (input);
    muted.stage.setVolume (0.0f);
    const auto out = muted.run();
    EXPECT_EQ (peak (out, 20 * blockSize / 2, out.getNumSamples()), 0.0f) << "after the volume's ramp";
}

TEST (OutputStage, KeepsEverySampleWithinTheCeilingAndReplacesBadNumbers)
{
    const float ceiling = juce::Decibels::decibelsToGain (OutputStage::ceilingDecibels);

    auto input = tone (1.0f, 440.0, 40 * blockSize);
    input.applyGainRamp (0, 10 * blockSize, 20 * blockSize, 1.0f, 210.0f);
    input.setSample (0, 3 * blockSize, std::numeric_limits<float>::quiet_NaN());
    input.setSample (1, 3 * blockSize + 7, std::numeric_limits<float>::infinity());
    input.setSample (1, 5 * blockSize, -std::numeric_limits<float>::infinity());
    input.setSample (0, 6 * blockSize, std::numeric_limits<float>::max());

    Fed fed (input);
    const auto out = fed.run();

    for (int ch = 0; ch < 2; ++ch)
        for (int n = 0; n < out.getNumSamples(); ++n)
        {
            const float x = out.getSample (ch, n);
            ASSERT_TRUE (std::isfinite (x)) << "channel " << ch << ", sample " << n;
            ASSERT_LE (std::abs (x), ceiling) << "channel " << ch << ", sample " << n;
        }

    // Limited, not silenced: the loud part comes out just below the ceiling.
    EXPECT_GT (peak (out, 12 * blockSize, 40 * blockSize), 0.9f * ceiling);
}

/** The largest sample-to-sample step in [from, to) of either channel. */
float largestStep (const juce::AudioBuffer<float>& b, int from, int to)
{
    float m = 0.0f;
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int n = from + 1; n < to; ++n)
            m = std::max (m, std::abs (b.getSample (ch, n) - b.getSample (ch, n - 1)));
    return m;
}

TEST (OutputStage, PauseFadesOutHoldsTheInputAndResumeFadesInWhereItStopped)
{
    const auto input = tone (0.5f, 440.0, 60 * blockSize);
    const float ownStep = largestStep (input, 0, input.getNumSamples());

    Fed fed (input);
    const auto out = fed.run ([&] (int block) {
        if (block == 10)
            fed.stage.pause (true);
        if (block == 30)
            fed.stage.resume();
    });

    EXPECT_LE (largestStep (out, settled, out.getNumSamples()), ownStep);

    // Out within the fade, silent until resumed, and nothing of the input skipped: the
    // input's position moved on only by the blocks that sounded.
    const int fadeLength = (int) std::ceil (OutputStage::fadeSeconds * rate);
    EXPECT_GT (peak (out, 10 * blockSize, 10 * blockSize + 32), 0.4f);
    EXPECT_EQ (peak (out, 10 * blockSize + fadeLength, 30 * blockSize), 0.0f);
    EXPECT_GT (peak (out, 30 * blockSize + fadeLength, 31 * blockSize), 0.4f);
    EXPECT_EQ (fed.memory.getNextReadPosition(), (60 - 19) * blockSize);

    for (int n = 31 * blockSize; n < 60 * blockSize; ++n)
        ASSERT_EQ (out.getSample (0, n), input.getSample (0, n - 19 * blockSize)) << n;
}

} // namespace
