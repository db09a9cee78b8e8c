// The block processor with the engine's configuration (Hann 4096 with its canonical dual,
// hop 1024, M 8192, delay 4096): reconstruction through the copy callback for irregular
// blocks, the length and channel edge cases, a run-time analysis hop, arguments and memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "orvel_test_support.h"

namespace {

using cfloat = std::complex<float>;
// The test signals stay within -1 to 1, so a sample that still has this value was not written by
// the processor.
const float kSentinel = -12345.0f;
// Equal to the length of the window, the smallest delay that init accepts.
const int kDelay = 4096;

// Owns a processor with the engine's Hann window. The fixed delay must lie between 4096 and
// bufLenMax + 4095, so a bufLenMax of 1024 still works, with 5119 as its upper limit.
struct Processor {
    orvel_rtdgtreal_processor_state_s* p = nullptr;
    explicit Processor(int numChans, int bufLenMax = 4096, int a = 1024)
    {
        // A failure is recorded but cannot end the test from a constructor; p then stays null and
        // the destructor skips the release.
        EXPECT_EQ(orvel_rtdgtreal_processor_init_win_s(ORVEL_HANN, 4096, a, 8192, numChans, bufLenMax,
                                                       kDelay, &p),
                  ORVEL_OK);
    }
    ~Processor()
    {
        if (p != nullptr)
            orvel_rtdgtreal_processor_done_s(&p);
    }
};

// Per-channel input signals and the output collected so far, call by call.
struct Stream {
    std::vector<std::vector<float>> input;
    std::vector<std::vector<float>> output;
    // One read position for all channels: a call with fewer channels still moves the others on,
    // which keeps them aligned.
    long inPos = 0;

    Stream(int chans, long length, unsigned seed) : input(chans), output(chans)
    {
        // A single generator fills the channels one after the other, so they hold different
        // signals and mixed-up channels would be noticed.
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
        for (auto& c : input) {
            c.resize(length);
            for (auto& v : c)
                v = dist(rng);
        }
    }

