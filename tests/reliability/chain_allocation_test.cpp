// The audio thread allocates nothing: the player's real chain (file source, pre-resampler,
// scaling source, post-resampler, inside the main component) is prepared as a device
// prepares it and pulled block by block on a thread of its own, while the message thread
// moves speed and mode at random through the controls, seeks, sets and clears loops, and the
// files change.
// After the first block no allocation may happen on the rendering thread.
#include <gtest/gtest.h>

#include <cmath>
#include <cxxabi.h>
#include <chrono>
#include <thread>
#include <dlfcn.h>

#include "allocation_counter.h"
#include "app_test_support.h"
#include "player_support.h"

namespace
{

struct Device
{
    int blockSize;
    double sampleRate;
};

std::string describe (void* caller)
{
    Dl_info info {};

    if (caller == nullptr || dladdr (caller, &info) == 0 || info.dli_sname == nullptr)
        return "an unknown caller";

    int status = 0;
    char* name = abi::__cxa_demangle (info.dli_sname, nullptr, nullptr, &status);
    std::string result = status == 0 && name != nullptr ? name : info.dli_sname;
    std::free (name);
    return result;
}

class ChainAllocation : public ::testing::TestWithParam<Device>
{
protected:
    razuzidtest::TemporaryHome home;
    juce::ScopedJuceInitialiser_GUI gui;
};

TEST_P (ChainAllocation, RenderingThreadAllocatesNothingAfterTheFirstBlock)
{
    const Device device = GetParam();
    // Two files, one at the device's rate and one not, loaded in turn every second of
    // output: the files change mid-stream, and none reaches its end even at ten times
    // the speed, with loops set that play on and a busy message thread late with a
    // load by seconds of output (the end of a stream is the transport's own broadcast,
    // measured apart).
    const juce::File files[] = { home.directory().getChildFile ("a.wav"),
                                 home.directory().getChildFile ("b.flac") };
    ASSERT_TRUE (razuzidtest::writeTestFile (files[0], 44100.0, 60.0));
    ASSERT_TRUE (razuzidtest::writeTestFile (files[1], 48000.0, 60.0));

    MainContentComponent player;
    player.shutdownAudio(); // this test is the device
    ASSERT_TRUE (player.loadFile (files[0]));
    player.prepareToPlay (device.blockSize, device.sampleRate);

    razuzidtest::BlockPuller puller (player, device.blockSize);
    puller.blockLength = [&] (long long) { return device.blockSize; };
    puller.afterFirstBlock = [] {
        razuzidtest::resetTracked();
        razuzidtest::trackThisThread (true);
    };
    // At eight times the device's pace, so that the message thread's side of a jump
    // (the wait for the read-ahead, a loop's buffer switch) keeps up with the blocks:
    // a chain held silent through a jump costs nothing to pull.
    puller.inspect = [&] (const juce::AudioBuffer<float>&, int n) {
        std::this_thread::sleep_for (std::chrono::microseconds ((long long) (n * 1.0e6 / device.sampleRate / 8)));
    };

    const long long blocksPerSecond = (long long) (device.sampleRate / device.blockSize);
    const long long blocks = 30 * blocksPerSecond;
    razuzidtest::ControlHand hand (player, (unsigned) device.blockSize);
    long long nextChange = blocksPerSecond, nextJump = blocksPerSecond / 4;
    int changes = 0, jumps = 0;
    puller.start (blocks);

    while (! puller.finished())
    {
        hand.move();

        // Between the loads: seeks, loops set (entered at once or later) and cleared.
        if (puller.blocksDone() >= nextJump)
        {
            auto& chain = player.getChain();
            const double at = std::fmod (jumps * 1.7, 15.0);

            switch (jumps++ % 3)
            {
                case 0: chain.seek (at); break;
                case 1: chain.setLoop (at, at + 0.3, true); break;
                default: chain.setLoop (at, at + 0.3, false); break;
            }

            nextJump += blocksPerSecond / 4;
        }

        if (puller.blocksDone() >= nextChange)
        {
            ++changes;
            EXPECT_TRUE (player.loadFile (files[changes % 2]));
            nextChange += blocksPerSecond;
        }

        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
    }

    puller.join();
    const long allocations = razuzidtest::trackedAllocations();
    player.releaseResources();

    EXPECT_EQ (allocations, 0) << "the first of them: " << razuzidtest::firstTrackedSize()
                               << " bytes from " << describe (razuzidtest::firstTrackedCaller());
    EXPECT_FALSE (puller.sawNonFinite());
    EXPECT_GE (jumps, 20) << "too few seeks and loop changes reached the chain";
    EXPECT_DOUBLE_EQ (hand.smallestFactor(), 0.1);
    EXPECT_DOUBLE_EQ (hand.largestFactor(), 10.0);
    std::cout << "allocations on the rendering thread after the first block: " << allocations
              << " (" << blocks << " blocks of " << device.blockSize << " at " << device.sampleRate
              << " Hz, " << changes << " file changes, " << jumps << " seeks and loop changes, " << hand.movesMade() << " control moves)\n";
}

// At the end of a file the transport stops itself and broadcasts the change from the
// audio thread: JUCE's message queue then takes a lock, writes to its pipe and, when it
// was empty, allocates room for the message. This is the transport's design, not the
// player's; the test pins down that it is the only allocation left on the path.
TEST_F (ChainAllocation, EndOfTheStreamPostsTheTransportsChangeMessageAndNothingElse)
{
    const auto file = home.directory().getChildFile ("short.wav");
    ASSERT_TRUE (razuzidtest::writeTestFile (file, 44100.0, 0.5));

    MainContentComponent player;
    player.shutdownAudio();
    ASSERT_TRUE (player.loadFile (file));
    player.prepareToPlay (512, 44100.0);

    razuzidtest::BlockPuller puller (player, 512);
    puller.blockLength = [] (long long) { return 512; };
    puller.afterFirstBlock = [] {
        razuzidtest::resetTracked();
        razuzidtest::trackThisThread (true);
    };
    puller.start (4 * 44100 / 512);
    ASSERT_TRUE (razuzidtest::runMessagesUntil ([&] { return puller.finished(); }));
    puller.join();
    player.releaseResources();

    EXPECT_LE (razuzidtest::trackedAllocations(), 1);

    if (razuzidtest::trackedAllocations() == 1)
    {
        EXPECT_NE (describe (razuzidtest::firstTrackedCaller()).find ("juce::MessageManager::MessageBase"),
                   std::string::npos)
            << describe (razuzidtest::firstTrackedCaller());
    }
}

INSTANTIATE_TEST_SUITE_P (Devices, ChainAllocation,
                          ::testing::Values (Device { 128, 44100.0 }, Device { 480, 44100.0 },
                                             Device { 512, 44100.0 }, Device { 128, 48000.0 },
                                             Device { 480, 48000.0 }, Device { 512, 48000.0 }),
                          [] (const auto& info) {
                              return "block" + std::to_string (info.param.blockSize) + "_at"
                                     + std::to_string ((int) info.param.sampleRate);
                          });

} // namespace
