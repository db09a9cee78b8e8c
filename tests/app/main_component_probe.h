#pragma once

// A real main component with its members opened up, and what the tests of the
// controls and the browser need around it: running the message loop, writing
// short audio files, and rendering the chain in place of the audio device.

#include "MainContentComponent.h"

#include <functional>

namespace razuzidtest
{

class MainComponentProbe : public MainContentComponent
{
public:
    using MainContentComponent::fileSource;
    using MainContentComponent::preResampler;
    using MainContentComponent::scalingSource;
    using MainContentComponent::postResampler;
    using MainContentComponent::scaleSlider;
    using MainContentComponent::upButton;
    using MainContentComponent::playButton;
    using MainContentComponent::prevButton;
    using MainContentComponent::nextButton;
    using MainContentComponent::modeBox;
    using MainContentComponent::directoryList;
    using MainContentComponent::fileList;
    using MainContentComponent::directoryField;
    using MainContentComponent::playbackMode;

    /** Closes whatever audio device the component opened and prepares the
        chain as a device would, so that the test alone decides when blocks
        are rendered: one at a time with render(), or continuously on a
        thread of its own with startRendering(). */
    MainComponentProbe()
    {
        deviceManager.closeAudioDevice();
        prepareToPlay (blockSize, sampleRate);
    }

    ~MainComponentProbe() override
    {
        // The transport's stop waits for a rendered block to acknowledge it.
        startRendering();
        fileSource->stop();
        stopRendering();
    }

    /** Renders one block through the whole chain, as the device would. */
    void render()
    {
        juce::AudioSourceChannelInfo info (block);
        getNextAudioBlock (info);
    }

    /** Renders block after block on another thread, as a device does, about
        twice as fast as real time; the transport's stop waits for it. */
    void startRendering() { renderer.startThread(); }
    void stopRendering() { renderer.stopThread (2000); }

    static constexpr int blockSize = 512;
    static constexpr double sampleRate = 44100.0;

private:
    struct Renderer : juce::Thread
    {
        explicit Renderer (MainComponentProbe& p) : juce::Thread ("renderer"), probe (p) {}

        void run() override
        {
            while (! threadShouldExit())
            {
                probe.render();
                wait (5);
            }
        }

        MainComponentProbe& probe;
    };

    juce::AudioBuffer<float> block { 2, blockSize };
    Renderer renderer { *this };
};

/** Runs the message loop until the condition holds, for at most timeoutMs
    (a bound on waiting, not a measurement); returns the condition. */
inline bool runMessagesUntil (const std::function<bool()>& condition, int timeoutMs = 20000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;

        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }

    return true;
}

/** Lets the messages queued so far (and those they post in turn) arrive. */
inline void runMessagesFor (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

/** Writes a stereo 16-bit WAV file holding a quiet 440 Hz tone. */
inline juce::File writeTone (const juce::File& file, int numSamples, double sampleRate = 44100.0)
{
    file.getParentDirectory().createDirectory();
    file.deleteFile();

    juce::AudioBuffer<float> tone (2, numSamples);

    for (int i = 0; i < numSamples; ++i)
    {
        const auto x = (float) (0.25 * std::sin (juce::MathConstants<double>::twoPi * 440.0 * i / sampleRate));
        tone.setSample (0, i, x);
        tone.setSample (1, i, x);
    }

    juce::WavAudioFormat wav;
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), sampleRate, 2, 16, {}, 0));

    if (writer != nullptr)
    {
        stream.release(); // the writer owns it now
        writer->writeFromAudioSampleBuffer (tone, 0, numSamples);
    }

    return file;
}

} // namespace razuzidtest
