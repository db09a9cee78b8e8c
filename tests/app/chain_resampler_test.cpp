// The chain's resampler prepares its input at the device's own rate and for blocks of
// the largest ratio, whatever ratio it holds when prepared, so that the file source
// converts for the rate it really runs at and no ratio up to the largest asks for more
// than the input was prepared for.
#include <gtest/gtest.h>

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

} // namespace
