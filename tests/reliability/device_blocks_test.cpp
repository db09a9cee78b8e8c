// Blocks the device did not announce: larger than prepared for, of 0 and 1 samples, and a
// second prepareToPlay without releaseResources. The chain must not overrun (the
// AddressSanitizer tree runs this too), keep no phase vocoder it no longer uses, give no
// NaN or infinity, and the sound must go on afterwards.
#include <gtest/gtest.h>

#include <vector>

#include "app_test_support.h"
#include "orvel_test_support.h"
#include "player_support.h"

namespace
{

struct Schedule
{
    const char* name;
    int announced;
    std::vector<int> blocks; // played in turn, over and over
};

class DeviceBlocks : public ::testing::TestWithParam<Schedule>
{
protected:
    DeviceBlocks()
    {
        EXPECT_TRUE (razuzidtest::writeTestFile (file, 44100.0, 30.0));
        player.shutdownAudio(); // this test is the device
    }

    /** Renders the blocks on this thread, the controls moving now and then. */
    bool render (const std::vector<int>& lengths, int rounds, razuzidtest::ControlHand* hand = nullptr)
    {
        bool finite = true;

        for (int r = 0; r < rounds; ++r)
            for (int n : lengths)
            {
                if (hand != nullptr && r % 5 == 0)
                    hand->move();

                const juce::AudioSourceChannelInfo info (&out, 0, n);
                player.getNextAudioBlock (info);
                finite = finite && razuzidtest::allFinite (out, n);
            }

        return finite;
    }

    /** Level of two seconds at normal speed, after the phase vocoder's start. */
    float levelAtNormalSpeed (int blockSize)
    {
        player.getScalingControls().getModeBox().setSelectedId (1, juce::sendNotificationSync);
        player.getScalingControls().getSlider().setValue (0.0, juce::sendNotificationSync);
        EXPECT_TRUE (render ({ blockSize }, 88200 / blockSize));
        float level = 0.0f;

        for (int b = 0; b < 8; ++b)
        {
            const juce::AudioSourceChannelInfo info (&out, 0, blockSize);
            player.getNextAudioBlock (info);
            level = juce::jmax (level, out.getRMSLevel (0, 0, blockSize));
        }

        return level;
    }

    razuzidtest::TemporaryHome home;
    juce::ScopedJuceInitialiser_GUI gui;
    razuzidtest::CountingAllocator library; // the phase vocoder's memory
    juce::File file = home.directory().getChildFile ("long.wav");
    MainContentComponent player;
    juce::AudioBuffer<float> out { 2, 8192 };
};

TEST_P (DeviceBlocks, ChainSurvivesBlocksItWasNotPreparedFor)
{
    const Schedule s = GetParam();
    ASSERT_TRUE (player.loadFile (file));
    player.prepareToPlay (s.announced, 44100.0);
    razuzidtest::ControlHand hand (player, 7);

    // About two seconds of output: the file outlasts it even at ten times the speed.
    int perRound = 0;
    for (int n : s.blocks)
        perRound += n;
    EXPECT_TRUE (render (s.blocks, juce::jmax (5, 88200 / juce::jmax (1, perRound)), &hand));
    EXPECT_GT (levelAtNormalSpeed (s.announced), 0.05f) << "the sound stopped";

    player.releaseResources();
    EXPECT_EQ (library.liveBlocks(), 0);
}

INSTANTIATE_TEST_SUITE_P (Schedules, DeviceBlocks,
                          ::testing::Values (Schedule { "larger", 256, { 256, 1024, 4096, 257, 8192 } },
                                             Schedule { "tiny", 512, { 0, 1, 1, 0, 512, 1, 3, 0 } },
                                             Schedule { "mixed", 480, { 480, 0, 2000, 1, 479, 481 } }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST_F (DeviceBlocks, SecondPrepareWithoutReleaseReplacesThePhaseVocoder)
{
    ASSERT_TRUE (player.loadFile (file));
    player.prepareToPlay (512, 44100.0);
    EXPECT_TRUE (render ({ 512 }, 50));
    const long heldOnce = library.liveBlocks();
    EXPECT_GT (heldOnce, 0);

    // A device that restarts without stopping: prepared again, at another size and rate.
    player.prepareToPlay (128, 48000.0);
    EXPECT_TRUE (render ({ 128, 1, 0 }, 100));
    player.prepareToPlay (512, 44100.0);
    EXPECT_EQ (library.liveBlocks(), heldOnce) << "an earlier phase vocoder was kept";

    EXPECT_GT (levelAtNormalSpeed (512), 0.05f) << "the sound stopped";
    player.releaseResources();
    EXPECT_EQ (library.liveBlocks(), 0);
}

} // namespace
