// The real playback chain rendered offline, without the read-ahead thread: where
// the sound heard comes from in the file (a click track at several speeds and in
// every mode), seeking, and the A-B loop (a frequency staircase).

#include "PlaybackChain.h"
#include "app_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <vector>

namespace
{

constexpr double rate = 44100.0;
constexpr int blockSize = 512;

/** A file written and opened again, and the chain playing it from its start. */
class OfflineChain
{
public:
    OfflineChain (const juce::File& file, const juce::AudioBuffer<float>& samples)
    {
        EXPECT_TRUE (razuzidtest::writeAudioFile (file, samples, rate, 24));
        decoded.setSize (2, samples.getNumSamples());
        reader (file)->read (&decoded, 0, decoded.getNumSamples(), 0, true, true);

        EXPECT_TRUE (chain.loadReader (reader (file), file));
        chain.prepareToPlay (blockSize, rate);
        chain.start();
    }

    ~OfflineChain() { chain.releaseResources(); }

    /** Writes another file and opens it in the chain, stopped at its start. */
    bool load (const juce::File& file, const juce::AudioBuffer<float>& samples)
    {
        EXPECT_TRUE (razuzidtest::writeAudioFile (file, samples, rate, 24));
        return chain.loadReader (reader (file), file);
    }

    /** Renders seconds of output, block by block; heard[k] is the heard
        position after block k, which the device starts playing then. */
    juce::AudioBuffer<float> render (double seconds, std::vector<double>* heard = nullptr)
    {
        const int blocks = (int) std::ceil (seconds * rate / blockSize);
        juce::AudioBuffer<float> out (2, blocks * blockSize);

        for (int k = 0; k < blocks; ++k)
        {
            chain.getNextAudioBlock ({ &out, k * blockSize, blockSize });

            if (heard != nullptr)
                heard->push_back (chain.getHeardPosition());
        }

        return out;
    }

    PlaybackChain chain { false };
    juce::AudioBuffer<float> decoded;

private:
    static std::unique_ptr<juce::AudioFormatReader> reader (const juce::File& file)
    {
        return std::unique_ptr<juce::AudioFormatReader> (
            juce::WavAudioFormat().createReaderFor (file.createInputStream().release(), true));
    }
};

/** Bursts of 1 kHz, 10 ms long (or as given), one a second, their centres at n + 0.5 s. */
juce::AudioBuffer<float> clickTrack (int seconds, double burstSeconds = 0.01)
{
    juce::AudioBuffer<float> samples (2, (int) (seconds * rate));
    samples.clear();
    const int length = (int) (burstSeconds * rate);

    for (int s = 0; s < seconds; ++s)
        for (int n = 0; n < length; ++n)
        {
            const double envelope = 0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * n / length);
            const auto value = (float) (0.8 * envelope * std::sin (juce::MathConstants<double>::twoPi * 1000.0 * n / rate));
            const int at = (int) ((s + 0.5) * rate) - length / 2 + n;
            samples.setSample (0, at, value);
            samples.setSample (1, at, value);
        }

    return samples;
}

/** The centre of energy of the output between two sample indices. */
double energyCentre (const juce::AudioBuffer<float>& out, int from, int to)
{
    double sum = 0.0, weighted = 0.0;

    for (int n = juce::jmax (0, from); n < juce::jmin (to, out.getNumSamples()); ++n)
    {
        const double e = (double) out.getSample (0, n) * out.getSample (0, n);
        sum += e;
        weighted += e * n;
    }

    return sum > 0.0 ? weighted / sum : -1.0;
}

struct Setting
{
    PlaybackMode mode;
    double factor;
    double heardSpeed; // file seconds per second heard
    double pitch = 1.0;
};

class ChainOffline : public ::testing::Test
{
protected:
    razuzidtest::TemporaryHome home;
    juce::ScopedJuceInitialiser_GUI gui;
};

