#pragma once

// The real main component's audio device replaced by the test: it renders blocks
// one at a time or on a thread of its own, and what the tests of the controls and
// the browser need around it.

#include "MainContentComponent.h"
#include "app_test_support.h"

#include <gtest/gtest.h>

namespace razuzidtest
{

/** Closes whatever audio device the component opened and prepares the chain as a
    device would, so that the test alone decides when blocks are rendered: one at
    a time with render(), or continuously on a thread of its own with
    startRendering(). */
class StandInDevice
{
public:
    explicit StandInDevice (MainContentComponent& component) : main (component)
    {
        main.deviceManager.closeAudioDevice();
        main.prepareToPlay (blockSize, sampleRate);
    }

    ~StandInDevice()
    {
        // The transport's stop waits for a rendered block to acknowledge it.
        startRendering();
        main.getChain().stop();
        stopRendering();
    }

    /** Renders one block through the whole chain, as the device would. */
    void render()
    {
        juce::AudioSourceChannelInfo info (block);
        main.getNextAudioBlock (info);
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
        explicit Renderer (StandInDevice& d) : juce::Thread ("renderer"), device (d) {}

        void run() override
        {
            while (! threadShouldExit())
            {
                device.render();
                wait (5);
            }
        }

        StandInDevice& device;
    };

    MainContentComponent& main;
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
    ASSERT_TRUE (razuzidtest::writeAudioFile (file, razuzidtest::sine (2, numSamples, 440.0, StandInDevice::sampleRate),
                                          StandInDevice::sampleRate));
}

} // namespace razuzidtest