    // One call: len input samples in, outLen out of chanNo channels.
    int call(orvel_rtdgtreal_processor_state_s* p, int len, int outLen, int chanNo)
    {
        std::vector<const float*> in;
        // The buffers start as sentinels and are appended whatever the status, so samples the
        // processor left alone can be counted afterwards.
        std::vector<std::vector<float>> out(chanNo, std::vector<float>(outLen, kSentinel));
        std::vector<float*> outPtrs;
        for (int c = 0; c < chanNo; ++c) {
            // There is no bounds check: the caller must choose a length that covers all the
            // samples it will feed.
            in.push_back(input[c].data() + inPos);
            outPtrs.push_back(out[c].data());
        }
        const int status = orvel_rtdgtreal_processor_execute_gen_s(p, in.data(), len, chanNo, outLen,
                                                                   outPtrs.data());
        // Moves by the full len even if the processor took fewer samples. Tests that go past
        // bufLenMax therefore keep their own record of what was accepted.
        inPos += len;
        // Only the channels of this call grow, so the output of a channel that is left out stays
        // shorter.
        for (int c = 0; c < chanNo; ++c)
            output[c].insert(output[c].end(), out[c].begin(), out[c].end());
        return status;
    }
};

// Output sample n must be input sample n - delay (zero before the input starts).
void expectDelayed(const Stream& s, int channel, int delay = kDelay)
{
    const auto& out = s.output[channel];
    const auto& in = s.input[channel];
    // The comparison is by index, so it holds only when the collected output has no gaps and no
    // samples beyond those the processor delivered. With a delay of 4096, output sample 5000 is
    // compared with input sample 904.
    for (size_t n = 0; n < out.size(); ++n) {
        const long src = long(n) - delay;
        const float expected = src < 0 ? 0.0f : in[src];
        // The assertion is fatal only for this helper; the calling test goes on after a mismatch.
        ASSERT_NEAR(out[n], expected, 2e-5) << "channel " << channel << " output sample " << n;
    }
}

TEST(RtDgtRealProcessor, CopyCallbackGivesTheInputDelayedForIrregularBlocks)
{
    Processor proc(2);
    Stream s(2, 80000, 1);
    // One cycle is 5656 samples. The lengths lie below, on and above the hop of 1024, and the
    // empty block checks that a call without samples does not disturb the stream.
    const std::vector<int> blocks = {1, 17, 512, 1024, 4095, 7, 0};
    // Eight full cycles and four more blocks make 46802 samples, within the 80000 generated.
    for (int i = 0; i < 60; ++i) {
        const int len = blocks[i % blocks.size()];
        ASSERT_EQ(s.call(proc.p, len, len, 2), ORVEL_OK) << "call " << i;
    }
    // Makes sure the run went well past the silent first 4096 samples, where the expected output
    // is just zeros.
    ASSERT_GT(s.output[0].size(), size_t(3 * kDelay));
    expectDelayed(s, 0);
    expectDelayed(s, 1);
}

TEST(RtDgtRealProcessor, ExplicitWindowsAndADelayLongerThanTheWindow)
{
    // Hann 1024 and its dual for hop 256, M 2048; full-size blocks from the first call on.
    const int gl = 1024, a = 256, M = 2048, bufLenMax = 1000;
    std::vector<float> g(gl), gd(gl);
    ASSERT_EQ(orvel_firwin_s(ORVEL_HANN, gl, g.data()), ORVEL_OK);
    // M is at least gl, so the painless dual exists. It must be computed for the same a and M as
    // the processor uses, or the overlap-add would not come back with unit gain.
    ASSERT_EQ(orvel_gabdual_painless_s(g.data(), gl, a, M, gd.data()), ORVEL_OK);
    // The shortest delay is the window length and the longest is 1000 + 1024 - 1 = 2023; the
    // middle value lies between the two limits.
    for (const int delay : {gl, 1500, bufLenMax + gl - 1}) {
        SCOPED_TRACE("delay " + std::to_string(delay));
        orvel_rtdgtreal_processor_state_s* p = nullptr;
        // The Processor helper is tied to the 4096 Hann window, so this state is made by hand and
        // released at the end of each pass.
        ASSERT_EQ(orvel_rtdgtreal_processor_init_s(g.data(), gl, gd.data(), gl, a, M, 1, bufLenMax, delay, &p),
                  ORVEL_OK);
        Stream s(1, 30000, 10);
        // Five blocks make 3252 samples and 25 calls use 16260 of the 30000. The first block
        // already has the full bufLenMax size.
        const std::vector<int> blocks = {1000, 3, 999, 1000, 250};
        for (int i = 0; i < 25; ++i) {
            const int len = blocks[i % blocks.size()];
            ASSERT_EQ(s.call(p, len, len, 1), ORVEL_OK) << "call " << i;
        }
        expectDelayed(s, 0, delay);
        orvel_rtdgtreal_processor_done_s(&p);
    }
}

TEST(RtDgtRealProcessor, ChannelCountsAboveAndBelowTheProcessors)
{
    {
        // Surplus output channels are zeros; the others are the delayed input.
        Processor proc(2);
        // The stream has one channel more than the processor, so every call hands over a surplus
        // pair of buffers.
        Stream s(3, 20000, 2);
        for (int i = 0; i < 12; ++i)
            ASSERT_EQ(s.call(proc.p, 1000, 1000, 3), ORVEL_OK);
        expectDelayed(s, 0);
        expectDelayed(s, 1);
        // Sentinels went in and exact zeros must come out, so the surplus channel was really
        // cleared and not just skipped.
        EXPECT_TRUE(std::all_of(s.output[2].begin(), s.output[2].end(), [](float v) { return v == 0.0f; }));

        // A surplus input channel is never read, so it may be missing.
        std::vector<float> a(256, 1.0f), out0(256), out1(256), b(256, kSentinel);
        const float* in[] = {a.data(), a.data(), nullptr};
        float* out[] = {out0.data(), out1.data(), b.data()};
        EXPECT_EQ(orvel_rtdgtreal_processor_execute_gen_s(proc.p, in, 256, 3, 256, out), ORVEL_OK);
        EXPECT_TRUE(std::all_of(b.begin(), b.end(), [](float v) { return v == 0.0f; }));

        // Input alone: no output channel is written, so none need be there (the sanitizers
        // stop a null pointer handed to memset even for no bytes).
        float* noOut[] = {nullptr, nullptr, nullptr};
        EXPECT_EQ(orvel_rtdgtreal_processor_execute_gen_s(proc.p, in, 256, 3, 0, noOut), ORVEL_OK);
    }
    {
        // Fewer channels than the processor holds: the given ones come through unchanged.
        Processor proc(3);
        // The processor holds three channels but is only ever given the first.
        Stream s(1, 20000, 3);
        for (int i = 0; i < 12; ++i)
            ASSERT_EQ(s.call(proc.p, 1000, 1000, 1), ORVEL_OK);
        expectDelayed(s, 0);
    }
}

TEST(RtDgtRealProcessor, LengthsBeyondBufLenMaxAndEmptyCalls)
{
    // With 1024 as bufLenMax, the blocks of 1500 below are too long by 476 samples.
    Processor proc(1, 1024);
    Stream s(1, 40000, 4);
    std::vector<float> accepted;  // the input the processor actually took

    // Input past bufLenMax is dropped without a failure; output past it is zeroed.
    for (int i = 0; i < 10; ++i) {
        const size_t before = s.output[0].size();
        // This has to come before the call, which moves inPos by 1500. The accepted input is
        // therefore samples 0 to 1023, then 1500 to 2523, and so on.
        accepted.insert(accepted.end(), s.input[0].begin() + s.inPos, s.input[0].begin() + s.inPos + 1024);
        ASSERT_EQ(s.call(proc.p, 1500, 1500, 1), ORVEL_OK) << "call " << i;
        for (size_t n = before + 1024; n < before + 1500; ++n)
            ASSERT_EQ(s.output[0][n], 0.0f) << n;
        // Dropping the 476 padding zeros keeps the output index in step with the accepted input.
        s.output[0].resize(before + 1024);  // keep what came from the stream
    }

    // Calls without samples or channels change nothing and inspect no channel pointer.
    const float* nullIn[] = {nullptr};
    float* nullOut[] = {nullptr};
    EXPECT_EQ(orvel_rtdgtreal_processor_execute_gen_s(proc.p, nullIn, 0, 1, 0, nullOut), ORVEL_OK);
    EXPECT_EQ(orvel_rtdgtreal_processor_execute_gen_s(proc.p, nullIn, 512, 0, 512, nullOut), ORVEL_OK);

    // Blocks of 700 fit, so nothing is dropped any more. They show that the earlier excess and the
    // empty calls left the stream continuous.
    for (int i = 0; i < 4; ++i) {
        accepted.insert(accepted.end(), s.input[0].begin() + s.inPos, s.input[0].begin() + s.inPos + 700);
        ASSERT_EQ(s.call(proc.p, 700, 700, 1), ORVEL_OK);
    }
    // Both sides come to 10 * 1024 + 4 * 700 = 13040 samples. The check is fatal because the loop
    // below uses one index for both.
    ASSERT_EQ(s.output[0].size(), accepted.size());
    // The delay is counted in accepted samples, not in samples offered.
    for (size_t n = 0; n < accepted.size(); ++n)
        ASSERT_NEAR(s.output[0][n], n < size_t(kDelay) ? 0.0f : accepted[n - kDelay], 2e-5) << n;
}

TEST(RtDgtRealProcessor, ShortfallsAreReportedSilently)
{
    // Created before the processor, so reports made during init would be caught as well.
    razuzidtest::ErrorCapture errors;
    Processor proc(1, 2048);
    Stream s(1, 20000, 5);
    // Output asked before it exists: only the pre-filled frame's first hop is final; the
    // rest of the output is left as it was.
    ASSERT_EQ(s.call(proc.p, 100, 2048, 1), ORVEL_E_UNDERFLOW);
    // Of the 2048 samples asked for, 1024 were delivered and the other 1024 still hold the
    // sentinel.
    EXPECT_EQ(std::count(s.output[0].begin(), s.output[0].end(), kSentinel), 2048 - 1024);
    // With a hop longer than a frame, input accumulates until a block no longer fits.
    ASSERT_EQ(orvel_rtdgtreal_processor_setanaa_s(proc.p, 6000), ORVEL_OK);
    // No output is requested, so these two calls only test the input side. The first block still
    // fits on top of the 100 samples given before, the second does not.
    EXPECT_EQ(s.call(proc.p, 2048, 0, 1), ORVEL_OK);
    EXPECT_EQ(s.call(proc.p, 2048, 0, 1), ORVEL_E_OVERFLOW);
    // Both shortfalls show only in the returned status; no error report is made for them.
    EXPECT_TRUE(errors.reports().empty());
}

TEST(RtDgtRealProcessor, AnalysisHopTwiceTheSynthesisHopHalvesTheOutput)
{
    // The larger bufLenMax lets a call ask for 8192 output samples without having the request cut
    // short.
    Processor proc(1, 8192);
    ASSERT_EQ(orvel_rtdgtreal_processor_setanaa_s(proc.p, 2048), ORVEL_OK);
    Stream s(1, 60000, 6);
    // The status is ignored here and below, since the calls deliberately ask for more output than
    // exists.
    for (int i = 0; i < 4; ++i)
        s.call(proc.p, 2048, 8192, 1);  // priming: drains whatever is final
    for (int i = 0; i < 10; ++i) {
        // Remembers where this call's output starts, so that sentinels from earlier calls are not
        // counted.
        const size_t before = s.output[0].size();
        s.call(proc.p, 2048, 8192, 1);
        const long fresh = std::count_if(s.output[0].begin() + before, s.output[0].end(),
                                         [](float v) { return v != kSentinel; });
        // Each call brings 2048 samples, one analysis hop and so one frame, and a frame makes one
        // synthesis hop of 1024 samples final.
        EXPECT_EQ(fresh, 1024) << "call " << i;
    }
}

// Receives what the callback saw: calls adds up, while M2 and W keep the values of the latest
// frame.
struct CallbackLog {
    int calls = 0;
    int M2 = 0;
    int W = 0;
};

int halvingCallback(void* userdata, const orvel_complex_s* in, int M2, int W, orvel_complex_s* out)
{
    // The pointer is the one given to setcallback with this function, so it has to point to a live
    // CallbackLog whenever a frame is processed.
    auto* log = static_cast<CallbackLog*>(userdata);
    ++log->calls;
    log->M2 = M2;
    log->W = W;
    // The channels lie back to back with M2 bins each, so one flat loop reaches all of them.
    // Scaling the bins is linear, which makes the resynthesised signal exactly half as loud apart
    // from rounding.
    for (int i = 0; i < M2 * W; ++i)
        out[i] = in[i] * 0.5f;
    return ORVEL_OK;
}

// Input given well ahead of the output it makes: once the synthesis FIFO cannot take another
// frame, the frames wait in the analysis FIFO rather than being lost, and come out in order
// as the output is read.
TEST(RtDgtRealProcessor, InputAheadOfTheOutputWaitsInTheAnalysisFifo)
{
    Processor proc(1);
    Stream s(1, 20000, 10);
    // Asks for no output at all, so 12288 samples of input pile up; each write must still be
    // accepted.
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(s.call(proc.p, 4096, 0, 1), ORVEL_OK) << "write " << i;
    // Gives no input, so whatever comes out was held inside. Together the reads return the 4096
    // silent samples and then the first 8192 input samples.
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(s.call(proc.p, 0, 4096, 1), ORVEL_OK) << "read " << i;
    expectDelayed(s, 0);
}

TEST(RtDgtRealProcessor, CallbackSeesEveryFrameOfAllChannels)
{
    Processor proc(2);
    CallbackLog log;
    // The log is handed over by address, so it must stay in place until the callback is replaced
    // below.
    ASSERT_EQ(orvel_rtdgtreal_processor_setcallback_s(proc.p, halvingCallback, &log), ORVEL_OK);
    Stream s(2, 20000, 7);
    // Each call passes just one of the two channels, which sets up the check on W further down.
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(s.call(proc.p, 1024, 1024, 1), ORVEL_OK);
    EXPECT_EQ(log.calls, 11);  // the pre-filled frame, then one per hop
    // M2 is 8192 / 2 + 1, the bins of a real transform.
    EXPECT_EQ(log.M2, 4097);
    // The callback always gets the processor's own channel count, even though the caller supplied
    // one channel.
    EXPECT_EQ(log.W, 2);
    // The silent start is unaffected; after it the copy comes out at half the input level because
    // the bins were halved.
    for (size_t n = 0; n < s.output[0].size(); ++n)
        ASSERT_NEAR(s.output[0][n], n < size_t(kDelay) ? 0.0f : 0.5f * s.input[0][n - kDelay], 2e-5) << n;

    // A null callback brings the copy back.
    ASSERT_EQ(orvel_rtdgtreal_processor_setcallback_s(proc.p, nullptr, nullptr), ORVEL_OK);
    s.call(proc.p, 1024, 1024, 1);
    // Another hop went through, so an unchanged count shows that the old callback is no longer
    // used.
    EXPECT_EQ(log.calls, 11);
}

// The strings are owned here, so a row does not depend on the lifetime of the text it was built
// from.
struct BadCall {
    std::string what;
    std::function<int()> call;
    int code;
    std::string function;
    std::string message;
};

TEST(RtDgtRealProcessor, BadArgumentsReportAndChangeNothing)
{
    Processor proc(2);
    std::vector<float> g(4096, 0.5f), a(256, 1.0f), b(256, kSentinel);
    const float* in[] = {a.data(), a.data()};
    // Only the second channel is missing, to check that every used channel pointer is inspected
    // and not just the first.
    const float* inNull[] = {a.data(), nullptr};
    float* out[] = {b.data(), b.data()};
    float* outNull[] = {b.data(), nullptr};
    std::vector<cfloat> coefs(4, cfloat(1.0f, 0.0f));
    // Target of every init row. It must still be null after each one, so no failing init may hand
    // out a state.
    orvel_rtdgtreal_processor_state_s* made = nullptr;
    // A null handle with a valid address, which separates the report on *p from the one on p.
    orvel_rtdgtreal_processor_state_s* none = nullptr;

    const std::string init = "orvel_rtdgtreal_processor_init_s",
                      win = "orvel_rtdgtreal_processor_init_win_s",
                      ex = "orvel_rtdgtreal_processor_execute_gen_s",
                      cb = "orvel_rtdgtreal_processor_setcallback_s",
                      anaa = "orvel_rtdgtreal_processor_setanaa_s",
                      done = "orvel_rtdgtreal_processor_done_s",
                      copy = "orvel_rtdgtreal_processor_copycallback";
    const std::string delayMsg = "procdelay must be at least the window length at most the bufLenMax";
    auto initWith = [&](const float* ga, int gla, const float* gs, int gls, int hop, int M, int chans,
                        int bufLenMax, int delay, orvel_rtdgtreal_processor_state_s** pout) {
        // Captures by copy, because the returned lambda is called long after the parameters of
        // initWith have gone out of scope.
        return [=] { return orvel_rtdgtreal_processor_init_s(ga, gla, gs, gls, hop, M, chans, bufLenMax, delay, pout); };
    };
    const float* G = g.data();
    // Rows with several bad arguments fix the order of the checks. In init, pout comes before the
    // windows and gla before gls; in init_win, gl, a, M and numChans follow each other; in
    // execute, p comes first and the lengths before chanNo. For bufLenMax 4096 the delay may be
    // 4096 to 8191, so 4095 and 8192 are refused. With bufLenMax 0 the limit is 4095, so no delay
    // can pass.
    const std::vector<BadCall> table = {
        {"init ga", initWith(nullptr, 4096, G, 4096, 1024, 8192, 2, 4096, 4096, &made),
         ORVEL_E_NULL_ARGUMENT, init, "ga is a null-pointer."},
        {"init gs", initWith(G, 4096, nullptr, 4096, 1024, 8192, 2, 4096, 4096, &made),
         ORVEL_E_NULL_ARGUMENT, init, "gs is a null-pointer."},
        {"init pout", initWith(G, 4096, G, 4096, 1024, 8192, 2, 4096, 4096, nullptr),
         ORVEL_E_NULL_ARGUMENT, init, "pout is a null-pointer."},
        {"init pout before the windows", initWith(nullptr, 4096, nullptr, 4096, 1024, 8192, 2, 4096, 4096, nullptr),
         ORVEL_E_NULL_ARGUMENT, init, "pout is a null-pointer."},
        {"init gla", initWith(G, 0, G, 0, 0, 0, 0, 0, 0, &made), ORVEL_E_BAD_LENGTH, init,
         "gla must be positive"},
        {"init gls", initWith(G, 4096, G, -1, 0, 0, 0, 0, 0, &made), ORVEL_E_BAD_LENGTH, init,
         "gls must be positive"},
        {"init lengths differ", initWith(G, 4096, G, 2048, 1024, 8192, 2, 4096, 4096, &made),
         ORVEL_E_BAD_LENGTH, init, "gla must equal gls"},
        {"init delay below the window", initWith(G, 4096, G, 4096, 1024, 8192, 2, 4096, 4095, &made),
         ORVEL_E_BAD_LENGTH, init, delayMsg},
        {"init delay past bufLenMax", initWith(G, 4096, G, 4096, 1024, 8192, 2, 4096, 8192, &made),
         ORVEL_E_BAD_LENGTH, init, delayMsg},
        {"init bufLenMax 0 fails on the delay", initWith(G, 4096, G, 4096, 1024, 8192, 2, 0, 4096, &made),
         ORVEL_E_BAD_LENGTH, init, delayMsg},
        {"init a", initWith(G, 4096, G, 4096, 0, 8192, 2, 4096, 4096, &made), ORVEL_E_NOT_POSITIVE, init,
         "a must be positive"},
        {"init numChans", initWith(G, 4096, G, 4096, 1024, 8192, 0, 4096, 4096, &made),
         ORVEL_E_NOT_POSITIVE, init, "numChans must be positive"},
        {"init M", initWith(G, 4096, G, 4096, 1024, 0, 2, 4096, 4096, &made), ORVEL_E_BAD_LENGTH, init,
         "M must be positive"},
        {"init_win pout",
         [&] { return orvel_rtdgtreal_processor_init_win_s(ORVEL_HANN, 4096, 1024, 8192, 2, 4096, 4096, nullptr); },
         ORVEL_E_NULL_ARGUMENT, win, "pout is a null-pointer."},
        {"init_win gl",
         [&] { return orvel_rtdgtreal_processor_init_win_s(ORVEL_HANN, 0, 0, 0, 0, 4096, 4096, &made); },
         ORVEL_E_BAD_LENGTH, win, "gl must be positive"},
        {"init_win a",
         [&] { return orvel_rtdgtreal_processor_init_win_s(ORVEL_HANN, 4096, 0, 0, 0, 4096, 4096, &made); },
         ORVEL_E_NOT_POSITIVE, win, "a must be positive"},
        {"init_win M",
         [&] { return orvel_rtdgtreal_processor_init_win_s(ORVEL_HANN, 4096, 1024, 0, 0, 4096, 4096, &made); },
         ORVEL_E_BAD_LENGTH, win, "M must be positive"},
        {"init_win numChans",
         [&] { return orvel_rtdgtreal_processor_init_win_s(ORVEL_HANN, 4096, 1024, 8192, 0, 4096, 4096, &made); },
         ORVEL_E_NOT_POSITIVE, win, "numChans must be positive"},
        {"init_win window",
         [&] { return orvel_rtdgtreal_processor_init_win_s(orvel_firwin(99), 4096, 1024, 8192, 2, 4096, 4096, &made); },
         ORVEL_E_UNKNOWN_OPTION, "orvel_firwin_s", "Unknown window"},
        {"execute p first",
         [&] { return orvel_rtdgtreal_processor_execute_gen_s(nullptr, nullptr, -1, -1, -1, nullptr); },
         ORVEL_E_NULL_ARGUMENT, ex, "p is a null-pointer."},
        {"execute in", [&] { return orvel_rtdgtreal_processor_execute_gen_s(proc.p, nullptr, 256, 2, 256, out); },
         ORVEL_E_NULL_ARGUMENT, ex, "in is a null-pointer."},
        {"execute out", [&] { return orvel_rtdgtreal_processor_execute_gen_s(proc.p, in, 256, 2, 256, nullptr); },
         ORVEL_E_NULL_ARGUMENT, ex, "out is a null-pointer."},
        {"execute inLen", [&] { return orvel_rtdgtreal_processor_execute_gen_s(proc.p, in, -1, 2, 256, out); },
         ORVEL_E_BAD_LENGTH, ex, "len must be positive or zero (passed -1 and 256)"},
        {"execute outLen", [&] { return orvel_rtdgtreal_processor_execute_gen_s(proc.p, in, 256, -1, -7, out); },
         ORVEL_E_BAD_LENGTH, ex, "len must be positive or zero (passed 256 and -7)"},
        {"execute chanNo", [&] { return orvel_rtdgtreal_processor_execute_gen_s(proc.p, in, 256, -3, 256, out); },
         ORVEL_E_BAD_LENGTH, ex, "chanNo must be positive or zero (passed -3)"},
        {"execute in[w]", [&] { return orvel_rtdgtreal_processor_execute_gen_s(proc.p, inNull, 256, 2, 256, out); },
         ORVEL_E_NULL_ARGUMENT, ex, "in[w] is a null-pointer."},
        {"execute out[w]", [&] { return orvel_rtdgtreal_processor_execute_gen_s(proc.p, in, 256, 2, 256, outNull); },
         ORVEL_E_NULL_ARGUMENT, ex, "out[w] is a null-pointer."},
        {"setcallback p", [&] { return orvel_rtdgtreal_processor_setcallback_s(nullptr, halvingCallback, nullptr); },
         ORVEL_E_NULL_ARGUMENT, cb, "p is a null-pointer."},
        {"setanaa p", [&] { return orvel_rtdgtreal_processor_setanaa_s(nullptr, 1024); },
         ORVEL_E_NULL_ARGUMENT, anaa, "p is a null-pointer."},
        {"setanaa refused by the FIFO", [&] { return orvel_rtdgtreal_processor_setanaa_s(proc.p, 0); },
         ORVEL_E_NOT_POSITIVE, "orvel_analysis_fifo_sethop_s", "hop must be positive"},
        {"done p", [&] { return orvel_rtdgtreal_processor_done_s(nullptr); }, ORVEL_E_NULL_ARGUMENT, done,
         "p is a null-pointer."},
        {"done *p", [&] { return orvel_rtdgtreal_processor_done_s(&none); }, ORVEL_E_NULL_ARGUMENT, done,
         "*p is a null-pointer."},
        {"copy in", [&] { return orvel_rtdgtreal_processor_copycallback(nullptr, nullptr, 2, 2, coefs.data()); },
         ORVEL_E_NULL_ARGUMENT, copy, "in is a null-pointer."},
        {"copy W", [&] { return orvel_rtdgtreal_processor_copycallback(nullptr, coefs.data(), 2, 0, coefs.data()); },
         ORVEL_E_NOT_POSITIVE, copy, "W must be positive"},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.what);
        razuzidtest::ErrorCapture errors;
        // The status and the report are checked separately: both must carry the same code.
        EXPECT_EQ(row.call(), row.code);
        const auto& report = errors.only();
        EXPECT_EQ(report.code, row.code);
        EXPECT_EQ(report.function, row.function);
        EXPECT_EQ(report.message, row.message);
        // Compared after every row, so the row that broke it is named by the trace.
        EXPECT_EQ(made, nullptr);
        // In the row with a null out[1] the first channel's buffer is valid. It must stay
        // unwritten, so all channel pointers have to be checked before any output is produced.
        EXPECT_EQ(b[0], kSentinel);
    }

