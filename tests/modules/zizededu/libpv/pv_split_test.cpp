// Split frames: the phase vocoder's output with each frame's work spread over the blocks of
// a hop is the unsplit output delayed by exactly one synthesis hop, bit for bit, at any
// device block size and while the stretch moves; the input it asks for is the same block by
// block; execute allocates nothing; the setter refuses what it cannot do.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "orvel_test_support.h"
#include "pv_state.h"

namespace {

constexpr int kChannels = 2;
constexpr int kHop = 1024;

// A chord, noise and clicks: partials, transients and bins below the tolerance.
float music(long n, int c)
{
    const double t = n / 44100.0;
    double v = 0.3 * std::sin(6.283185307179586 * (220.0 + 3.0 * c) * t) +
               0.2 * std::sin(6.283185307179586 * 1320.0 * t * (1.0 + 0.01 * t));
    v += 0.05 * (((n * 1103515245L + 12345L) >> 8 & 0xffff) / 65536.0 - 0.5);
    if (n % 22050 == 0)
        v += 0.8;
    return static_cast<float>(v);
}

struct Stream {
    std::vector<float> out[kChannels];
    std::vector<int> requests;
};

// Streams `total` output samples through pv in blocks of blockAt(b) samples, the stretch
// set before each block by stretchAt(b), the input being what the phase vocoder asks for.
Stream run(orvel_pv_state_s* pv, long total, const std::function<int(int)>& blockAt,
           const std::function<double(int)>& stretchAt)
{
    Stream s;
    std::vector<float> in[kChannels];
    long consumed = 0, produced = 0;
    for (int b = 0; produced < total; ++b) {
        const int block = blockAt(b);
        const int inLen = orvel_pv_nextinlen_s(pv, block);
        const float* inPtr[kChannels];
        float* outPtr[kChannels];
        s.requests.push_back(inLen);
        for (int c = 0; c < kChannels; ++c) {
            in[c].resize(static_cast<std::size_t>(inLen));
            for (int i = 0; i < inLen; ++i)
                in[c][i] = music(consumed + i, c);
            s.out[c].resize(static_cast<std::size_t>(produced + block));
            inPtr[c] = in[c].data();
            outPtr[c] = s.out[c].data() + produced;
        }
        const int status = orvel_pv_execute_s(pv, inPtr, inLen, kChannels, block, outPtr, stretchAt(b));
        EXPECT_TRUE(status == ORVEL_OK || status == ORVEL_E_UNDERFLOW) << status;
        consumed += inLen;
        produced += block;
    }
    return s;
}

struct Pv {
    orvel_pv_state_s* p = nullptr;
    Pv(int bufLen, int split, int linked)
    {
        EXPECT_EQ(orvel_pv_init_s(kChannels, bufLen, 10.0, &p), ORVEL_OK);
        EXPECT_EQ(orvel_pv_setsplit_s(p, split), ORVEL_OK);
        EXPECT_EQ(orvel_pv_setlinked_s(p, linked), ORVEL_OK);
    }
    ~Pv() { orvel_pv_done_s(&p); }
};

TEST(SplitPhaseVocoder, IsTheUnsplitOutputOneHopLaterAtEveryBlockSize)
{
    std::mt19937 rng(3);
    std::vector<int> randomBlocks(4096);
    for (int& b : randomBlocks)
        b = std::uniform_int_distribution<int>(1, 700)(rng);
    struct Case {
        const char* name;
        int bufLen;
        std::function<int(int)> blockAt;
    };
    const Case cases[] = {
        {"block 1", 1, [](int) { return 1; }},
        {"block 64", 64, [](int) { return 64; }},
        {"block 100", 100, [](int) { return 100; }},
        {"block 512", 512, [](int) { return 512; }},
        {"block 1024", 1024, [](int) { return 1024; }},
        {"random blocks", 700, [&](int b) { return randomBlocks[b % randomBlocks.size()]; }},
    };
    // Slow ramps, jumps, stretch 1 (phases passed through) and a large drop of the hop.
    const auto stretchAtSample = [](long t) {
        const long k = t / 11025;
        return k % 5 == 2 ? 1.0 : k % 5 == 4 ? 0.35 : 1.1 + 0.9 * std::sin(t / 20000.0);
    };
    for (const Case& c : cases) {
        for (int linked : {0, 1}) {
            SCOPED_TRACE(std::string(c.name) + (linked ? ", linked" : ""));
            const long total = c.bufLen == 1 ? 20000 : 60000;
            // The stretch follows the output position, the same for both engines.
            long position = 0;
            std::vector<long> starts;
            const auto blockAt = [&](int b) {
                const int n = c.blockAt(b);
                if (static_cast<int>(starts.size()) <= b)
                    starts.push_back(position), position += n;
                return n;
            };
            const auto stretchAt = [&](int b) { return stretchAtSample(starts[b]); };
            Pv plain(c.bufLen, 0, linked), split(c.bufLen, 1, linked);
            ASSERT_EQ(orvel_pv_latency_s(split.p), orvel_pv_latency_s(plain.p) + kHop);
            const Stream a = run(plain.p, total, blockAt, stretchAt);
            position = 0;
            starts.clear();
            const Stream b = run(split.p, total + kHop, blockAt, stretchAt);

            for (std::size_t k = 0; k < a.requests.size(); ++k)
                ASSERT_EQ(a.requests[k], b.requests[k]) << "block " << k;
            for (int ch = 0; ch < kChannels; ++ch) {
                for (int t = 0; t < kHop; ++t)
                    ASSERT_EQ(b.out[ch][t], 0.0f) << "sample " << t;
                ASSERT_EQ(std::memcmp(b.out[ch].data() + kHop, a.out[ch].data(), total * sizeof(float)), 0)
                    << "channel " << ch;
            }
        }
    }
}

TEST(SplitPhaseVocoder, ExecuteAllocatesNothing)
{
    Pv split(64, 1, 0);
    razuzidtest::CountingAllocator memory;
    run(split.p, 44100, [](int) { return 64; }, [](int b) { return 0.8 + 0.001 * b; });
    EXPECT_EQ(memory.allocations(), 0);
}

TEST(SplitPhaseVocoder, IsChosenBeforeTheFirstBlockAndThenStays)
{
    Pv pv(64, 0, 0);
    EXPECT_EQ(orvel_pv_setsplit_s(pv.p, 0), ORVEL_OK);
    EXPECT_EQ(orvel_pv_setsplit_s(pv.p, 1), ORVEL_OK);
    EXPECT_EQ(orvel_pv_setsplit_s(pv.p, 1), ORVEL_OK);

    struct Case {
        std::function<int()> call;
        int code;
        const char* function;
        const char* message;
    };
    const Case cases[] = {
        {[] { return orvel_pv_setsplit_s(nullptr, 1); }, ORVEL_E_NULL_ARGUMENT, "orvel_pv_setsplit_s",
         "p is a null-pointer."},
        {[&] { return orvel_pv_setsplit_s(pv.p, 2); }, ORVEL_E_OUT_OF_RANGE,
         "orvel_rtdgtreal_processor_setsplit_s", "split must be 0 or 1 (passed 2)"},
        {[&] { return orvel_pv_setsplit_s(pv.p, 0); }, ORVEL_E_OUT_OF_RANGE,
         "orvel_rtdgtreal_processor_setsplit_s", "frames can be split only before the first block, and then stay split"},
    };
    for (const Case& c : cases) {
        razuzidtest::ErrorCapture errors;
        EXPECT_EQ(c.call(), c.code);
        EXPECT_EQ(errors.only().function, c.function);
        EXPECT_EQ(errors.only().message, c.message);
    }

    Pv started(64, 0, 0);
    run(started.p, 64, [](int) { return 64; }, [](int) { return 1.0; });
    razuzidtest::ErrorCapture errors;
    EXPECT_EQ(orvel_pv_setsplit_s(started.p, 1), ORVEL_E_OUT_OF_RANGE);
    EXPECT_EQ(started.p->split, 0);
}

}  // namespace
