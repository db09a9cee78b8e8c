// The phase vocoder: hop rounding, the input requests that keep input and output in step,
// the signal path at stretch 1 and 2, long runs at changing stretches, argument checks and
// allocation.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <vector>

#include "orvel_test_support.h"
#include "pv_state.h"
#include "rtpghi_state.h"

namespace {

constexpr double kTwoPi = 6.283185307179586476925286766559;
constexpr double kRate = 44100.0;
const float kUnwritten = -1e30f;  // marks output the phase vocoder did not write

struct Pv {
    orvel_pv_state_s* p = nullptr;
    explicit Pv(int numChans = 2, int bufLen = 512, double maxSpeed = 10.0)
    {
        EXPECT_EQ(orvel_pv_init_s(numChans, bufLen, maxSpeed, &p), ORVEL_OK);
    }
    ~Pv()
    {
        if (p != nullptr)
            orvel_pv_done_s(&p);
    }
};

// Drives a phase vocoder block by block the way its caller does: ask for the input length,
// supply exactly that much of a signal, collect the output.
class Stream {
public:
    using Signal = std::function<float(long sample, int channel)>;

    Stream(orvel_pv_state_s* pv, int channels, Signal signal)
        : output(channels), pv_(pv), channels_(channels), signal_(std::move(signal)), in_(channels)
    {
    }

    // Returns the status of the execute call. Without input it only reads what is ready.
    int block(int outLen, double stretch, bool withInput = true)
    {
        const int inLen = withInput ? orvel_pv_nextinlen_s(pv_, outLen) : 0;
        EXPECT_GE(inLen, 0);
        std::vector<const float*> inPtr(channels_);
        std::vector<float*> outPtr(channels_);
        for (int c = 0; c < channels_; ++c) {
            in_[c].resize(inLen);
            for (int i = 0; i < inLen; ++i)
                in_[c][i] = signal_(consumed + i, c);
            inPtr[c] = in_[c].data();
            const size_t start = output[c].size();
            output[c].resize(start + outLen, kUnwritten);
            outPtr[c] = output[c].data() + start;
        }
        consumed += inLen;
        const int status =
            orvel_pv_execute_s(pv_, inPtr.data(), inLen, channels_, outLen, outPtr.data(), stretch);
        // A short block leaves the end of its buffers as they were; that end is silence.
        for (int c = 0; c < channels_; ++c) {
            for (int i = 0; i < outLen; ++i) {
                if (outPtr[c][i] == kUnwritten)
                    outPtr[c][i] = 0.0f;
                else if (c == 0)
                    ++delivered;
            }
        }
        return status;
    }

    std::vector<std::vector<float>> output;  // everything delivered, per channel
    long consumed = 0;                       // input samples supplied so far
    long delivered = 0;                      // output samples written by the phase vocoder

private:
    orvel_pv_state_s* pv_;
    int channels_;
    Signal signal_;
    std::vector<std::vector<float>> in_;
};

// Least-squares fit of a sinusoid of known frequency (cycles per sample) to x[from, to):
// the ratio of fitted to residual energy in dB.
double toneSnrDb(const std::vector<float>& x, long from, long to, double f)
{
    double cc = 0, ss = 0, cs = 0, xc = 0, xs = 0, xx = 0;
    for (long n = from; n < to; ++n) {
        const double c = std::cos(kTwoPi * f * n), s = std::sin(kTwoPi * f * n);
        cc += c * c;
        ss += s * s;
        cs += c * s;
        xc += x[n] * c;
        xs += x[n] * s;
        xx += double(x[n]) * x[n];
    }
    const double det = cc * ss - cs * cs;
    const double a = (xc * ss - xs * cs) / det, b = (xs * cc - xc * cs) / det;
    const double fitted = a * xc + b * xs;
    return 10.0 * std::log10(fitted / std::max(xx - fitted, 1e-30));
}

TEST(PhaseVocoder, RoundsTheStretchToAnAnalysisHop)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double requested;
        int hop;
        double stretch;
    };
    const Case cases[] = {
        {1.0, 1024, 1.0},
        {0.1, 10240, 0.1},
        {10.0, 102, 10.03921568627451},
        {1.5, 683, 1.499267935578331},
        {0.5, 2048, 0.5},
        {1.0004, 1024, 1.0},  // rounds to the current hop: nothing changes
        {1.0005, 1023, 1.0009775171065494},
        {2048.0, 1, 1024.0},
        {1e6, 1, 1024.0},     // above 2048 the hop would round to 0
        {1e-300, INT_MAX, 1024.0 / INT_MAX},
        {0.0, 1024, 1.0},     // no hop answers these: the stretch stays
        {-2.0, 1024, 1.0},
        {nan, 1024, 1.0},
        {inf, 1024, 1.0},
    };
    for (const Case& c : cases) {
        Pv pv;
        EXPECT_EQ(orvel_pv_setstretch_s(pv.p, c.requested), ORVEL_OK);
        EXPECT_EQ(pv.p->anaHop, c.hop) << "stretch " << c.requested;
        EXPECT_DOUBLE_EQ(pv.p->stretch, c.stretch) << "stretch " << c.requested;
        EXPECT_EQ(pv.p->synHop, 1024);
    }
}