    // The processor is untouched: it still reconstructs with its hop of 1024.
    Stream s(2, 20000, 8);
    // Had a rejected execute call taken its 256 input samples, the signal here would arrive at the
    // wrong position. A hop changed by the rejected 0 would also spoil the reconstruction.
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(s.call(proc.p, 1024, 1024, 2), ORVEL_OK);
    expectDelayed(s, 0);
}

TEST(RtDgtRealProcessor, InitFreesAllOnEveryFailureAndExecuteAllocatesNothing)
{
    razuzidtest::CountingAllocator memory;
    // Refuses the first allocation, then the second and so on. The loop has no bound of its own:
    // it ends once failAt is beyond the last request of init, which then succeeds.
    for (long failAt = 1;; ++failAt) {
        SCOPED_TRACE("failing allocation " + std::to_string(failAt));
        razuzidtest::ErrorCapture errors;
        // Clears the counts of the previous pass, so the live blocks below belong to this init
        // alone.
        memory.reset();
        memory.failAllocation(failAt);
        orvel_rtdgtreal_processor_state_s* p = nullptr;
        const int status = orvel_rtdgtreal_processor_init_win_s(ORVEL_HANN, 4096, 1024, 8192, 2, 4096,
                                                                4096, &p);
        // Disarms the refusal before anything else runs, so on the pass that succeeds it cannot
        // strike a later request.
        memory.failAllocation(0);
        if (status != ORVEL_OK) {
            // Two codes are possible because a refused FFT engine state is reported as a failed
            // plan, and other refusals as lack of memory.
            EXPECT_TRUE(status == ORVEL_E_OUT_OF_MEMORY || status == ORVEL_E_PLAN_FAILED) << status;
            EXPECT_EQ(p, nullptr);
            EXPECT_EQ(memory.liveBlocks(), 0);
            // A failed init must not only return a code but also report it.
            EXPECT_FALSE(errors.reports().empty());
            // Each report names the library function whose allocation failed, never a helper.
            for (const auto& r : errors.reports())
                EXPECT_EQ(r.function.rfind("orvel_", 0), 0u) << r.function << ": " << r.message;
            continue;
        }
        // At least ten different allocations must have been refused and cleaned up by now. Without
        // this check the loop would also pass if init made hardly any requests.
        ASSERT_GT(failAt, 10);
        EXPECT_TRUE(memory.allAligned());

        // Everything the processor does after init runs on what init allocated.
        const long afterInit = memory.allocations();
        CallbackLog log;
        // Three channels for a processor of two, so the surplus-channel path is included in the
        // allocation count.
        Stream s(3, 60000, 9);
        const std::vector<int> blocks = {1, 17, 512, 1024, 4095, 7};
        // The 18 calls run the block list three times and change the conditions on the way: plain
        // copy for six calls, the callback from the seventh, and the shorter analysis hop of 512
        // from the thirteenth.
        for (int i = 0; i < 18; ++i) {
            ASSERT_EQ(orvel_rtdgtreal_processor_setanaa_s(p, i < 12 ? 1024 : 512), ORVEL_OK);
            // Switching in the middle of the stream puts both the built-in copy and a user
            // callback under the same allocation check.
            if (i == 6) {
                ASSERT_EQ(orvel_rtdgtreal_processor_setcallback_s(p, halvingCallback, &log), ORVEL_OK);
            }
            const int len = blocks[i % blocks.size()];
            // Every third call passes the surplus channel as well; the others use exactly the
            // processor's two.
            const int st = s.call(p, len, len, i % 3 == 0 ? 3 : 2);
            // A shortfall of output is accepted, since this part is about memory and not about the
            // signal.
            ASSERT_TRUE(st == ORVEL_OK || st == ORVEL_E_UNDERFLOW) << st;
        }
        // Shows that the callback really ran, so the unchanged count below covers that path too.
        EXPECT_GT(log.calls, 0);
        EXPECT_EQ(memory.allocations(), afterInit);

        // After the release both blocks and bytes must be back at zero, which would reveal
        // anything acquired by init and forgotten by done.
        ASSERT_EQ(orvel_rtdgtreal_processor_done_s(&p), ORVEL_OK);
        EXPECT_EQ(memory.liveBlocks(), 0);
        EXPECT_EQ(memory.liveBytes(), 0u);
        EXPECT_TRUE(errors.reports().empty());
        // Leaves the otherwise endless loop after the one pass in which init succeeded.
        break;
    }
}

}  // namespace
