// The chain's resampler prepares its input at the device's own rate and for blocks of
// the largest ratio, whatever ratio it holds when prepared, so that the file source
// converts for the rate it really runs at and no ratio up to the largest asks for more
// than the input was prepared for. At a steady ratio it gives JUCE's resampler's samples;
// a ratio that reaches or leaves 1 crosses over to its filter without a step.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "ChainResampler.h"

namespace
{

/** Records how it was prepared and the largest block asked of it; renders a ramp. */
struct RecordingSource : juce::AudioSource
{
    void prepareToPlay (int block, double rate) override
    {
        preparedBlock = block;
        preparedRate = rate;
    }

    void releaseResources() override {}

    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override
    {
        largestRequest = juce::jmax (largestRequest, info.numSamples);

        for (int ch = 0; ch < info.buffer->getNumChannels(); ++ch)
            for (int i = 0; i < info.numSamples; ++i)
                info.buffer->setSample (ch, info.startSample + i, 0.001f * (float) ((next + i) % 1000));

        next += info.numSamples;
    }

    int preparedBlock = 0, largestRequest = 0;
    double preparedRate = 0.0;
    long long next = 0;
};

struct Case
{
    double largest, heldWhenPrepared, playedAt;
    int block;
    double rate;
};

class ChainResamplerPreparation : public ::testing::TestWithParam<Case>
{
};

TEST_P (ChainResamplerPreparation, InputRunsAtTheDeviceRateWithRoomForTheLargestRatio)
{
    const Case c = GetParam();
    RecordingSource input;
    ChainResampler resampler (&input, c.largest);

    resampler.setResamplingRatio (c.heldWhenPrepared);
    resampler.prepareToPlay (c.block, c.rate);

    EXPECT_DOUBLE_EQ (input.preparedRate, c.rate);
    EXPECT_GE (input.preparedBlock, (int) std::floor (c.block * c.largest));
    EXPECT_LE (input.preparedBlock, (int) std::ceil (c.block * c.largest) + 1);
    EXPECT_DOUBLE_EQ (resampler.getResamplingRatio(), c.heldWhenPrepared) << "the ratio is the controls' own";

    resampler.setResamplingRatio (c.playedAt);
    juce::AudioBuffer<float> out (2, c.block);

    for (int b = 0; b < 20; ++b)
        resampler.getNextAudioBlock ({ &out, 0, c.block });

    // The resampler asks for its block times the ratio and a few samples of margin.
    EXPECT_LE (input.largestRequest, input.preparedBlock + 4);
    EXPECT_NEAR ((double) input.next, 20.0 * c.block * c.playedAt, 8.0);
    resampler.releaseResources();
}

INSTANTIATE_TEST_SUITE_P (Ratios, ChainResamplerPreparation,
                          ::testing::Values (Case { 10.0, 1.0, 10.0, 512, 44100.0 },  // pre: raised in flight
                                             Case { 10.0, 2.5, 10.0, 480, 48000.0 },  // pre: prepared raised
                                             Case { 10.0, 10.0, 1.0, 128, 44100.0 },
                                             Case { 1.0, 0.1, 1.0, 512, 44100.0 },    // post: prepared lowered
                                             Case { 1.0, 1.0, 0.1, 441, 48000.0 },
                                             Case { 1.0, 0.9995, 1.0, 512, 44100.0 }));

/** A steady 0.5 sine of 500 Hz at 44.1 kHz on both channels. */
struct ToneSource : juce::AudioSource
{
    void prepareToPlay (int, double) override {}
    void releaseResources() override {}

    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override
    {
        for (int i = 0; i < info.numSamples; ++i)
        {
            const auto x = (float) (0.5 * std::sin (juce::MathConstants<double>::twoPi * 500.0 * (double) (next + i) / 44100.0));
            for (int ch = 0; ch < info.buffer->getNumChannels(); ++ch)
                info.buffer->setSample (ch, info.startSample + i, x);
        }

        next += info.numSamples;
    }

    long long next = 0;
};

/** Blocks of 512 from the resampler, the ratio set before each block by its index. */
juce::AudioBuffer<float> resample (juce::AudioSource& resampler, const std::function<void (int)>& setRatio, int blocks)
{
    resampler.prepareToPlay (512, 44100.0);
    juce::AudioBuffer<float> out (2, 512 * blocks);

    for (int k = 0; k < blocks; ++k)
    {
        setRatio (k);
        resampler.getNextAudioBlock ({ &out, 512 * k, 512 });
    }

    resampler.releaseResources();
    return out;
}

// Away from 1 (where its filter's cut-off is JUCE's) and at 1, as JUCE's, bit for bit.
TEST (ChainResamplerSound, ASteadyRatioGivesJuceResamplersSamples)
{
    for (double ratio : { 0.5, 0.8, 0.9, 1.0, 1.25, 3.0 })
    {
        ToneSource a, b;
        ChainResampler chain (&a, 4.0);
        juce::ResamplingAudioSource juceOwn (&b, false, 2);
        const auto mine = resample (chain, [&] (int) { chain.setResamplingRatio (ratio); }, 40);
        const auto theirs = resample (juceOwn, [&] (int) { juceOwn.setResamplingRatio (ratio); }, 40);

        for (int ch = 0; ch < 2; ++ch)
            for (int n = 0; n < mine.getNumSamples(); ++n)
                ASSERT_EQ (mine.getSample (ch, n), theirs.getSample (ch, n)) << "ratio " << ratio << ", sample " << n;
    }
}

// A ratio that reaches or leaves 1, at once or a percent a block, steps no more than
// the tone does at either ratio (and a tenth). JUCE's starts its filter from the last two
// samples as if they were its steady state, and its filter close to 1 rings at every
// change: 1 to 0.8 and 1 to 1.25 stepped 1.28 and 1.26 times the tone's own, a percent a
// block through 1 1.28 and 1.17 times.
TEST (ChainResamplerSound, ARatioThroughOneStepsNoMoreThanTheTone)
{
    struct Case
    {
        const char* name;
        std::function<double (int)> ratioAt; // for block k
    };
    const Case cases[] = {
        { "1 to 0.8", [] (int k) { return k < 20 ? 1.0 : 0.8; } },
        { "0.8 to 1", [] (int k) { return k < 20 ? 0.8 : 1.0; } },
        { "1 to 1.25", [] (int k) { return k < 20 ? 1.0 : 1.25; } },
        { "1.25 to 1", [] (int k) { return k < 20 ? 1.25 : 1.0; } },
        { "0.8 to 1.25, a percent a block", [] (int k) { return (80 + juce::jlimit (0, 45, k - 20)) / 100.0; } },
        { "1.25 to 0.8, a percent a block", [] (int k) { return (125 - juce::jlimit (0, 45, k - 20)) / 100.0; } },
    };

    for (const auto& c : cases)
    {
        ToneSource tone;
        ChainResampler resampler (&tone, 4.0);
        const auto out = resample (resampler, [&] (int k) { resampler.setResamplingRatio (c.ratioAt (k)); }, 80);

        // The tone's own largest step at the two ends, then the largest after the change.
        const auto largestStep = [&] (int from, int to) {
            float largest = 0.0f;
            for (int n = from + 1; n < to; ++n)
                largest = juce::jmax (largest, std::abs (out.getSample (0, n) - out.getSample (0, n - 1)));
            return largest;
        };
        const float own = juce::jmax (largestStep (10 * 512, 20 * 512), largestStep (70 * 512, 80 * 512));
        EXPECT_LE (largestStep (20 * 512, 80 * 512), 1.1f * own) << c.name;
    }
}

} // namespace