TEST_F (ChainOffline, TheHeardPositionIsTheFileTimeOfTheSoundLeavingTheDevice)
{
    const Setting settings[] = {
        { PlaybackMode::timeScaling, 0.5, 0.5 },   { PlaybackMode::timeScaling, 1.0, 1.0 },
        { PlaybackMode::timeScaling, 2.0, 2.0 },   { PlaybackMode::pitchShifting, 0.5, 1.0 },
        { PlaybackMode::pitchShifting, 2.0, 1.0 }, { PlaybackMode::both, 0.5, 0.5 },
        { PlaybackMode::both, 2.0, 2.0 },          { PlaybackMode::timeScaling, 4.0, 4.0 },
        { PlaybackMode::timeScaling, 10.0, 10.0 }, { PlaybackMode::both, 4.0, 4.0 },
        { PlaybackMode::both, 10.0, 10.0 },
    };

    for (const auto& s : settings)
    {
        SCOPED_TRACE ("mode " + std::to_string ((int) s.mode) + ", factor " + std::to_string (s.factor));
        constexpr int clicks = 4;
        // Above speed 4 the analysis hop outgrows the window and a frame can skip a 10 ms
        // click: the bursts there are longer than two hops, their centre as sharp.
        const double burst = s.heardSpeed > 4.0 ? 0.6 : 0.01;
        OfflineChain offline (home.directory().getChildFile ("clicks.wav"), clickTrack (clicks + 1, burst));
        offline.chain.setScaling (s.mode, s.factor);

        std::vector<double> heard;
        const auto out = offline.render ((clicks + 0.5) / s.heardSpeed + 0.5, &heard);

        for (int c = 0; c < clicks; ++c)
        {
            // Where the click comes out, looked for around where the heard
            // position says it should; then what was shown at that moment.
            const double fileTime = c + 0.5;
            const auto shownAt = [&] (double outputIndex) {
                const int k = juce::jlimit (0, (int) heard.size() - 1, (int) (outputIndex / blockSize));
                return heard[(size_t) k] + (outputIndex - k * blockSize) / rate * s.heardSpeed;
            };

            int guess = 0;
            while (guess + blockSize < out.getNumSamples() && shownAt (guess) < fileTime)
                guess += blockSize;

            const int window = (int) (0.3 * rate / s.heardSpeed);
            const double centre = energyCentre (out, guess - window, guess + window);
            ASSERT_GT (centre, 0.0) << "click " << c << " not heard";
            // The long bursts' centres come through frames a hop (0.23 s) apart: 6 ms of
            // the time heard there.
            EXPECT_NEAR (shownAt (centre), fileTime, burst > 0.01 ? 0.06 : 0.030) << "click " << c;
        }
    }
}

/** Eight steps of half a second, step k at 300 + 100 k Hz. */
constexpr double stepSeconds = 0.5;
double stepFrequency (int k) { return 300.0 + 100.0 * k; }

juce::AudioBuffer<float> staircase()
{
    juce::AudioBuffer<float> samples (2, (int) (8 * stepSeconds * rate));
    double phase = 0.0;

    for (int n = 0; n < samples.getNumSamples(); ++n)
    {
        const int k = (int) (n / (stepSeconds * rate));
        phase += juce::MathConstants<double>::twoPi * stepFrequency (k) / rate;
        samples.setSample (0, n, (float) (0.5 * std::sin (phase)));
        samples.setSample (1, n, (float) (0.5 * std::sin (phase)));
    }

    return samples;
}

/** The step whose frequency is nearest the one measured over 20 ms from n
    (zero crossings), or -1 for silence. */
int stepAt (const juce::AudioBuffer<float>& out, int from, double pitch = 1.0)
{
    const int length = (int) (0.02 * rate);
    int crossings = 0;
    float peak = 0.0f;

    for (int n = from + 1; n < from + length && n < out.getNumSamples(); ++n)
    {
        crossings += (out.getSample (0, n - 1) < 0.0f) != (out.getSample (0, n) < 0.0f) ? 1 : 0;
        peak = juce::jmax (peak, std::abs (out.getSample (0, n)));
    }

    if (peak < 0.05f)
        return -1;

    const double frequency = crossings / 2.0 / (length / rate) / pitch;
    return (int) std::lround ((frequency - 300.0) / 100.0);
}

