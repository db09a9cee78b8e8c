// Float files holding samples no sound has: NaN, infinities, a tenth of a second
// at 1e30, the largest float, and a file overwritten with such words while it
// plays, rendered through the real chain offline at several speeds and pitches.
// The phase vocoder is given only finite samples of at most 8 in magnitude, so
// every sample it makes and every sample the chain delivers is finite and
// bounded; without that one bad sample spread over a frame of NaN.

#include "PlaybackChain.h"
#include "app_test_support.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>

namespace
{

constexpr double rate = 44100.0;
constexpr int blockSize = 512;
constexpr int fileLength = 66150; // 1.5 s
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

/** A bound for the phase vocoder's output from input of at most 8 in magnitude.
    New phases can pile a burst's energy up: a burst at the bound, made
    from one FLT_MAX sample by the pre-resampler's interpolation, comes out at up
    to 28 here; a bad sample let through came out as NaN or up to 1e30. */
constexpr float largestOutput = 64.0f;

/** The largest magnitude seen and whether everything was finite. */
struct Watch
{
    void look (const juce::AudioBuffer<float>& buffer, int start, int count)
    {
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = start; i < start + count; ++i)
            {
                const float x = buffer.getSample (ch, i);
                finite = finite && std::isfinite (x);
                largest = std::isfinite (x) ? juce::jmax (largest, std::abs (x)) : largest;
            }
    }

    bool finite = true;
    float largest = 0.0f;
};

/** Stands between the scaling source and the post-resampler, watching what the
    phase vocoder made. */
class ScalingOutputWatch : public juce::AudioSource
{
public:
    ScalingOutputWatch (juce::AudioSource& source, Watch& watch) : source (source), watch (watch) {}

    void prepareToPlay (int samples, double sampleRate) override { source.prepareToPlay (samples, sampleRate); }
    void releaseResources() override { source.releaseResources(); }
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override
    {
        source.getNextAudioBlock (info);
        watch.look (*info.buffer, info.startSample, info.numSamples);
    }

private:
    juce::AudioSource& source;
    Watch& watch;
};

/** A 0.5 sine on both channels with the bad samples the case puts in. */
using Spoil = std::function<void (juce::AudioBuffer<float>&)>;

void fill (juce::AudioBuffer<float>& b, int from, int count, float value)
{
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = from; i < from + count; ++i)
            b.setSample (ch, i, value);
}

struct Case
{
    const char* name;
    Spoil spoil;
    bool overwrittenWhilePlaying = false;
};

/** Overwrites the file's bytes from a second in with words no sample should
    hold, in place, as another program writing the file would. */
void overwriteFromOneSecond (const juce::File& file)
{
    const juce::uint32 words[] = { 0xffffffffu, 0x7f800000u, 0x7f7fffffu, 0xff800000u, 0xf149f2cau }; // NaN, inf, FLT_MAX, -inf, -1e30
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());
    ASSERT_TRUE (out.setPosition (44 + 8 * 44100));
    for (int i = 0; i < 2 * 22050; ++i)
        out.writeInt ((int) words[i % 5]);
}

class BadSamplesTest : public ::testing::Test
{
protected:

    void writeFile (const Case& c)
    {
        auto samples = razuzidtest::sine (2, fileLength, 440.0, rate);
        if (c.spoil)
            c.spoil (samples);
        ASSERT_TRUE (razuzidtest::writeAudioFile (file, samples, rate, 32));
    }

    std::unique_ptr<juce::AudioFormatReader> reader()
    {
        return std::unique_ptr<juce::AudioFormatReader> (formats.createReaderFor (file));
    }

    /** True when the file as decoded holds what the phase vocoder must not see. */
    bool decodesToBadSamples()
    {
        auto reader = this->reader();
        if (reader == nullptr)
            return false;
        juce::AudioBuffer<float> decoded (2, (int) reader->lengthInSamples);
        reader->read (&decoded, 0, decoded.getNumSamples(), 0, true, true);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < decoded.getNumSamples(); ++i)
                if (! (std::abs (decoded.getSample (ch, i)) <= 8.0f))
                    return true;
        return false;
    }

    BadSamplesTest() { formats.registerBasicFormats(); }

    razuzidtest::TemporaryHome home;
    juce::ScopedJuceInitialiser_GUI gui;
    juce::AudioFormatManager formats;
    const juce::File file = home.directory().getChildFile ("bad.wav");
};

TEST_F (BadSamplesTest, EverySampleThePhaseVocoderMakesAndTheChainDeliversIsFiniteAndBounded)
{
    const Case cases[] = {
        { "one NaN", [] (auto& b) { b.setSample (0, 30000, nan); } },
        { "+inf and -inf", [] (auto& b) { b.setSample (0, 30000, inf); b.setSample (1, 40000, -inf); } },
        { "0.1 s at 1e30", [] (auto& b) { fill (b, 30000, 4410, 1e30f); } },
        { "FLT_MAX", [] (auto& b) { b.setSample (0, 30000, FLT_MAX); b.setSample (1, 30001, -FLT_MAX); } },
        { "0.1 s at FLT_MAX", [] (auto& b) { fill (b, 30000, 4410, FLT_MAX); } },
        { "overwritten while it plays", {}, true },
    };
    const std::pair<double, double> settings[] = { { 1.0, 1.0 }, { 1.6, 1.0 }, { 0.7, 1.3 } }; // speed, pitch

    for (const auto& c : cases)
    {
        for (const auto& [speed, pitch] : settings)
        {
            SCOPED_TRACE (juce::String (c.name) + ", speed " + juce::String (speed) + ", pitch " + juce::String (pitch));
            writeFile (c);
            if (! c.overwrittenWhilePlaying)
            {
                ASSERT_TRUE (decodesToBadSamples());
            }

            Watch made, delivered;
            PlaybackChain::Taps taps;
            taps.scalingOutput = [&made] (ScalingAudioSource& s) { return std::make_unique<ScalingOutputWatch> (s, made); };
            PlaybackChain chain (false, taps);
            ASSERT_TRUE (chain.loadReader (reader(), file));
            chain.setSpeedAndPitch (speed, pitch);
            chain.prepareToPlay (blockSize, rate);
            chain.start();

            juce::AudioBuffer<float> out (2, blockSize);
            const int blocks = (int) (2.5 * rate / blockSize);
            for (int k = 0; k < blocks; ++k)
            {
                // Half a second in, the part from a second on is overwritten.
                if (c.overwrittenWhilePlaying && k == (int) (0.5 * rate / blockSize))
                {
                    overwriteFromOneSecond (file);
                    ASSERT_TRUE (decodesToBadSamples());
                }

                chain.getNextAudioBlock ({ &out, 0, blockSize });
                delivered.look (out, 0, blockSize);
            }
            chain.releaseResources();

            EXPECT_TRUE (made.finite);
            EXPECT_TRUE (delivered.finite);
            EXPECT_LE (made.largest, largestOutput);
            EXPECT_LE (delivered.largest, largestOutput);
            // A sound was played, not silence.
            EXPECT_GT (delivered.largest, 0.3f);
            std::cout << c.name << ", speed " << speed << ", pitch " << pitch << ": largest made "
                      << made.largest << ", delivered " << delivered.largest << std::endl;
        }
    }
}

} // namespace
