// Streams audio through the phase vocoder as the player's audio thread does, with the
// block renderer marked non-blocking: under RealtimeSanitizer any allocation, lock or
// system call made while rendering a block, anywhere below it, ends the run.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

#include "zizededu.h"

namespace {

constexpr int channels = 2;
constexpr double maxSpeed = 10.0;

struct Block {
    const float* const* in;
    int inLen;
    int outLen;
    float* const* out;
    double stretch;
};

// One audio block as the scaling source renders it: the status is deliberately ignored,
// as shortfalls are part of normal streaming.
int renderBlock(orvel_pv_state_s* pv, const Block& b) [[clang::nonblocking]]
{
    return orvel_pv_execute_s(pv, b.in, b.inLen, channels, b.outLen, b.out, b.stretch);
}

// A seek's flush of the stream, between two blocks.
int restart(orvel_pv_state_s* pv) [[clang::nonblocking]]
{
    return orvel_pv_reset_s(pv);
}

int inputFor(const orvel_pv_state_s* pv, int outLen) [[clang::nonblocking]]
{
    return orvel_pv_nextinlen_s(pv, outLen);
}

struct Stream {
    int blockSize;
    unsigned seed;
    bool linked;  // the channels' phases rebuilt together
    bool keep = false;  // integrating at stretch 1 once left, which every third change returns to
};

class RealtimeStreaming : public ::testing::TestWithParam<Stream> {};

// Blocks of the announced size and of 0, 1 and twice the announced samples, at speeds
// from 0.1 to 10 that change every few blocks, with a signal that sweeps all bins, and a
// reset of the stream now and then.
TEST_P(RealtimeStreaming, PhaseVocoderRendersWithoutAllocatingLockingOrSystemCalls)
{
    const Stream s = GetParam();
    orvel_pv_state_s* pv = nullptr;
    ASSERT_EQ(orvel_pv_init_s(channels, s.blockSize, maxSpeed, &pv), ORVEL_OK);
    ASSERT_EQ(orvel_pv_setlinked_s(pv, s.linked ? 1 : 0), ORVEL_OK);
    ASSERT_EQ(orvel_pv_setkeepintegrating_s(pv, s.keep ? 1 : 0), ORVEL_OK);

    const int largestOut = 2 * s.blockSize;
    const int largestIn = static_cast<int>((largestOut + 1024) * maxSpeed);
    std::vector<float> inData(static_cast<std::size_t>(channels) * largestIn);
    std::vector<float> outData(static_cast<std::size_t>(channels) * largestOut);
    const float* in[channels] = {inData.data(), inData.data() + largestIn};
    float* out[channels] = {outData.data(), outData.data() + largestOut};

    std::mt19937 random(s.seed);
    std::uniform_real_distribution<double> logSpeed(std::log(0.1), std::log(10.0));
    double stretch = 1.0;
    double phase = 0.0;
    long long produced = 0;
    for (int block = 0; block < 600; ++block) {
        if (block % 7 == 0)
            stretch = s.keep && block % 21 == 0 ? 1.0 : 1.0 / std::exp(logSpeed(random));
        if (block % 97 == 96)
            ASSERT_EQ(restart(pv), ORVEL_OK);
        int outLen = s.blockSize;
        switch (random() % 10) {
        case 0: outLen = 0; break;
        case 1: outLen = 1; break;
        case 2: outLen = largestOut; break;
        default: break;
        }
        const int inLen = inputFor(pv, outLen);
        ASSERT_GE(inLen, 0);
        ASSERT_LE(inLen, largestIn);
        for (int i = 0; i < inLen; ++i) {
            phase += 0.001 * (1 + (produced + i) % 4000);
            inData[i] = static_cast<float>(0.5 * std::sin(phase));
            inData[largestIn + i] = static_cast<float>(0.25 * std::cos(phase));
        }
        produced += inLen;
        const int status = renderBlock(pv, {in, inLen, outLen, out, stretch});
        ASSERT_TRUE(status == ORVEL_OK || status == ORVEL_E_UNDERFLOW) << status;
        for (float v : outData)
            ASSERT_TRUE(std::isfinite(v));
    }
    EXPECT_EQ(orvel_pv_done_s(&pv), ORVEL_OK);
}

INSTANTIATE_TEST_SUITE_P(BlockSizes, RealtimeStreaming,
                         ::testing::Values(Stream{128, 1, false}, Stream{480, 2, false},
                                           Stream{512, 3, false}, Stream{512, 4, true},
                                           Stream{512, 5, true, true}),
                         [](const auto& info) {
                             return "block" + std::to_string(info.param.blockSize) +
                                    (info.param.linked ? "linked" : "") + (info.param.keep ? "keeping" : "");
                         });

void allocateInRealtimeContext() [[clang::nonblocking]]
{
    // The sanitizer must see this; a tree built without it would let the tests above pass
    // without proving anything.
    void* volatile p = std::malloc(16);
    std::free(p);
}

TEST(RealtimeSanitizer, IsActiveInThisBuild)
{
    EXPECT_DEATH(allocateInRealtimeContext(), "RealtimeSanitizer");
}

}  // namespace