TEST_F (ChainOffline, ASeekIsFollowedByTheSoundOfThePlaceSought)
{
    OfflineChain offline (home.directory().getChildFile ("stairs.wav"), staircase());
    offline.render (0.5);

    for (int k : { 5, 1, 7, 3 })
    {
        offline.chain.seek ((k + 0.3) * stepSeconds);
        EXPECT_NEAR (offline.chain.getPosition(), (k + 0.3) * stepSeconds, 1.0 / rate);

        // After the chain's delay, the step sought.
        const auto out = offline.render (0.2);
        EXPECT_EQ (stepAt (out, (int) offline.chain.getLatency() + 1024), k) << "seek into step " << k;
    }

    // Paused (once what the chain held has come out), the position moves and
    // nothing plays.
    offline.chain.stop();
    offline.render (0.5);
    offline.chain.seek (2.0);
    EXPECT_NEAR (offline.chain.getPosition(), 2.0, 1.0 / rate);
    EXPECT_EQ (offline.render (0.2).getMagnitude (0, 0, (int) (0.2 * rate)), 0.0f);
    EXPECT_NEAR (offline.chain.getPosition(), 2.0, 1.0 / rate);

    // Started again, nothing of the place paused at (step 3) is heard: the new
    // place from the first sound.
    offline.chain.start();
    const auto out = offline.render (0.3);
    EXPECT_EQ (stepAt (out, (int) offline.chain.getLatency() + 1024), 4) << "played on from the place sought";

    for (int n = 0; n < (int) (0.25 * rate); n += (int) (0.005 * rate))
        EXPECT_TRUE (stepAt (out, n) == 4 || stepAt (out, n) == -1) << "step " << stepAt (out, n) << " at " << n / rate << " s";
}

/** The amplitude of the frequency over 20 ms of the output from n, through a
    Hann window (whose side lobes keep one tone out of the other's measure). */
double amplitudeAt (const juce::AudioBuffer<float>& out, int from, double frequency)
{
    const int length = (int) (0.02 * rate);
    double re = 0.0, im = 0.0;

    for (int n = 0; n < length && from + n < out.getNumSamples(); ++n)
    {
        const double w = juce::MathConstants<double>::twoPi * frequency * n / rate;
        const double hann = 0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * n / length);
        re += hann * out.getSample (0, from + n) * std::cos (w);
        im -= hann * out.getSample (0, from + n) * std::sin (w);
    }

    return 4.0 * std::sqrt (re * re + im * im) / length;
}

/** How the output goes over from one tone to another, rendered on from the block
    at which the change was asked for: the old tone's level at the end of the output
    before and the new one's 0.8 s on; when the old one has stopped (it stays 20 dB
    below its level from then on) and when the new one is heard (at half its level,
    the centre of the 20 ms measured); the largest step between samples there against
    the new tone's own. */
struct Handover
{
    double oldLevel = 0.0, newLevel = 0.0;
    int oldEnds = 0, newStarts = -1;
    float atJump = 0.0f, own = 0.0f;
};