// The first block is asked for at stretch 1 and so leaves the analysis FIFO 441 samples
// short; the second asks for them as well, and every later block for twice its length.
TEST(PhaseVocoder, AsksForTwiceTheOutputAtStretchOneHalf)
{
    Pv pv;
    Stream stream(pv.p, 2, [](long, int) { return 0.0f; });
    EXPECT_EQ(orvel_pv_nextinlen_s(pv.p, 441), 441);
    for (int block = 0; block < 40; ++block) {
        EXPECT_EQ(orvel_pv_nextinlen_s(pv.p, 441), block == 0 ? 441 : block == 1 ? 1323 : 882);
        stream.block(441, 0.5);
        EXPECT_EQ(pv.p->out_in_offset, 0.0);
    }
    EXPECT_EQ(orvel_rtpghi_getstretch_s(pv.p->pghi), 0.5);
}

TEST(PhaseVocoder, AlternatesRequestsAtStretchOneAndAHalfAndSurvivesEmptyBlocks)
{
    Pv pv;
    Stream stream(pv.p, 2, [](long, int) { return 0.0f; });
    while (orvel_rtpghi_getstretch_s(pv.p->pghi) == 1.0) {
        EXPECT_EQ(orvel_pv_nextinlen_s(pv.p, 512), 512);
        stream.block(512, 1.5);
        ASSERT_EQ(pv.p->out_in_offset, 0.0);
    }
    EXPECT_DOUBLE_EQ(orvel_rtpghi_getstretch_s(pv.p->pghi), 1.499267935578331);
    for (int pair = 0; pair < 5; ++pair) {
        EXPECT_EQ(orvel_pv_nextinlen_s(pv.p, 512), 342);
        stream.block(512, 1.5);
        EXPECT_NEAR(pv.p->out_in_offset, -0.5, 1e-9);

        // A block of nothing asks for nothing, not for -1 samples.
        EXPECT_EQ(orvel_pv_nextinlen_s(pv.p, 0), 0);
        EXPECT_EQ(stream.block(0, 1.5), ORVEL_OK);
        EXPECT_NEAR(pv.p->out_in_offset, -0.5, 1e-9);

        EXPECT_EQ(orvel_pv_nextinlen_s(pv.p, 512), 341);
        stream.block(512, 1.5);
        EXPECT_NEAR(pv.p->out_in_offset, 0.0, 1e-9);
    }
}

// Starting at stretch 0.1 (analysis hop 10240): the first block, asked for at the starting
// hop of 1024, gets no output, and from the next on the request is the largest one may be
// (orvel_pv_maxinlen_s, 5122), which completes the first hop with the third block and then
// keeps every block complete while the input held catches up with what the hop needs. The
// request used to stay at the block length until that first hop was in, 11 blocks of
// silence, and to leave the input held short for good (every block came out short once
// another block length came).
TEST(PhaseVocoder, StartingTenTimesFasterWaitsForTheFirstHopAskingTheLargestRequest)
{
    Pv pv;
    Stream stream(pv.p, 2, [](long n, int) { return static_cast<float>(std::sin(0.01 * n)); });
    const int largest = orvel_pv_maxinlen_s(pv.p);
    ASSERT_EQ(largest, 5122);
    EXPECT_EQ(orvel_pv_nextinlen_s(pv.p, 512), 512);
    EXPECT_EQ(stream.block(512, 0.1), ORVEL_E_UNDERFLOW);
    // 4096 pre-filled, 512 and 5122 supplied: 518 short of the first hop.
    EXPECT_EQ(orvel_pv_nextinlen_s(pv.p, 512), largest);
    EXPECT_EQ(stream.block(512, 0.1), ORVEL_E_UNDERFLOW);
    EXPECT_EQ(stream.delivered, 0);
    EXPECT_EQ(orvel_pv_nextinlen_s(pv.p, 512), largest);
    EXPECT_EQ(stream.block(512, 0.1), ORVEL_OK);
    EXPECT_EQ(orvel_rtpghi_getstretch_s(pv.p->pghi), 0.1);
    for (int block = 0; block < 20; ++block) {
        EXPECT_EQ(orvel_pv_nextinlen_s(pv.p, 512), largest) << "block " << block;
        EXPECT_EQ(stream.block(512, 0.1), ORVEL_OK) << "block " << block;
        EXPECT_EQ(pv.p->out_in_offset, 0.0);
    }
    // Three blocks asked for at stretch 1 and twenty at 0.1; the rest is held.
    EXPECT_EQ(stream.consumed, 3 * 512 + 20L * 5120 + pv.p->marginIn);
}

