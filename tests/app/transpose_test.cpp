// The transposition: (mode, slider factor, transposition) onto the chain's two
// resampling ratios and stretch, up to the corners the stages are prepared for;
// a tone rendered at 50 % and an octave up or down, its frequency and duration;
// the line saying what plays.

#include "OfflineRenderer.h"
#include "PlaybackChain.h"
#include "TransposeControls.h"
#include "app_test_support.h"
#include "sample_files_fixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using razuzidtest::frequencyOf;

constexpr double rate = 44100.0;
constexpr int blockSize = 512;

double centsBetween (double measured, double expected) { return 1200.0 * std::log2 (measured / expected); }

class Transpose : public razuzidtest::SampleFilesTest
{
};

struct Setting
{
    PlaybackMode mode;
    double factor, cents;
    double pre, post, stretch;
};

const double octave = 2.0, maxUp = std::pow (2.0, 1250.0 / 1200.0);

// pitch = the mode's pitch * 2^(cents / 1200), speed the mode's: raising the pitch
// resamples before the phase vocoder, lowering it after, and the stretch is
// pitch / speed.
const Setting settings[] = {
    { PlaybackMode::timeScaling, 0.5, 1200.0, octave, 1.0, 4.0 },
    { PlaybackMode::timeScaling, 0.5, -1200.0, 1.0, 0.5, 1.0 },
    { PlaybackMode::timeScaling, 0.75, -190.0, 1.0, std::pow (2.0, -1.9 / 12.0), std::pow (2.0, -1.9 / 12.0) / 0.75 },
    { PlaybackMode::pitchShifting, 1.5, 1200.0, 3.0, 1.0, 3.0 },
    { PlaybackMode::both, 2.0, -1200.0, 1.0, 1.0, 0.5 },
    // The corners: 10 % an octave up, 1000 % an octave down, and the extremes
    // of the slider and the boxes together.
    { PlaybackMode::timeScaling, 0.1, 1200.0, octave, 1.0, 20.0 },
    { PlaybackMode::timeScaling, 10.0, -1200.0, 1.0, 0.5, 0.05 },
    { PlaybackMode::pitchShifting, 10.0, 1250.0, 10.0 * maxUp, 1.0, 10.0 * maxUp },
    // The pitch stops at a tenth.
    { PlaybackMode::pitchShifting, 0.1, -1250.0, 1.0, 0.1, 0.1 },
    { PlaybackMode::both, 10.0, 1250.0, 10.0 * maxUp, 1.0, maxUp },
    { PlaybackMode::timeScaling, 0.1, 1250.0, maxUp, 1.0, 10.0 * maxUp },
    { PlaybackMode::timeScaling, 10.0, -1250.0, 1.0, 1.0 / maxUp, 0.1 / maxUp },
};

TEST_F (Transpose, ModeSliderAndTranspositionSetTheRatiosAndTheStretchAndTheChainPlaysThemAll)
{
    // Each setting plays 6 s of a 441 Hz tone long enough for 1000 %: the chain's
    // stages take it (output at the tone's level once the start is over, which lasts
    // over 3 s where the post-resampler spreads the phase vocoder's lag at speed 20)
    // and the pitch is the one asked for.
    const auto file = directory.getChildFile ("tone.wav");
    ASSERT_TRUE (razuzidtest::writeAudioFile (file, razuzidtest::sine (2, 70 * 44100, 441.0, rate), rate, 16));

    for (const auto& s : settings)
    {
        const auto where = ::testing::Message() << "mode " << (int) s.mode << ", factor " << s.factor << ", "
                                                << s.cents << " ct";
        PlaybackChain chain { false };
        ASSERT_TRUE (chain.loadReader (std::unique_ptr<juce::AudioFormatReader> (juce::WavAudioFormat().createReaderFor (
                                           file.createInputStream().release(), true)),
                                       file));
        chain.setScaling (s.mode, s.factor, s.cents);
        EXPECT_NEAR (chain.getPreResamplingRatio(), s.pre, 1e-9) << where;
        EXPECT_NEAR (chain.getPostResamplingRatio(), s.post, 1e-9) << where;
        EXPECT_NEAR (chain.getStretch(), s.stretch, 1e-9 * s.stretch) << where;

        chain.prepareToPlay (blockSize, rate);
        chain.start();
        juce::AudioBuffer<float> out (2, 6 * 44100);
        for (int at = 0; at < out.getNumSamples(); at += blockSize)
            chain.getNextAudioBlock ({ &out, at, juce::jmin (blockSize, out.getNumSamples() - at) });
        chain.releaseResources();

        const double pitch = s.pre * s.post;
        const int from = 5 * 44100, length = 22050;
        const double cents = centsBetween (frequencyOf (out, 0, from, length, rate), 441.0 * pitch);
        EXPECT_NEAR (out.getRMSLevel (0, from, length), 0.5 / std::sqrt (2.0), 0.1) << where;
        EXPECT_NEAR (cents, 0.0, 5.0) << where;
    }
}

