// What reaches the speakers, rendered offline through the real playback chain from
// real files: never above the output stage's ceiling and never NaN, whatever the file
// holds and wherever the controls are; a quiet tone passes at its own level, and the
// volume scales it.

#include "PlaybackChain.h"
#include "app_test_support.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

constexpr double rate = 44100.0;
constexpr int blockSize = 512;

struct Rendering
{
    juce::AudioBuffer<float> sound;
    bool loaded = false;
};

/** Plays the file through a chain without a read-ahead thread, from its start until
    it has ended and the phase vocoder's delay has played out. */
Rendering renderOffline (const juce::File& file, PlaybackMode mode, double factor, float volume = 1.0f)
{
    PlaybackChain chain (false);
    chain.setScaling (mode, factor);
    chain.setVolume (volume);
    chain.prepareToPlay (blockSize, rate);

    Rendering result;
    result.loaded = chain.loadFile (file);

    if (! result.loaded)
        return result;

    chain.start();
    const double seconds = chain.getLengthInSeconds() / (mode == PlaybackMode::pitchShifting ? 1.0 : factor) + 0.5;
    const int blocks = (int) std::ceil (seconds * rate / blockSize);
    result.sound.setSize (2, blocks * blockSize);

    for (int b = 0; b < blocks; ++b)
        chain.getNextAudioBlock ({ &result.sound, b * blockSize, blockSize });

    return result;
}

float peakOf (const juce::AudioBuffer<float>& sound)
{
    float peak = 0.0f;

    for (int ch = 0; ch < sound.getNumChannels(); ++ch)
        for (int n = 0; n < sound.getNumSamples(); ++n)
        {
            const float x = sound.getSample (ch, n);
            peak = std::isfinite (x) ? std::max (peak, std::abs (x)) : std::numeric_limits<float>::infinity();
        }

    return peak;
}

double rmsDecibels (const juce::AudioBuffer<float>& sound, int channel, int from, int length)
{
    return juce::Decibels::gainToDecibels ((double) sound.getRMSLevel (channel, from, length), -400.0);
}

class OutputLevelTest : public ::testing::Test
{
protected:
    OutputLevelTest() { formatManager.registerBasicFormats(); }
    ~OutputLevelTest() override { formatManager.clearFormats(); }

    juce::File write (const juce::String& name, const juce::AudioBuffer<float>& samples)
    {
        const auto file = home.directory().getChildFile (name);
        EXPECT_TRUE (razuzidtest::writeAudioFile (file, samples, rate));
        return file;
    }

    /** Random bytes named .mp3 that the MP3 reader takes for a stream: the first
        seed from 1 on whose decoded samples reach beyond full scale. */
    juce::File randomBytesThatDecodeLoud()
    {
        const auto file = home.directory().getChildFile ("random.mp3");

        for (int seed = 1; seed < 200; ++seed)
        {
            juce::Random random (seed);
            juce::MemoryBlock bytes (8192);
            random.fillBitsRandomly (bytes.getData(), bytes.getSize());
            file.replaceWithData (bytes.getData(), bytes.getSize());

            std::unique_ptr<juce::AudioFormatReader> reader (formatManager.createReaderFor (file));

            if (reader == nullptr || reader->lengthInSamples <= 0 || reader->lengthInSamples > 3 * 44100)
                continue;

            juce::AudioBuffer<float> raw ((int) reader->numChannels, (int) reader->lengthInSamples);
            reader->read (&raw, 0, raw.getNumSamples(), 0, true, true);

            if (peakOf (raw) > 1.0f)
                return file;
        }

        ADD_FAILURE() << "no random bytes decoded beyond full scale";
        return file;
    }

    razuzidtest::TemporaryHome home;
    juce::ScopedJuceInitialiser_GUI gui;
};

/** A loud master: a chord with its peak at full scale, and a staircase of frequencies
    at -6 dBFS, whose steps the resamplers and the phase vocoder overshoot. */
juce::AudioBuffer<float> loudMaster (int length)
{
    juce::AudioBuffer<float> samples (2, length);

    for (int n = 0; n < length; ++n)
    {
        const double t = n / rate;
        const double chord = std::sin (2 * juce::MathConstants<double>::pi * 110.0 * t)
                             + 0.7 * std::sin (2 * juce::MathConstants<double>::pi * 277.0 * t)
                             + 0.5 * std::sin (2 * juce::MathConstants<double>::pi * 1650.0 * t);
        const double step = 200.0 * (1 + (n / 4410) % 8);
        const double stairs = 0.5 * std::sin (2 * juce::MathConstants<double>::pi * step * t);
        samples.setSample (0, n, (float) (n < length / 2 ? chord / 2.2 : stairs));
        samples.setSample (1, n, (float) (n < length / 2 ? -chord / 2.2 : stairs));
    }

    samples.applyGain (1.0f / samples.getMagnitude (0, length));
    return samples;
}