Handover handover (const juce::AudioBuffer<float>& before, const juce::AudioBuffer<float>& out, double oldTone, double newTone)
{
    const int hop = (int) (0.001 * rate), half = (int) (0.01 * rate);
    Handover h;
    h.oldLevel = amplitudeAt (before, before.getNumSamples() - 2 * half, oldTone);
    h.newLevel = amplitudeAt (out, (int) (0.8 * rate), newTone);

    for (int n = 0; n + 2 * half < out.getNumSamples(); n += hop)
    {
        if (amplitudeAt (out, n, oldTone) > 0.1 * h.oldLevel)
            h.oldEnds = n + half + hop;
        if (h.newStarts < 0 && amplitudeAt (out, n, newTone) > 0.5 * h.newLevel)
            h.newStarts = n + half;
    }

    const auto largestStep = [&] (int from, int to) {
        float largest = 0.0f;
        for (int n = juce::jmax (1, from); n < juce::jmin (to, out.getNumSamples()); ++n)
            largest = juce::jmax (largest, std::abs (out.getSample (0, n) - out.getSample (0, n - 1)));
        return largest;
    };
    h.own = largestStep ((int) (0.7 * rate), (int) (0.9 * rate));
    h.atJump = largestStep (0, (int) (0.4 * rate));

    std::cout << "old tone stops at " << 1000.0 * h.oldEnds / rate << " ms, new heard at "
              << 1000.0 * h.newStarts / rate << " ms, largest step " << h.atJump << " against " << h.own << "\n";
    return h;
}

/** Both tones were heard, and the new one follows within 200 ms, without a click. */
void expectHeardSoonWithoutAClick (const Handover& h)
{
    ASSERT_GT (h.oldLevel, 0.3);
    ASSERT_GT (h.newLevel, 0.3);
    EXPECT_GT (h.newStarts, 0);
    EXPECT_LT (h.newStarts, 0.200 * rate);
    EXPECT_LE (h.atJump, 1.25f * h.own + 0.01f);
}

/** A tone on both channels. */
juce::AudioBuffer<float> tone (double frequency, double seconds)
{
    juce::AudioBuffer<float> samples (2, (int) (seconds * rate));

    for (int n = 0; n < samples.getNumSamples(); ++n)
        for (int c = 0; c < 2; ++c)
            samples.setSample (c, n, (float) (0.5 * std::sin (juce::MathConstants<double>::twoPi * frequency * n / rate)));

    return samples;
}

/** The modes and factors a jump is heard through. */
const Setting jumpSettings[] = {
    { PlaybackMode::timeScaling, 0.5, 0.5 },        { PlaybackMode::timeScaling, 1.0, 1.0 },
    { PlaybackMode::timeScaling, 2.0, 2.0 },        { PlaybackMode::pitchShifting, 0.5, 1.0, 0.5 },
    { PlaybackMode::pitchShifting, 1.0, 1.0, 1.0 }, { PlaybackMode::pitchShifting, 2.0, 1.0, 2.0 },
    { PlaybackMode::both, 0.5, 0.5, 0.5 },          { PlaybackMode::both, 1.0, 1.0, 1.0 },
    { PlaybackMode::both, 2.0, 2.0, 2.0 },
};

TEST_F (ChainOffline, ASeekWhilePlayingStopsTheOldSoundAndStartsTheNewSoonWithoutAClick)
{
    // Four seconds of 400 Hz, then four of 900 Hz; from 1 s, a seek to 5 s.
    juce::AudioBuffer<float> twoTones (2, (int) (8 * rate));
    for (int c = 0; c < 2; ++c)
    {
        twoTones.copyFrom (c, 0, tone (400.0, 4.0), c, 0, (int) (4 * rate));
        twoTones.copyFrom (c, (int) (4 * rate), tone (900.0, 4.0), c, 0, (int) (4 * rate));
    }

    for (const auto& s : jumpSettings)
    {
        SCOPED_TRACE ("mode " + std::to_string ((int) s.mode) + ", factor " + std::to_string (s.factor));
        OfflineChain offline (home.directory().getChildFile ("two-tones.wav"), twoTones);
        offline.chain.setScaling (s.mode, s.factor);
        offline.chain.seek (1.0);
        const auto before = offline.render (1.0);

        // Rendered on from the block at which the seek is asked for: the device
        // plays each block as it comes, so output sample n is heard n / rate
        // after the seek (and the device's own buffer later).
        offline.chain.seek (5.0);
        const auto h = handover (before, offline.render (1.0), 400.0 * s.pitch, 900.0 * s.pitch);
        EXPECT_LT (h.oldEnds, 0.150 * rate);
        expectHeardSoonWithoutAClick (h);
    }
}