// A chord with a little noise and a few clicks, different in each channel.
float realSounding(long n, int channel)
{
    static const double partials[] = {220.0, 277.18, 329.63, 440.0, 1318.5};
    double v = 0.0;
    for (int k = 0; k < 5; ++k)
        v += 0.15 / (k + 1) * std::sin(kTwoPi * partials[k] * (1 + 0.01 * channel) * n / kRate + k);
    std::uint32_t h = static_cast<std::uint32_t>(n * 2654435761u + channel * 40503u);
    h ^= h >> 15;
    h *= 2246822519u;
    h ^= h >> 13;
    v += 0.02 * (static_cast<double>(h & 0xffff) / 32768.0 - 1.0);
    if (n % 20011 < 64)
        v += 0.5 * std::exp(-(n % 20011) / 8.0);
    return static_cast<float>(v);
}

TEST(PhaseVocoder, AtStretchOneOutputIsTheInputDelayedBy5120Samples)
{
    std::mt19937 rng(9);
    std::uniform_int_distribution<int> length(1, 512);
    Pv pv;
    Stream stream(pv.p, 2, realSounding);
    while (stream.output[0].size() < 8 * 44100) {
        const int n = length(rng);
        EXPECT_EQ(orvel_pv_nextinlen_s(pv.p, n), n);
        ASSERT_EQ(stream.block(n, 1.0), ORVEL_OK);
    }
    EXPECT_EQ(pv.p->out_in_offset, 0.0);
    for (int c = 0; c < 2; ++c) {
        const std::vector<float>& y = stream.output[c];
        double worst = 0.0;
        for (long n = 0; n < static_cast<long>(y.size()); ++n) {
            const float expected = n < 5120 ? 0.0f : realSounding(n - 5120, c);
            worst = std::max(worst, double(std::abs(y[n] - expected)));
        }
        EXPECT_LT(worst, 1e-5) << "channel " << c;
    }
}

TEST(PhaseVocoder, SteadyToneStretchedByTwoKeepsItsFrequencyAndLastsTwiceAsLong)
{
    const double hz = 100.5 * kRate / 8192;  // halfway between two bin centres
    const long toneLength = 3 * 44100;
    Pv pv(1);
    Stream stream(pv.p, 1, [&](long n, int) {
        return n < toneLength ? static_cast<float>(0.5 * std::sin(kTwoPi * hz * n / kRate)) : 0.0f;
    });
    while (stream.output[0].size() < 2 * toneLength + 20000)
        stream.block(512, 2.0);
    const std::vector<float>& y = stream.output[0];

    long first = -1, last = -1;
    for (long n = 0; n < static_cast<long>(y.size()); ++n) {
        if (std::abs(y[n]) > 0.25) {
            if (first < 0)
                first = n;
            last = n;
        }
    }
    ASSERT_GE(first, 0);
    EXPECT_NEAR(static_cast<double>(last - first), 2.0 * toneLength, 4096.0);

    // The steady part: a window length inside both ends.
    const long from = first + 8192, to = last - 8192;
    double firstCrossing = -1, lastCrossing = -1;
    long crossings = 0;
    for (long n = from; n + 1 < to; ++n) {
        if (y[n] < 0.0f && y[n + 1] >= 0.0f) {
            const double t = n + y[n] / double(y[n] - y[n + 1]);
            if (firstCrossing < 0)
                firstCrossing = t;
            lastCrossing = t;
            ++crossings;
        }
    }
    ASSERT_GT(crossings, 100);
    const double measured = (crossings - 1) / (lastCrossing - firstCrossing) * kRate;
    EXPECT_NEAR(measured, hz, 0.1);

    double quietest = 1e9, loudest = 0.0;
    for (long start = from; start + 1024 <= to; start += 1024) {
        double energy = 0.0;
        for (long n = start; n < start + 1024; ++n)
            energy += double(y[n]) * y[n];
        const double rms = std::sqrt(energy / 1024);
        quietest = std::min(quietest, rms);
        loudest = std::max(loudest, rms);
    }
    EXPECT_GT(quietest, 0.95 * loudest);
}

