// A steady stereo tone through the real playback chain, rendered offline, while the
// mode or the slider changes, at 80 % and 125 %: a change is to sound like a steady
// state, the tone's level per 10 ms within 1 dB of its level before, no sample step
// beyond the tone's own (and a tenth), and both channels alike.

#include "PlaybackChain.h"
#include "app_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace
{

constexpr double rate = 44100.0;
constexpr int blockSize = 512;
constexpr double toneFrequency = 500.0;
/** The channels' amplitudes: the right channel 6 dB below the left. */
constexpr float amplitudes[] = { 0.5f, 0.25f };

juce::AudioBuffer<float> stereoTone (double seconds)
{
    juce::AudioBuffer<float> samples (2, (int) (seconds * rate));

    for (int n = 0; n < samples.getNumSamples(); ++n)
    {
        const double x = std::sin (juce::MathConstants<double>::twoPi * toneFrequency * n / rate);
        samples.setSample (0, n, (float) (amplitudes[0] * x));
        samples.setSample (1, n, (float) (amplitudes[1] * x));
    }

    return samples;
}

struct Scaling
{
    PlaybackMode mode;
    double factor;
};

std::string describe (Scaling s)
{
    static const char* const names[] = { "", "Time scaling", "Pitch shifting", "Both" };
    return std::string (names[(int) s.mode]) + " " + std::to_string (s.factor);
}

/** The chain playing the tone, pulled block by block; before each block the
    change for that block (if any) is made. */
juce::AudioBuffer<float> play (const juce::File& directory, double seconds,
                               const std::function<void (PlaybackChain&, int block)>& change)
{
    PlaybackChain chain (false);
    const auto file = directory.getChildFile ("tone.wav");
    EXPECT_TRUE (chain.loadReader (razuzidtest::floatWavReader (directory, stereoTone (5.0), rate), file));
    chain.prepareToPlay (blockSize, rate);
    chain.start();

    const int blocks = (int) std::ceil (seconds * rate / blockSize);
    juce::AudioBuffer<float> out (2, blocks * blockSize);

    for (int k = 0; k < blocks; ++k)
    {
        change (chain, k);
        chain.getNextAudioBlock ({ &out, k * blockSize, blockSize });
    }

    chain.releaseResources();
    return out;
}

constexpr int levelWindow = (int) (0.01 * rate);

double levelDb (const juce::AudioBuffer<float>& out, int channel, int from)
{
    return juce::Decibels::gainToDecibels ((double) out.getRMSLevel (channel, from, levelWindow), -200.0);
}

float largestStep (const juce::AudioBuffer<float>& out, int channel, int from, int to)
{
    float largest = 0.0f;

    for (int n = from + 1; n < to; ++n)
        largest = juce::jmax (largest, std::abs (out.getSample (channel, n) - out.getSample (channel, n - 1)));

    return largest;
}

struct Figures
{
    double worstDeviationDb = 0.0; // of a 10-ms level from the channel's level before
    double channelsApartDb = 0.0;  // the largest difference between the channels' deviations
    float stepRatio = 0.0f;        // the largest step over the tone's own largest
};

/** Levels and steps from `from` to the end, against the steady tone before it
    (steadyFrom to from) and, for the steps, the steady tone of the last quarter
    second too (a change of pitch changes the tone's own step). */
Figures measure (const juce::AudioBuffer<float>& out, int steadyFrom, int from)
{
    Figures f;
    const int end = out.getNumSamples();
    std::vector<double> deviation[2];

    for (int ch = 0; ch < 2; ++ch)
    {
        double steady = 0.0;
        int windows = 0;

        for (int n = steadyFrom; n + levelWindow <= from; n += levelWindow, ++windows)
            steady += levelDb (out, ch, n);

        steady /= windows;

        for (int n = from; n + levelWindow <= end; n += levelWindow)
        {
            deviation[ch].push_back (levelDb (out, ch, n) - steady);
            f.worstDeviationDb = juce::jmax (f.worstDeviationDb, std::abs (deviation[ch].back()));
        }

        const float own = juce::jmax (largestStep (out, ch, steadyFrom, from),
                                      largestStep (out, ch, end - (int) (0.25 * rate), end));
        f.stepRatio = juce::jmax (f.stepRatio, largestStep (out, ch, from, end) / own);
    }

    for (size_t k = 0; k < deviation[0].size(); ++k)
        f.channelsApartDb = juce::jmax (f.channelsApartDb, std::abs (deviation[0][k] - deviation[1][k]));

    return f;
}

class ModeSwitch : public ::testing::Test
{
protected:
    razuzidtest::TemporaryHome home;
    juce::ScopedJuceInitialiser_GUI gui;
};

constexpr PlaybackMode timeScaling = PlaybackMode::timeScaling, pitchShifting = PlaybackMode::pitchShifting,
                       both = PlaybackMode::both;

/** A change made at 1.5 s into the tone, measured from then on for a second,
    against the half second before it: within a dB and a tenth of the tone's own step. */
struct Change
{
    Scaling from, to;
    bool sliderMove = false; // from `from` to `to` one percent a block, through 100 %
};

// Before, at 80 %: "Time scaling" or "Pitch shifting" to "Both" dropped the level by 11.5
// and 12.7 dB (the phase vocoder passing stretch 1 through), "Both" to "Time scaling" by
// 2.2; the slider from 80 % to 125 % by 5.5 dB in "Time scaling" and 12.1 in "Pitch
// shifting" (a frame's phase step taken for the hop after it, and stretch 1 passed through
// on the way); "Time scaling" to a pitch mode stepped 1.43 times the tone's own, and the
// slider through 100 % in the pitch modes 1.16 to 1.39 times (JUCE's resampler starting and
// stopping its filter at ratio 1).
// At 125 % a switch between "Time scaling" and a pitch mode jumped the pitch before the
// phase vocoder, whose frames across the jump held both tones: 1.37 dB from "Time
// scaling" to "Pitch shifting", and steps of 1.36 and 1.37 times the tone's own from
// "Pitch shifting" and from "Both" to "Time scaling"; the settings now glide.
const Change changes[] = {
    { { timeScaling, 0.8 }, { pitchShifting, 0.8 } },
    { { timeScaling, 0.8 }, { both, 0.8 } },
    { { pitchShifting, 0.8 }, { timeScaling, 0.8 } },
    { { pitchShifting, 0.8 }, { both, 0.8 } },
    { { both, 0.8 }, { timeScaling, 0.8 } },
    { { both, 0.8 }, { pitchShifting, 0.8 } },
    { { timeScaling, 1.25 }, { pitchShifting, 1.25 } },
    { { timeScaling, 1.25 }, { both, 1.25 } },
    { { pitchShifting, 1.25 }, { timeScaling, 1.25 } },
    { { pitchShifting, 1.25 }, { both, 1.25 } },
    { { both, 1.25 }, { timeScaling, 1.25 } },
    { { both, 1.25 }, { pitchShifting, 1.25 } },
    { { timeScaling, 0.8 }, { timeScaling, 1.25 }, true },
    { { timeScaling, 1.25 }, { timeScaling, 0.8 }, true },
    { { pitchShifting, 0.8 }, { pitchShifting, 1.25 }, true },
    { { pitchShifting, 1.25 }, { pitchShifting, 0.8 }, true },
    { { both, 0.8 }, { both, 1.25 }, true },
    { { both, 1.25 }, { both, 0.8 }, true },
};

TEST_F (ModeSwitch, ModeSwitchesAndSliderMovesSoundLikeASteadyTone)
{
    for (const auto& c : changes)
    {
        SCOPED_TRACE (describe (c.from) + (c.sliderMove ? " sliding to " : " switched to ") + describe (c.to));
        const int changeBlock = (int) (1.5 * rate / blockSize);
        const auto out = play (home.directory(), 2.5, [&] (PlaybackChain& chain, int k) {
            if (! c.sliderMove)
                chain.setScaling (k < changeBlock ? c.from.mode : c.to.mode, c.from.factor);
            else
            {
                const int from = (int) std::lround (c.from.factor * 100), to = (int) std::lround (c.to.factor * 100);
                const int moved = juce::jlimit (0, std::abs (to - from), k - changeBlock);
                chain.setScaling (c.from.mode, (from + (to > from ? moved : -moved)) / 100.0);
            }
        });

        const auto f = measure (out, (int) (1.0 * rate), changeBlock * blockSize);
        EXPECT_LE (f.worstDeviationDb, 1.0);
        EXPECT_LE (f.stepRatio, 1.1f);
        EXPECT_LE (f.channelsApartDb, 0.2);
    }
}

} // namespace
