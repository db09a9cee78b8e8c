/*
 * Makes the material and the drivers for the player's tests. A sound is synthesised in memory and
 * may be written to a file; random settings go in through the component's own controls. A separate
 * thread pulls blocks from a source, checks them and passes them to optional hooks, sharing its
 * progress through atomics.
 */
#include "player_support.h"

#include <cmath>

#include "app_test_support.h"

namespace razuzidtest
{

juce::AudioBuffer<float> testSound (double sampleRate, double seconds, int channels)
{
    const int length = juce::jmax (1, (int) std::lround (sampleRate * seconds));
    juce::AudioBuffer<float> sound (channels, length);
    const double tones[] = { 220.0, 277.18, 329.63 };

    for (int ch = 0; ch < channels; ++ch)
    {
        auto* out = sound.getWritePointer (ch);
        double phase[3] = {};

        for (int i = 0; i < length; ++i)
        {
            const double vibrato = 1.0 + 0.01 * std::sin (juce::MathConstants<double>::twoPi * 0.5 * i / sampleRate);
            double v = 0.0;

            for (int k = 0; k < 3; ++k)
            {
                // The phase is summed step by step because the vibrato changes the frequency at
                // every sample. Channel 1 runs at 1.5 times the tones, so 220 Hz becomes 330 Hz
                // there.
                phase[k] += juce::MathConstants<double>::twoPi * tones[k] * (1 + 0.5 * ch) * vibrato / sampleRate;
                v += std::sin (phase[k]);
            }

            // Three sines sum to at most 3, so the peak stays within 0.75.
            out[i] = (float) (0.25 * v);
        }
    }

    return sound;
}

bool writeTestFile (const juce::File& file, double sampleRate, double seconds, int channels)
{
    return razuzidtest::writeAudioFile (file, testSound (sampleRate, seconds, channels), sampleRate);
}

bool allFinite (const juce::AudioBuffer<float>& buffer, int numSamples)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        const auto* data = buffer.getReadPointer (ch);

        for (int i = 0; i < numSamples; ++i)
            if (! std::isfinite (data[i]))
                return false;
    }

    return true;
}

void ControlHand::move()
{
    const int mode = 1 + (int) (random() % 3);
    const int pick = (int) (moves++ % 8);
    const double value = pick == 0 ? -1.0 : pick == 1 ? 1.0
                                         : std::uniform_real_distribution<double> (-1.0, 1.0) (random);

    auto& controls = player.getScalingControls();
    controls.getModeBox().setSelectedId (mode, juce::sendNotificationSync);
    controls.getSlider().setValue (value, juce::sendNotificationSync);

    // The value is read back from the slider, so the factor follows what it accepted: -1 gives
    // 0.1, 0 gives 1, 0.5 gives about 1.82 and 1 gives 10.
    const double v = controls.getSlider().getValue();
    const double factor = v >= 0.0 ? 1.0 / (1.0 - 0.9 * v) : 1.0 + 0.9 * v;
    smallest = juce::jmin (smallest, factor);
    largest = juce::jmax (largest, factor);
}

BlockPuller::BlockPuller (juce::AudioSource& s, int largestBlock)
    : source (s), buffer (2, juce::jmax (1, largestBlock))
{
}

// Joining here keeps the thread from outliving the buffer, and destroying a joinable std::thread
// would terminate the program.
BlockPuller::~BlockPuller() { stop(); }

void BlockPuller::stop()
{
    stopping = true;
    join();
}

void BlockPuller::start (long long blocksWanted)
{
    wanted = blocksWanted;
    done = 0;
    thread = std::thread ([this] { run(); });
}

void BlockPuller::join()
{
    if (thread.joinable())
        thread.join();
}

void BlockPuller::run()
{
    for (long long block = 0; block < wanted && ! stopping.load(); ++block)
    {
        // blockLength must be set before start, as calling an empty std::function throws; a length
        // of 0 still reaches the source.
        const int n = juce::jlimit (0, buffer.getNumSamples(), blockLength (block));
        const juce::AudioSourceChannelInfo info (&buffer, 0, n);
        source.getNextAudioBlock (info);

        if (! allFinite (buffer, n))
            nonFinite = true;

        if (inspect)
            inspect (buffer, n);

        if (block == 0 && afterFirstBlock)
            afterFirstBlock();

        // Stored last, so a block counts as done only after its check and hooks.
        done = block + 1;
    }
}

} // namespace razuzidtest