// A 0.5 sine at 441 Hz through a stretch that ramps by 0.005 every 1764 output samples between
// 1 and 0.1, either way, or stays put, in blocks of 512, of random lengths from 32 to 512, or
// as a resampler hands them over at the edge of its ring (515, then 32 and 480): once the
// output has begun no block comes out short, the largest step from one sample to the next is
// that of the sine within 0.4 dB (0.0314 at stretch 1, the sine's own; 0.0321 to 0.0324 at
// steady stretches from 0.9 to 0.1, up to 0.0326 in the ramps; a gap gives 0.42), and the
// level per 10 ms stays within 0.6 dB of the sine's (0.15 to 0.5 dB at steady stretches, 0.35
// in the ramps; 0.8 to 0.9 in the ramps while a frame's phase step after every change was
// taken for the new hop), all measured from two windows past the onset.
// The request used to follow a change of stretch a frame late and to leave the input held
// short at the start, and above speed 4 a longer hop counted the input held for less output,
// so that a speed-up drained the output held: a ramp up to speed 10 gave 2 short blocks in
// blocks of 512 and 35 in random blocks, a steady speed 2 split as above one every 8192
// samples, each a whole block of silence.
TEST(PhaseVocoder, RampsAndSteadySpeedsGiveNoShortBlockInAnyBlockLengths)
{
    enum class Blocks { Fixed, Random, RingEdge };
    struct Case {
        const char* name;
        double from, to;  // stretch at the start and at the end of the ramp
        Blocks blocks;
    };
    const Case cases[] = {
        {"faster, blocks of 512", 1.0, 0.1, Blocks::Fixed},
        {"faster, random blocks", 1.0, 0.1, Blocks::Random},
        {"slower, blocks of 512", 0.1, 1.0, Blocks::Fixed},
        {"slower, random blocks", 0.1, 1.0, Blocks::Random},
        {"steady 0.1, random blocks", 0.1, 0.1, Blocks::Random},
        {"steady 0.1, blocks of 512", 0.1, 0.1, Blocks::Fixed},
        {"steady 0.3, random blocks", 0.3, 0.3, Blocks::Random},
        {"steady 0.3, blocks of 512", 0.3, 0.3, Blocks::Fixed},
        {"steady 2, random blocks", 2.0, 2.0, Blocks::Random},
        {"steady 0.5, ring edge", 0.5, 0.5, Blocks::RingEdge},
        {"faster, ring edge", 1.0, 0.1, Blocks::RingEdge},
    };
    const double hz = 441.0;
    for (const Case& c : cases) {
        std::mt19937 rng(21);
        std::uniform_int_distribution<int> random(32, 512);
        const int ringEdge[] = {515, 32, 480};
        Pv pv(1, c.blocks == Blocks::RingEdge ? 515 : 512, 10.0);
        Stream stream(pv.p, 1, [&](long n, int) {
            return static_cast<float>(0.5 * std::sin(kTwoPi * hz * n / kRate));
        });
        const long steps = static_cast<long>(std::lround(std::abs(c.to - c.from) / 0.005));
        const long total = (steps + 20) * 1764;
        const double direction = c.to < c.from ? -1.0 : 1.0;
        int shortBlocks = 0, block = 0;
        while (static_cast<long>(stream.output[0].size()) < total) {
            const long at = static_cast<long>(stream.output[0].size());
            const double stretch = direction * (c.to - c.from) <= 0.0
                                       ? c.from
                                       : c.from + direction * 0.005 * std::min(at / 1764, steps);
            const int n = c.blocks == Blocks::Fixed    ? 512
                          : c.blocks == Blocks::Random ? random(rng)
                                                       : ringEdge[block % 3];
            ++block;
            const bool begun = stream.delivered > 0;
            const int status = stream.block(n, stretch);
            ASSERT_NE(status, ORVEL_E_OVERFLOW) << c.name;
            if (begun && status == ORVEL_E_UNDERFLOW)
                ++shortBlocks;
        }
        const std::vector<float>& y = stream.output[0];
        // From two windows past the onset, whose own transient is not what is measured.
        double largest = 0.0;
        for (size_t n = 16384; n < y.size(); ++n)
            largest = std::max(largest, double(std::abs(y[n] - y[n - 1])));
        // The level per 10 ms against the sine's own (a power of 0.125), while the stretch is
        // off 1: a ramp that ends there passes through from then on, with the jump of its
        // phases that keeping integrating avoids.
        const size_t levelEnd = c.to == 1.0 ? static_cast<size_t>(steps * 1764) : y.size();
        double worstLevel = 0.0;
        for (size_t n = 16384; n + 441 <= levelEnd; n += 441) {
            double energy = 0.0;
            for (size_t i = n; i < n + 441; ++i)
                energy += double(y[i]) * y[i];
            worstLevel = std::max(worstLevel, std::abs(10.0 * std::log10(energy / 441 / 0.125)));
        }
        EXPECT_EQ(shortBlocks, 0) << c.name;
        EXPECT_LE(largest, 0.033) << c.name;
        EXPECT_LE(worstLevel, 0.6) << c.name;
    }
}

struct FrameCounter {
    orvel_pv_state_s* pv;
    int frames = 0;
    static int call(void* self, const orvel_complex_s* in, int M2, int W, orvel_complex_s* out)
    {
        FrameCounter* counter = static_cast<FrameCounter*>(self);
        ++counter->frames;
        return orvel_pv_callback(counter->pv, in, M2, W, out);
    }
};

