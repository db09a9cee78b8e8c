// The offline renderer: the playback chain pulled without a device, its latency
// dropped and its tail pulled out, so that the output is the input's sound from
// its first sample to its last at the speed and pitch asked for.

#include "OfflineRenderer.h"
#include "app_test_support.h"
#include "sample_files_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
using razuzidtest::frequencyOf;

constexpr double rate = 44100.0;

class OfflineRendererTest : public razuzidtest::SampleFilesTest
{
};

juce::AudioBuffer<float> renderAll (OfflineRenderer& renderer)
{
    juce::AudioBuffer<float> out (renderer.getNumChannels(), (int) renderer.getLengthInSamples());
    juce::AudioBuffer<float> block (renderer.getNumChannels(), OfflineRenderer::blockSize);

    for (int n, at = 0; (n = renderer.renderNextBlock (block)) > 0; at += n)
        for (int ch = 0; ch < out.getNumChannels(); ++ch)
            out.copyFrom (ch, at, block, ch, 0, n);
    return out;
}

/** Two different tones, so that swapped or shifted channels show. */
juce::AudioBuffer<float> twoTones (int length)
{
    juce::AudioBuffer<float> tones (2, length);
    tones.copyFrom (0, 0, razuzidtest::sine (1, length, 441.0, rate), 0, 0, length);
    tones.copyFrom (1, 0, razuzidtest::sine (1, length, 1234.5, rate), 0, 0, length);
    return tones;
}

double rms (const juce::AudioBuffer<float>& b, int channel, int start, int length)
{
    return b.getRMSLevel (channel, start, length);
}


/** The median of the frequencies of the stretches of 1024 samples in the middle
    half, which a short disturbance leaves alone. */
double medianFrequencyOf (const juce::AudioBuffer<float>& b, int channel)
{
    std::vector<double> found;
    for (int start = b.getNumSamples() / 4; start + 1024 <= 3 * b.getNumSamples() / 4; start += 1024)
        found.push_back (frequencyOf (b, channel, start, 1024, rate));
    std::sort (found.begin(), found.end());
    return found.empty() ? 0.0 : found[found.size() / 2];
}

TEST_F (OfflineRendererTest, AtSpeedAndPitchOneGivesTheInputSampleForSample)
{
    // At half of full scale, below the ceiling of the chain's output stage, which
    // then passes it unchanged.
    const auto input = twoTones (2 * 44100 + 123);
    OfflineRenderer renderer (readerOf (input), 1.0, 1.0);

    ASSERT_EQ (renderer.getNumChannels(), 2);
    ASSERT_EQ (renderer.getLengthInSamples(), input.getNumSamples());
    const auto out = renderAll (renderer);

    for (int ch = 0; ch < 2; ++ch)
        for (int n = 0; n < input.getNumSamples(); ++n)
            ASSERT_NEAR (out.getSample (ch, n), input.getSample (ch, n), 1e-5) << "channel " << ch << ", sample " << n;
}

TEST_F (OfflineRendererTest, OutputHoldsTheWholeSoundAtTheSpeedAndPitchAskedFor)
{
    struct Case
    {
        double speed, pitch;
    };

    // A tone from the first sample to the last must come out in the first and in the
    // last block (at about half its level, the window's spread of its onset and its
    // end): a latency not dropped leaves silence at the start, a tail not pulled out
    // silence at the end.
    const auto input = twoTones (44100);
    const double level = rms (input, 0, 0, input.getNumSamples());

    for (const auto c : { Case { 0.5, 1.0 }, Case { 2.0, 1.0 }, Case { 1.25, 1.0 }, Case { 1.0, 1.5 },
                          Case { 1.0, 0.5 }, Case { 0.8, 1.25 } })
    {
        SCOPED_TRACE (juce::String ("speed ") + juce::String (c.speed) + ", pitch " + juce::String (c.pitch));
        OfflineRenderer renderer (readerOf (input), c.speed, c.pitch);

        const auto expected = std::llround (input.getNumSamples() / c.speed);
        EXPECT_NEAR ((double) renderer.getLengthInSamples(), (double) expected, OfflineRenderer::blockSize);
        const auto out = renderAll (renderer);
        const int n = out.getNumSamples(), edge = OfflineRenderer::blockSize;

        EXPECT_NEAR (medianFrequencyOf (out, 0), 441.0 * c.pitch, 0.5);
        for (int ch = 0; ch < 2; ++ch)
        {
            EXPECT_GT (rms (out, ch, 0, edge), 0.35 * level) << "channel " << ch << " starts late";
            EXPECT_GT (rms (out, ch, n - edge, edge), 0.35 * level) << "channel " << ch << " ends early";
        }
    }
}