TEST_F (Transpose, AToneAtHalfSpeedAnOctaveUpOrDownHasItsFrequencyWithinACentAndTwiceItsLength)
{
    // 0.5 s of silence, 1 s of 440 Hz, 0.5 s of silence: the tone's length is taken
    // between the points where its level passes half its middle's.
    juce::AudioBuffer<float> input (2, 2 * 44100);
    input.clear();
    const auto tone = razuzidtest::sine (2, 44100, 440.0, rate);
    for (int ch = 0; ch < 2; ++ch)
        input.copyFrom (ch, 22050, tone, ch, 0, 44100);

    for (const double semitones : { 12.0, -12.0 })
    {
        PlaybackChain mapping { false };
        mapping.setScaling (PlaybackMode::timeScaling, 0.5, 100.0 * semitones);
        OfflineRenderer renderer (readerOf (input), mapping.getSpeed(), mapping.getPitch());
        juce::AudioBuffer<float> out (2, (int) renderer.getLengthInSamples());
        juce::AudioBuffer<float> block (2, OfflineRenderer::blockSize);
        for (int n, at = 0; (n = renderer.renderNextBlock (block)) > 0; at += n)
            for (int ch = 0; ch < 2; ++ch)
                out.copyFrom (ch, at, block, ch, 0, n);

        const double expected = 440.0 * std::pow (2.0, semitones / 12.0);
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_NEAR (centsBetween (frequencyOf (out, ch, 66150, 44100, rate), expected), 0.0, 1.0)
                << semitones << " st, channel " << ch;

        constexpr int window = 256;
        const float middle = out.getRMSLevel (0, 66150, 44100);
        int first = -1, last = -1;
        for (int at = 0; at + window <= out.getNumSamples(); at += window)
            if (out.getRMSLevel (0, at, window) > 0.5f * middle)
            {
                if (first < 0)
                    first = at;
                last = at + window;
            }

        EXPECT_NEAR ((last - first) / rate, 2.0, 0.02) << semitones << " st";
    }
}

TEST (TransposeText, SaysWhatPlaysInPercentSemitonesAndCents)
{
    const juce::String minus (juce::CharPointer_UTF8 ("\xe2\x88\x92")), dot (juce::CharPointer_UTF8 ("\xc2\xb7"));
    const struct
    {
        PlaybackMode mode;
        double factor;
        int cents;
        juce::String text;
    } cases[] = {
        { PlaybackMode::timeScaling, 0.75, -190, "Speed 75 % " + dot + " Pitch " + minus + "2 st +10 ct" },
        { PlaybackMode::timeScaling, 1.0, 0, "Speed 100 % " + dot + " Pitch 0 st" },
        { PlaybackMode::timeScaling, 0.555, 1200, "Speed 55.5 % " + dot + " Pitch +12 st" },
        { PlaybackMode::pitchShifting, 2.0, -60, "Speed 100 % " + dot + " Pitch +11 st +40 ct (slider +12.00 st)" },
        { PlaybackMode::both, 0.5, 300, "Speed 50 % " + dot + " Pitch " + minus + "9 st (slider " + minus + "12.00 st)" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (TransposeControls::describe (c.mode, c.factor, c.cents), c.text);
}

TEST (TransposeBoxes, SetLimitAndResetTheTranspositionWithOneChange)
{
    TransposeControls controls;
    int changes = 0;
    controls.onChange = [&] { ++changes; };

    controls.setTranspose (-2, 10);
    EXPECT_EQ (controls.getTotalCents(), -190);
    controls.transposeBy (20);
    EXPECT_EQ (controls.getSemitones(), 12);
    controls.setTranspose (0, -80);
    EXPECT_EQ (controls.getCents(), -50);
    controls.reset();
    EXPECT_EQ (controls.getTotalCents(), 0);
    controls.reset();
    EXPECT_EQ (changes, 4);
}
} // namespace