// A long run of blocks of random lengths, with the stretch jumping anywhere in [0.1, 10]
// every few blocks: the input stays in step with the output, nothing overflows, every
// sample is finite, and nothing is allocated once the phase vocoder exists.
TEST(PhaseVocoder, LongRunAtChangingStretchesStaysInStepWithoutAllocating)
{
    std::mt19937 rng(12);
    std::uniform_int_distribution<int> length(0, 512);
    std::uniform_real_distribution<double> logStretch(std::log(0.1), std::log(10.0));
    razuzidtest::CountingAllocator memory;
    Pv pv;
    FrameCounter counter{pv.p};
    ASSERT_EQ(orvel_rtdgtreal_processor_setcallback_s(pv.p->processor, FrameCounter::call, &counter),
              ORVEL_OK);
    const long afterInit = memory.allocations();
    Stream stream(pv.p, 2, realSounding);

    double owed = 0.0;
    double stretch = 1.0;
    for (int block = 0; block < 3000; ++block) {
        if (block % 7 == 0)
            stretch = std::exp(logStretch(rng));
        const int n = length(rng);
        // At the stretch of the block the last frame was read in (the PGHI is handed the
        // stretch of the hop before that frame, which lags a change by one frame).
        owed += n / orvel_rtdgtreal_processor_framevalue_s(pv.p->processor);
        const int status = stream.block(n, stretch);
        ASSERT_NE(status, ORVEL_E_OVERFLOW) << "block " << block;
        ASSERT_TRUE(status == ORVEL_OK || status == ORVEL_E_UNDERFLOW) << status;
        ASSERT_LE(std::abs(pv.p->out_in_offset), 0.5 + 1e-9) << "block " << block;
        ASSERT_LE(std::abs(stream.consumed - owed - pv.p->marginIn), 0.5 + 1e-6) << "block " << block;
    }

    // Every frame processed reaches the output, a synthesis hop each: once the input stops,
    // reading on delivers exactly that, even after sudden changes from fast to slow, where
    // the input already buffered makes more output than the synthesis FIFO holds at once.
    for (;;) {
        const int framesBefore = counter.frames;
        const long deliveredBefore = stream.delivered;
        const int status = stream.block(4096, stretch, false);
        ASSERT_TRUE(status == ORVEL_OK || status == ORVEL_E_UNDERFLOW) << status;
        if (status == ORVEL_E_UNDERFLOW && counter.frames == framesBefore &&
            stream.delivered == deliveredBefore)
            break;
    }
    EXPECT_EQ(stream.delivered, 1024L * counter.frames);
    EXPECT_EQ(memory.allocations(), afterInit);
    for (const auto& channel : stream.output)
        for (float v : channel)
            ASSERT_TRUE(std::isfinite(v));
}

TEST(PhaseVocoder, SilenceGivesSilenceAndAFrameOfRandomPhasesPerChannel)
{
    Pv pv;
    FrameCounter counter{pv.p};
    ASSERT_EQ(orvel_rtdgtreal_processor_setcallback_s(pv.p->processor, FrameCounter::call, &counter),
              ORVEL_OK);
    Stream stream(pv.p, 2, [](long, int) { return 0.0f; });
    const int perFrame = 2 * 4097;
    const int tableLen = pv.p->pghi->update->randPhaseLen;
    for (int block = 0; block < 60; ++block) {
        stream.block(512, 1.5);
        EXPECT_EQ(pv.p->pghi->update->randPhaseId,
                  static_cast<int>((long(counter.frames) * perFrame) % tableLen));
    }
    EXPECT_GT(counter.frames, 20);
    for (const auto& channel : stream.output)
        for (float v : channel)
            ASSERT_EQ(v, 0.0f);
}

// Synthesis phases left to grow would lose their fractional part in single precision
// after a minute or two of a high tone; the tone must stay as clean as it started.
TEST(PhaseVocoder, LongHighToneStaysCleanToTheEnd)
{
#if defined(__SANITIZE_ADDRESS__)
    const double minutes = 1.0;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    const double minutes = 1.0;
#else
    const double minutes = 3.0;
#endif
#else
    const double minutes = 3.0;
#endif
    const double f = 10000.0 / kRate;
    Pv pv(1, 4096);
    Stream stream(pv.p, 1, [&](long n, int) { return static_cast<float>(0.5 * std::cos(kTwoPi * f * n)); });
    const long total = static_cast<long>(minutes * 60 * kRate);
    stream.output[0].reserve(total + 4096);
    while (static_cast<long>(stream.output[0].size()) < total)
        stream.block(4096, 1.5);
    const std::vector<float>& y = stream.output[0];
    const double start = toneSnrDb(y, 44100, 44100 + 16384, f);
    const double end = toneSnrDb(y, total - 16384, total, f);
    EXPECT_GT(start, 20.0);
    EXPECT_GT(end, start - 3.0) << "start " << start << " dB, end " << end << " dB";
}