TEST_F (OfflineRendererTest, SevenSemitonesUpIsAFifthUpWithinOneCent)
{
    const auto input = twoTones (3 * 44100);
    const double pitch = std::pow (2.0, 7.0 / 12.0);
    OfflineRenderer renderer (readerOf (input), 1.0, pitch);
    const auto out = renderAll (renderer);

    for (const auto& [channel, tone] : { std::pair { 0, 441.0 }, std::pair { 1, 1234.5 } })
    {
        const double measured = frequencyOf (out, channel, 22050, out.getNumSamples() - 44100, rate);
        EXPECT_NEAR (1200.0 * std::log2 (measured / (tone * pitch)), 0.0, 1.0) << "channel " << channel;
    }
}

TEST_F (OfflineRendererTest, ARangeRendersThatRangeAlone)
{
    // A tone, a second of silence, the tone again: the silence's range must come out
    // silent, a range of the first tone sounding from end to end.
    auto input = twoTones (3 * 44100);
    input.clear (44100, 44100);
    const double level = rms (input, 0, 0, 44100);

    {
        OfflineRenderer renderer (readerOf (input), 0.8, 1.0, { 44100 + 2048, 2 * 44100 - 2048 });
        EXPECT_EQ (renderer.getLengthInSamples(), std::llround ((44100 - 4096) / 0.8));
        const auto out = renderAll (renderer);
        EXPECT_LT (out.getMagnitude (0, out.getNumSamples()), 1e-6);
    }

    OfflineRenderer renderer (readerOf (input), 0.5, 1.0, { 11025, 33075 });
    EXPECT_EQ (renderer.getLengthInSamples(), 44100);
    const auto out = renderAll (renderer);
    EXPECT_GT (rms (out, 0, 0, 512), 0.35 * level);
    EXPECT_GT (rms (out, 0, out.getNumSamples() - 512, 512), 0.35 * level);
}

TEST_F (OfflineRendererTest, OutputIsThePlayersChainPulledBlockByBlock)
{
    struct Case
    {
        PlaybackMode mode;
        double factor, speed, pitch;
    };

    // A quarter of a second, which the player's read-ahead holds whole once
    // prepared, so that its chain never waits for the file.
    const auto input = twoTones (11025);

    for (const auto c : { Case { PlaybackMode::timeScaling, 0.8, 0.8, 1.0 },
                          Case { PlaybackMode::pitchShifting, 1.5, 1.0, 1.5 },
                          Case { PlaybackMode::both, 0.7, 0.7, 0.7 } })
    {
        SCOPED_TRACE (juce::String ("mode ") + juce::String ((int) c.mode) + ", factor " + juce::String (c.factor));

        // The player's chain, reading ahead on its thread, set by the controls'
        // mode and factor and pulled as a device pulls it.
        PlaybackChain player;
        ASSERT_TRUE (player.loadReader (readerOf (input), {}));
        player.setScaling (c.mode, c.factor);
        player.prepareToPlay (OfflineRenderer::blockSize, rate);
        player.start();

        OfflineRenderer renderer (readerOf (input), c.speed, c.pitch);
        const auto rendered = renderAll (renderer);
        // Its latency is known from the first block on.
        constexpr int block = OfflineRenderer::blockSize;
        juce::AudioBuffer<float> played (2, 65536);
        player.getNextAudioBlock ({ &played, 0, block });
        const auto latency = (int) std::llround (player.getLatency());
        ASSERT_LT (latency + rendered.getNumSamples(), played.getNumSamples() - block);

        for (int at = block; at < latency + rendered.getNumSamples(); at += block)
            player.getNextAudioBlock ({ &played, at, block });
        player.releaseResources();

        for (int ch = 0; ch < 2; ++ch)
            for (int n = 0; n < rendered.getNumSamples(); ++n)
                ASSERT_EQ (rendered.getSample (ch, n), played.getSample (ch, latency + n))
                    << "channel " << ch << ", sample " << n;
    }
}

TEST_F (OfflineRendererTest, AMonoInputGivesAMonoOutput)
{
    const auto input = razuzidtest::sine (1, 44100, 441.0, rate);
    OfflineRenderer renderer (readerOf (input), 1.0, 1.0);
    ASSERT_EQ (renderer.getNumChannels(), 1);
    const auto out = renderAll (renderer);
    for (int n = 0; n < input.getNumSamples(); ++n)
        ASSERT_NEAR (out.getSample (0, n), input.getSample (0, n), 1e-5) << "sample " << n;
}

} // namespace