TEST_F (ChainOffline, AFileOpenedIsHeardWithoutTheSoundOfTheFileBefore)
{
    // 400 Hz plays, or is paused, when a file of 900 Hz is opened and played, as the
    // player does: what the stages held of the first file is not heard after.
    // The stages' lag differs from mode to mode, not the way it is dropped.
    const auto low = tone (400.0, 2.0), high = tone (900.0, 2.0);
    const Setting settings[] = {
        { PlaybackMode::timeScaling, 0.5, 0.5 },        { PlaybackMode::timeScaling, 1.0, 1.0 },
        { PlaybackMode::pitchShifting, 2.0, 1.0, 2.0 }, { PlaybackMode::both, 0.5, 0.5, 0.5 },
    };

    for (const bool paused : { false, true })
        for (const auto& s : settings)
        {
            SCOPED_TRACE (std::string (paused ? "paused" : "playing") + ", mode " + std::to_string ((int) s.mode)
                          + ", factor " + std::to_string (s.factor));
            OfflineChain offline (home.directory().getChildFile ("low.wav"), low);
            offline.chain.setScaling (s.mode, s.factor);
            const auto before = offline.render (1.0);

            if (paused)
            {
                offline.chain.stop();
                offline.render (0.1);
            }

            ASSERT_TRUE (offline.load (home.directory().getChildFile ("high.wav"), high));
            offline.chain.start();
            const auto h = handover (before, offline.render (1.0), 400.0 * s.pitch, 900.0 * s.pitch);

            // Playing, the old sound fades out as for a seek (8 ms), within the first 20 ms
            // measured; paused, it was silent already.
            EXPECT_EQ (h.oldEnds, 0);
            expectHeardSoonWithoutAClick (h);
        }
}

TEST_F (ChainOffline, TheLoopGoesOnThroughChangesOfSpeedPitchAndMode)
{
    OfflineChain offline (home.directory().getChildFile ("stairs.wav"), staircase());
    offline.chain.setLoop (3 * stepSeconds, 5 * stepSeconds, true);
    offline.chain.seek (3 * stepSeconds);
    offline.render (0.5);

    const Setting settings[] = {
        { PlaybackMode::pitchShifting, 1.5, 1.0, 1.5 }, { PlaybackMode::both, 0.7, 0.7, 0.7 },
        { PlaybackMode::timeScaling, 2.0, 2.0 },
    };

    for (const auto& s : settings)
    {
        SCOPED_TRACE ("mode " + std::to_string ((int) s.mode) + ", factor " + std::to_string (s.factor));
        offline.chain.setScaling (s.mode, s.factor);
        const auto out = offline.render (1.5 / s.heardSpeed + 0.5);
        std::vector<int> seen;

        // After the sound made before the change has left the chain.
        for (int n = (int) (0.4 * rate); n + 1024 < out.getNumSamples(); n += (int) (0.01 * rate))
            if (const int k = stepAt (out, n, s.pitch); k >= 0 && (seen.empty() || seen.back() != k))
                seen.push_back (k);

        EXPECT_GE (seen.size(), 3u);
        for (int k : seen)
            EXPECT_TRUE (k == 3 || k == 4) << "step " << k;

        const auto position = offline.chain.getPosition();
        EXPECT_TRUE (position >= 3 * stepSeconds && position < 5 * stepSeconds) << position;
    }
}

/** The lowest level over 10 ms (RMS of channel 0) from `from` to `to`, every 5 ms. */
double lowestLevel (const juce::AudioBuffer<float>& out, int from, int to)
{
    const int length = (int) (0.01 * rate);
    double lowest = 1.0e9;

    for (int n = from; n + length <= juce::jmin (to, out.getNumSamples()); n += length / 2)
        lowest = juce::jmin (lowest, (double) out.getRMSLevel (0, n, length));

    return lowest;
}