TEST(PhaseVocoder, FailedAllocationAtAnyStepOfInitLeavesNothingBehind)
{
    razuzidtest::CountingAllocator memory;
    razuzidtest::ErrorCapture errors;
    long needed = 0;
    {
        Pv pv;
        needed = memory.allocations();
    }
    ASSERT_EQ(memory.liveBlocks(), 0);
    for (long failing = 1; failing <= needed; ++failing) {
        memory.failAllocation(failing);
        orvel_pv_state_s* p = nullptr;
        // The real FFT reports a refused engine allocation as a failed plan.
        const int status = orvel_pv_init_s(2, 512, 10.0, &p);
        EXPECT_TRUE(status == ORVEL_E_OUT_OF_MEMORY || status == ORVEL_E_PLAN_FAILED)
            << "allocation " << failing << ": " << status;
        EXPECT_EQ(p, nullptr);
        EXPECT_EQ(memory.liveBlocks(), 0) << "allocation " << failing;
    }
    EXPECT_FALSE(errors.reports().empty());
    for (const auto& r : errors.reports())
        EXPECT_EQ(r.function.rfind("orvel_", 0), 0u) << r.function << ": " << r.message;

    // Done frees everything and clears the caller's pointer, so that it cannot be freed twice.
    memory.failAllocation(0);
    orvel_pv_state_s* p = nullptr;
    ASSERT_EQ(orvel_pv_init_s(2, 512, 10.0, &p), ORVEL_OK);
    EXPECT_EQ(orvel_pv_done_s(&p), ORVEL_OK);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(memory.liveBlocks(), 0);
}

// Input sample 0 comes out where orvel_pv_latency_s says, at the stretch the stream runs at:
// a short burst at input sample 20000 is centred, in energy, at 20000 S + latency.
TEST(PhaseVocoder, LatencyPlacesTheInputInTheOutputAtEveryStretch)
{
    constexpr long kBurst = 20000;
    auto burst = [](long n, int) {
        const long k = n - kBurst;
        if (k < -200 || k > 200)
            return 0.0f;
        return static_cast<float>((0.5 + 0.5 * std::cos(kTwoPi * k / 400.0)) * std::sin(0.3 * k));
    };
    struct Case {
        double stretch;
        int latency;
    };
    for (const Case c : {Case{0.5, 4096}, Case{1.0, 5120}, Case{1.25, 5633}, Case{2.0, 7168},
                         Case{4.0, 11264}}) {
        Pv pv(1);
        ASSERT_EQ(orvel_pv_setstretch_s(pv.p, c.stretch), ORVEL_OK);
        EXPECT_EQ(orvel_pv_latency_s(pv.p), c.latency) << "stretch " << c.stretch;
        Stream stream(pv.p, 1, burst);
        const double applied = pv.p->stretch;
        while (stream.output[0].size() < kBurst * applied + c.latency + 8192)
            stream.block(512, c.stretch);
        double energy = 0.0, moment = 0.0;
        for (size_t n = 0; n < stream.output[0].size(); ++n) {
            const double e = double(stream.output[0][n]) * stream.output[0][n];
            energy += e;
            moment += e * static_cast<double>(n);
        }
        EXPECT_NEAR(moment / energy, kBurst * applied + c.latency, 3.0) << "stretch " << c.stretch;
    }
}

// No block of at most bufLen samples asks for more than orvel_pv_maxinlen_s while every
// stretch stays at or above 1 / maxSpeed, and the figure is at most two samples above what
// the top speed really asks for; the synthesis hop is the output of one frame.
TEST(PhaseVocoder, QueriesGiveTheLargestRequestAndTheSynthesisHop)
{
    struct Case {
        int bufLen;
        double maxSpeed;
        int largest;
    };
    std::mt19937 rng(4);
    for (const Case c : {Case{512, 10.0, 5122}, Case{512, 2.7, 1384}, Case{480, 1.0, 482},
                         Case{512, 0.5, 514}, Case{64, 7.3, 469}}) {
        Pv pv(2, c.bufLen, c.maxSpeed);
        EXPECT_EQ(orvel_pv_synhop_s(pv.p), 1024);
        ASSERT_EQ(orvel_pv_maxinlen_s(pv.p), c.largest) << "bufLen " << c.bufLen << ", maxSpeed " << c.maxSpeed;
        std::uniform_int_distribution<int> length(1, c.bufLen);
        std::uniform_real_distribution<double> speed(std::min(1.0, c.maxSpeed), c.maxSpeed);
        Stream stream(pv.p, 2, realSounding);
        int most = 0;
        for (int block = 0; block < 250; ++block) {
            // The first block at the starting stretch 1 and the last 100 at the top speed, in
            // blocks of bufLen.
            const bool top = block >= 150;
            const int n = top || block == 0 ? c.bufLen : length(rng);
            most = std::max(most, orvel_pv_nextinlen_s(pv.p, n));
            stream.block(n, top ? 1.0 / c.maxSpeed : 1.0 / speed(rng));
        }
        EXPECT_LE(most, c.largest) << "bufLen " << c.bufLen << ", maxSpeed " << c.maxSpeed;
        EXPECT_GE(most, c.largest - 2) << "bufLen " << c.bufLen << ", maxSpeed " << c.maxSpeed;
    }
}