TEST_F (OutputLevelTest, NothingAboveTheCeilingOrNonFiniteReachesTheDevice)
{
    const float ceiling = juce::Decibels::decibelsToGain (OutputStage::ceilingDecibels);
    const juce::File files[] = { randomBytesThatDecodeLoud(), write ("loud.wav", loudMaster (44100)) };

    struct Case { PlaybackMode mode; double factor; };
    const Case cases[] = {
        { PlaybackMode::timeScaling, 0.6 },   { PlaybackMode::timeScaling, 1.5 },
        { PlaybackMode::pitchShifting, 0.6 }, { PlaybackMode::pitchShifting, 1.5 },
        { PlaybackMode::both, 0.6 },          { PlaybackMode::both, 1.5 },
    };

    for (const auto& file : files)
        for (const auto& c : cases)
        {
            const auto what = file.getFileName() + " in mode " + juce::String ((int) c.mode) + " at "
                              + juce::String (c.factor * 100) + " %";
            const auto rendered = renderOffline (file, c.mode, c.factor);
            ASSERT_TRUE (rendered.loaded) << what;

            const float peak = peakOf (rendered.sound);
            EXPECT_LE (peak, ceiling) << what << ": peak " << juce::Decibels::gainToDecibels (peak) << " dBFS";
            // Limited, not silenced.
            EXPECT_GT (peak, 0.5f * ceiling) << what;
        }
}

TEST_F (OutputLevelTest, AQuietTonePassesAtItsOwnLevelAndTheVolumeScalesIt)
{
    // -20 dBFS, played at normal speed, where the phase vocoder passes it through.
    auto tone = razuzidtest::sine (2, 2 * 44100, 997.0, rate);
    tone.applyGain (0.2f);
    const auto file = write ("quiet.wav", tone);
    const double own = rmsDecibels (tone, 0, 0, tone.getNumSamples());

    struct Case { float volume; double gainDecibels; };
    const Case cases[] = { { 1.0f, 0.0 }, { 0.5f, -6.0206 } };

    for (const auto& c : cases)
    {
        const auto rendered = renderOffline (file, PlaybackMode::timeScaling, 1.0, c.volume);
        ASSERT_TRUE (rendered.loaded);

        // The middle second, well inside the tone after the phase vocoder's delay.
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_NEAR (rmsDecibels (rendered.sound, ch, 22050, 44100) - own, c.gainDecibels, 0.01)
                << "volume " << c.volume << ", channel " << ch;
    }
}

/** The largest sample-to-sample step of either channel within [from, to). */
float largestStep (const juce::AudioBuffer<float>& sound, int from = 0, int to = -1)
{
    float largest = 0.0f;

    for (int ch = 0; ch < sound.getNumChannels(); ++ch)
        for (int n = from + 1; n < (to < 0 ? sound.getNumSamples() : to); ++n)
            largest = std::max (largest, std::abs (sound.getSample (ch, n) - sound.getSample (ch, n - 1)));

    return largest;
}

TEST_F (OutputLevelTest, PauseResumeAndADeviceRestartStepNoFurtherThanTheToneItself)
{
    const auto tone = razuzidtest::sine (2, 6 * 44100, 440.0, rate);
    const auto file = write ("tone.wav", tone);
    const float ownStep = largestStep (tone);

    // Block by block as a device pulls the chain; the events come before the block
    // they are numbered with (a pause and a resume 12 ms apart among them). A
    // restart prepares the chain again at another block size, as the buffer size
    // chosen in the settings does.
    struct Event { int block; const char* what; };
    const Event events[] = { { 120, "pause" }, { 160, "resume" }, { 200, "pause" }, { 201, "resume" },
                             { 260, "restart" } };

    PlaybackChain chain (false);
    chain.prepareToPlay (blockSize, rate);
    ASSERT_TRUE (chain.loadFile (file));
    chain.start();

    juce::AudioBuffer<float> sound (2, 400 * blockSize);
    int block = blockSize;
    size_t next = 0;

    for (int b = 0, start = 0; start + block <= sound.getNumSamples(); ++b, start += block)
    {
        for (; next < std::size (events) && events[next].block == b; ++next)
        {
            const juce::String what (events[next].what);

            if (what == "pause")
                chain.stop();
            else if (what == "resume")
                chain.start();
            else
                chain.prepareToPlay (block = blockSize / 2, rate);
        }

        chain.getNextAudioBlock ({ &sound, start, block });
    }

    // The restart cuts the sound where the device stopped; the sound comes back
    // with a fade. Within the float rounding of the phase vocoder's pass-through.
    const int cut = 260 * blockSize;
    EXPECT_LE (largestStep (sound, 0, cut), 1.01f * ownStep);
    EXPECT_LE (largestStep (sound, cut, sound.getNumSamples()), 1.01f * ownStep);

    // Paused, the chain is silent; resumed and restarted, the tone is back at its level.
    EXPECT_EQ (sound.getMagnitude (130 * blockSize, 20 * blockSize), 0.0f);
    EXPECT_NEAR (sound.getMagnitude (170 * blockSize, 20 * blockSize), 0.5f, 0.01f);
    EXPECT_NEAR (sound.getMagnitude (360 * blockSize, 20 * blockSize), 0.5f, 0.01f);
}

} // namespace