TEST_F (ChainOffline, ALoopSetAroundTheSoundPlayingGoesOnWithoutADip)
{
    const Setting settings[] = {
        { PlaybackMode::timeScaling, 1.0, 1.0 },
        { PlaybackMode::both, 0.5, 0.5, 0.5 },
        { PlaybackMode::pitchShifting, 2.0, 1.0, 2.0 },
    };

    for (const auto& s : settings)
    {
        SCOPED_TRACE ("mode " + std::to_string ((int) s.mode) + ", factor " + std::to_string (s.factor));
        OfflineChain offline (home.directory().getChildFile ("stairs.wav"), staircase());
        offline.chain.setScaling (s.mode, s.factor);
        offline.chain.seek (2.05 * stepSeconds);
        offline.render (0.1 / s.heardSpeed);

        // Heard in step 2: a loop over steps 1 to 5, then B brought in to step 4's end
        // (still ahead), then the loop off; each goes on as it played, at its level,
        // and takes effect.
        const double steady = 0.5 / std::sqrt (2.0);
        const auto stepsAfter = [&] (double seconds) {
            const auto out = offline.render (seconds / s.heardSpeed);
            // Over the first 0.1 s, where a faded jump dips, and before the next step,
            // whose change of frequency the phase vocoder may dip on too.
            EXPECT_GT (lowestLevel (out, 0, (int) (0.1 * rate)), 0.8 * steady) << "a dip";
            std::vector<int> seen;
            for (int n = 0; n + 1024 < out.getNumSamples(); n += (int) (0.01 * rate))
                if (const int k = stepAt (out, n, s.pitch); k >= 0 && (seen.empty() || seen.back() != k))
                    seen.push_back (k);
            return seen;
        };

        offline.chain.setLoop (1 * stepSeconds, 6 * stepSeconds, true);
        stepsAfter (0.2);
        offline.chain.setLoop (1 * stepSeconds, 5 * stepSeconds, true);
        const auto looped = stepsAfter (1.7);
        const auto has = [] (const std::vector<int>& seen, int k) { return std::find (seen.begin(), seen.end(), k) != seen.end(); };
        EXPECT_TRUE (has (looped, 1) && ! has (looped, 5)) << "did not return at the new B";
        offline.chain.setLoop (1 * stepSeconds, 5 * stepSeconds, false);
        EXPECT_TRUE (has (stepsAfter (2.5), 5)) << "did not play on past B";
    }
}