// A phase vocoder made for speeds below 1 still starts at stretch 1, whose first blocks ask
// for speed 1: it takes all of that input as well as the slower blocks after it.
TEST(PhaseVocoder, MadeForSlowSpeedsTakesAllTheInputOfItsStart)
{
    for (const double maxSpeed : {0.1, 0.5}) {
        Pv pv(2, 512, maxSpeed);
        Stream stream(pv.p, 2, realSounding);
        for (int block = 0; block < 60; ++block) {
            const int status = stream.block(512, 1.0 / maxSpeed);
            ASSERT_TRUE(status == ORVEL_OK || status == ORVEL_E_UNDERFLOW)
                << "maxSpeed " << maxSpeed << ", block " << block << ": " << status;
            ASSERT_LE(std::abs(pv.p->out_in_offset), 0.5) << "maxSpeed " << maxSpeed;
        }
    }
}

// A stream run at other stretches (a speed-up and a slow-down, linked or split or neither),
// then reset, gives a new stream's requests and output bit for bit, without allocating.
TEST(PhaseVocoder, ResetStartsTheStreamAgainAsANewOne)
{
    struct Case {
        bool linked, split;
        double before, after;  // the stretches before the reset and after it
    };
    const Case cases[] = {{false, false, 0.5, 1.0}, {true, false, 2.0, 0.3},
                          {false, true, 0.1, 2.0}, {true, true, 1.25, 1.0}};
    const auto later = [](long n, int c) { return realSounding(n + 30000, c); };

    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "linked " << k.linked << ", split " << k.split << ", "
                                        << k.before << " then " << k.after);
        Pv used, fresh;
        for (Pv* pv : {&used, &fresh}) {
            ASSERT_EQ(orvel_pv_setlinked_s(pv->p, k.linked), ORVEL_OK);
            ASSERT_EQ(orvel_pv_setsplit_s(pv->p, k.split), ORVEL_OK);
        }
        Stream first(used.p, 2, realSounding);
        for (int b = 0; b < 40; ++b)
            first.block(480, b < 20 ? k.before : 1.0 / k.before);

        razuzidtest::CountingAllocator memory;
        ASSERT_EQ(orvel_pv_reset_s(used.p), ORVEL_OK);
        EXPECT_EQ(memory.allocations(), 0);
        EXPECT_EQ(orvel_pv_latency_s(used.p), orvel_pv_latency_s(fresh.p));

        Stream again(used.p, 2, later), anew(fresh.p, 2, later);
        for (int b = 0; b < 60; ++b) {
            ASSERT_EQ(orvel_pv_nextinlen_s(used.p, 480), orvel_pv_nextinlen_s(fresh.p, 480)) << b;
            EXPECT_EQ(again.block(480, k.after), anew.block(480, k.after)) << b;
        }
        EXPECT_GT(anew.delivered, 0);
        EXPECT_EQ(again.output, anew.output);
        EXPECT_EQ(used.p->marginIn, fresh.p->marginIn);
    }
}

TEST(PhaseVocoder, QueryBadArgumentsAreReported)
{
    razuzidtest::ErrorCapture errors;
    const int results[] = {orvel_pv_synhop_s(nullptr), orvel_pv_latency_s(nullptr),
                           orvel_pv_maxinlen_s(nullptr), orvel_pv_inputahead_s(nullptr),
                           orvel_pv_reset_s(nullptr)};
    const char* const functions[] = {"orvel_pv_synhop_s", "orvel_pv_latency_s", "orvel_pv_maxinlen_s",
                                     "orvel_pv_inputahead_s", "orvel_pv_reset_s"};
    ASSERT_EQ(errors.reports().size(), std::size(functions));
    for (size_t i = 0; i < std::size(functions); ++i) {
        EXPECT_EQ(results[i], ORVEL_E_NULL_ARGUMENT) << functions[i];
        EXPECT_EQ(errors.reports()[i].function, functions[i]);
        EXPECT_EQ(errors.reports()[i].message, "p is a null-pointer.");
    }
}

