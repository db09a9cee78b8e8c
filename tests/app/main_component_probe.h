#pragma once

// A real main component with its members opened up, rendered by the test in
// place of the audio device, and what the tests of the controls and the
// browser need around it.

#include "MainContentComponent.h"
#include "app_test_support.h"

#include <gtest/gtest.h>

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

/** Lets the messages queued so far, and those they post in turn, arrive. */
inline void runMessagesFor (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

/** Writes a stereo WAV file holding a tone of the given length. */
inline void writeTone (const juce::File& file, int numSamples)
{
    file.getParentDirectory().createDirectory();
    ASSERT_TRUE (apptest::writeAudioFile (file, apptest::sine (2, numSamples, 440.0, MainComponentProbe::sampleRate),
                                          MainComponentProbe::sampleRate));
}

} // namespace razuzidtest