TEST_F (ChainOffline, TheLoopReturnsFromBToAWithItsPeriodAtEverySpeed)
{
    const Setting settings[] = {
        { PlaybackMode::timeScaling, 1.0, 1.0 },   { PlaybackMode::timeScaling, 0.5, 0.5 },
        { PlaybackMode::timeScaling, 2.0, 2.0 },   { PlaybackMode::pitchShifting, 2.0, 1.0, 2.0 },
        { PlaybackMode::both, 0.5, 0.5, 0.5 },
    };

    for (const auto& s : settings)
    {
        SCOPED_TRACE ("mode " + std::to_string ((int) s.mode) + ", factor " + std::to_string (s.factor));
        OfflineChain offline (home.directory().getChildFile ("stairs.wav"), staircase());
        offline.chain.setScaling (s.mode, s.factor);

        // The phase vocoder's first change of speed, from the 1 it starts at,
        // makes a step of its own: it is left behind before the loop starts.
        offline.render (0.5);

        // Steps 3 and 4, entered at A.
        const double a = 3 * stepSeconds, b = 5 * stepSeconds;
        offline.chain.setLoop (a, b, true);
        offline.chain.seek (a);
        const double period = (b - a) / s.heardSpeed * rate;
        const auto out = offline.render (3.5 * (b - a) / s.heardSpeed + 0.5);

        // The returns: where step 4 gives way to step 3 (and only those two
        // play), a step counting once it held for three hops, since the
        // measurement wavers while its window straddles two steps; from when
        // the sound before the seek has left the chain.
        std::vector<int> returns;
        int stable = -1, candidate = -1, held = 0;
        const int hop = (int) (0.005 * rate);
        const int first = (int) (1.5 * offline.chain.getLatency()) + 2048;

        for (int n = first; n + hop < out.getNumSamples() - 1024; n += hop)
        {
            const int k = stepAt (out, n, s.pitch);
            held = k == candidate ? held + 1 : 1;
            candidate = k;

            if (held == 3 && k != stable)
            {
                EXPECT_TRUE (k == 3 || k == 4) << "step " << k << " at " << n / rate << " s";

                if (stable == 4 && k == 3)
                    returns.push_back (n - 2 * hop);

                stable = k;
            }
        }

        ASSERT_GE (returns.size(), 3u);
        const double measured = (double) (returns.back() - returns.front()) / (double) (returns.size() - 1);
        EXPECT_NEAR (measured, period, 0.01 * period);
        EXPECT_DOUBLE_EQ (offline.chain.getLoop().start, a);
        EXPECT_DOUBLE_EQ (offline.chain.getLoop().end, b);

        // No step between samples at the return larger than the signal's own.
        const auto largestStep = [&] (int from, int to) {
            float largest = 0.0f;
            for (int n = juce::jmax (1, from); n < juce::jmin (to, out.getNumSamples()); ++n)
                largest = juce::jmax (largest, std::abs (out.getSample (0, n) - out.getSample (0, n - 1)));
            return largest;
        };

        const float steady = largestStep (returns.front() - (int) (0.25 * period), returns.front() - (int) (0.1 * period));
        for (int r : returns)
            EXPECT_LE (largestStep (r - (int) (0.05 * rate), r + (int) (0.05 * rate)), 1.25f * steady + 0.01f)
                << "return at " << r / rate << " s";
    }
}

TEST_F (ChainOffline, TheFileSourceLoopsSampleExactlyWithACrossfadeBeforeB)
{
    // The file source alone, so that what it plays can be compared with the file.
    OfflineChain offline (home.directory().getChildFile ("stairs.wav"), staircase());
    FileAudioSource source (false);
    ASSERT_TRUE (source.loadReader (std::unique_ptr<juce::AudioFormatReader> (juce::WavAudioFormat().createReaderFor (
                                        home.directory().getChildFile ("stairs.wav").createInputStream().release(), true)),
                                    {}));
    source.prepareToPlay (blockSize, rate);
    source.start();

    const juce::int64 a = 30000, b = 50000, length = b - a;
    const int fade = (int) std::lround (LoopingReaderSource::crossfadeSeconds * rate);
    source.setLoop ({ a, b, true });
    source.jumpTo (a);

    juce::AudioBuffer<float> out (2, (int) (3 * length));
    for (int start = 0; start < out.getNumSamples(); start += blockSize)
        source.getNextAudioBlock ({ &out, start, juce::jmin (blockSize, out.getNumSamples() - start) });

    const auto& file = offline.decoded;

    for (int n = 0; n < out.getNumSamples(); ++n)
    {
        const auto inLoop = (juce::int64) n % length;
        const auto filePos = a + inLoop;
        const bool crossfading = inLoop >= length - fade;

        if (! crossfading)
            ASSERT_EQ (out.getSample (0, n), file.getSample (0, (int) filePos)) << "sample " << n;
        else
        {
            // Between the two sides, moving from B's towards A's.
            const float lo = juce::jmin (file.getSample (0, (int) filePos), file.getSample (0, (int) (filePos - length)));
            const float hi = juce::jmax (file.getSample (0, (int) filePos), file.getSample (0, (int) (filePos - length)));
            ASSERT_TRUE (out.getSample (0, n) >= lo - 1e-6f && out.getSample (0, n) <= hi + 1e-6f) << "sample " << n;
        }
    }

    EXPECT_EQ (source.getLoop(), (FileAudioSource::Loop { a, b, true }));
    source.releaseResources();
}

} // namespace