TEST(PhaseVocoder, BadArgumentsAreReportedAndChangeNothing)
{
    razuzidtest::ErrorCapture errors;
    Pv pv;
    orvel_pv_state_s* made = nullptr;
    orvel_pv_state_s* none = nullptr;
    float sample[4] = {};
    const float* in[2] = {sample, sample};
    float* out[2] = {sample, sample};
    const float* inNull[2] = {sample, nullptr};
    float* outNull[2] = {nullptr, sample};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    errors.clear();

    const razuzidtest::Refusal cases[] = {
        {orvel_pv_init_s(2, 512, 10.0, nullptr), ORVEL_E_NULL_ARGUMENT, "orvel_pv_init_s",
         "pout is a null-pointer."},
        {orvel_pv_init_s(2, 0, 10.0, &made), ORVEL_E_NOT_POSITIVE, "orvel_pv_init_s",
         "bufLen must be positive"},
        {orvel_pv_init_s(2, 512, 0.0, &made), ORVEL_E_OUT_OF_RANGE, "orvel_pv_init_s",
         "maxSpeed must be positive and finite"},
        {orvel_pv_init_s(2, 512, -1.0, &made), ORVEL_E_OUT_OF_RANGE, "orvel_pv_init_s",
         "maxSpeed must be positive and finite"},
        {orvel_pv_init_s(2, 512, nan, &made), ORVEL_E_OUT_OF_RANGE, "orvel_pv_init_s",
         "maxSpeed must be positive and finite"},
        {orvel_pv_init_s(2, 512, inf, &made), ORVEL_E_OUT_OF_RANGE, "orvel_pv_init_s",
         "maxSpeed must be positive and finite"},
        {orvel_pv_init_s(2, INT_MAX / 4, 10.0, &made), ORVEL_E_OUT_OF_RANGE, "orvel_pv_init_s",
         "bufLen and maxSpeed exceed the largest block"},
        {orvel_pv_init_s(0, 512, 10.0, &made), ORVEL_E_NOT_POSITIVE,
         "orvel_rtdgtreal_processor_init_win_s", "numChans must be positive"},
        {orvel_pv_nextinlen_s(nullptr, 512), ORVEL_E_NULL_ARGUMENT, "orvel_pv_nextinlen_s",
         "p is a null-pointer."},
        {orvel_pv_nextinlen_s(pv.p, -1), ORVEL_E_BAD_LENGTH, "orvel_pv_nextinlen_s",
         "outLen must be positive or zero (passed -1)"},
        {orvel_pv_execute_s(nullptr, in, 4, 2, 4, out, 2.0), ORVEL_E_NULL_ARGUMENT,
         "orvel_pv_execute_s", "p is a null-pointer."},
        {orvel_pv_execute_s(pv.p, nullptr, 4, 2, 4, out, 2.0), ORVEL_E_NULL_ARGUMENT,
         "orvel_pv_execute_s", "in is a null-pointer."},
        {orvel_pv_execute_s(pv.p, in, 4, 2, 4, nullptr, 2.0), ORVEL_E_NULL_ARGUMENT,
         "orvel_pv_execute_s", "out is a null-pointer."},
        {orvel_pv_execute_s(pv.p, in, -1, 2, 256, out, 2.0), ORVEL_E_BAD_LENGTH,
         "orvel_pv_execute_s", "len must be positive or zero (passed -1 and 256)"},
        {orvel_pv_execute_s(pv.p, in, 4, 2, -3, out, 2.0), ORVEL_E_BAD_LENGTH,
         "orvel_pv_execute_s", "len must be positive or zero (passed 4 and -3)"},
        {orvel_pv_execute_s(pv.p, in, 4, -1, 4, out, 2.0), ORVEL_E_BAD_LENGTH,
         "orvel_pv_execute_s", "chanNo must be positive or zero (passed -1)"},
        {orvel_pv_execute_s(pv.p, inNull, 4, 2, 4, out, 2.0), ORVEL_E_NULL_ARGUMENT,
         "orvel_pv_execute_s", "in[w] is a null-pointer."},
        {orvel_pv_execute_s(pv.p, in, 4, 2, 4, outNull, 2.0), ORVEL_E_NULL_ARGUMENT,
         "orvel_pv_execute_s", "out[w] is a null-pointer."},
        {orvel_pv_setstretch_s(nullptr, 2.0), ORVEL_E_NULL_ARGUMENT, "orvel_pv_setstretch_s",
         "p is a null-pointer."},
        {orvel_pv_done_s(nullptr), ORVEL_E_NULL_ARGUMENT, "orvel_pv_done_s", "p is a null-pointer."},
        {orvel_pv_done_s(&none), ORVEL_E_NULL_ARGUMENT, "orvel_pv_done_s", "*p is a null-pointer."},
    };
    razuzidtest::expectRefusals(errors, cases);
    EXPECT_EQ(made, nullptr);
    EXPECT_EQ(pv.p->stretch, 1.0);
    EXPECT_EQ(pv.p->anaHop, 1024);
    EXPECT_EQ(pv.p->out_in_offset, 0.0);
}

}  // namespace
