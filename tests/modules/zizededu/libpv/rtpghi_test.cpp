// The real-time PGHI: one frame of delay, pass-through near stretch 1, the heap
// integration, random phases below tolerance, the phase derivatives of a steady tone,
// argument checks and allocation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "orvel_test_support.h"
#include "rtpghi_state.h"

namespace {

using cvec = std::vector<orvel_complex_s>;
constexpr double kTwoPi = 6.283185307179586476925286766559;

double princarg(double x) { return x - kTwoPi * std::round(x / kTwoPi); }

// Owns one state for the length of a test. If init fails, p stays null and the destructor skips
// done, which refuses a null state.
struct Pghi {
    orvel_rtpghi_state_s* p = nullptr;
    // Bins of a real signal's spectrum, 0 ... M/2, so M = 64 gives 33. Frames of W channels hold W
    // * M2 coefficients.
    int M2;
    Pghi(int W, int a, int M, double tol = 1e-6) : M2(M / 2 + 1)
    {
        EXPECT_EQ(orvel_rtpghi_init_s(W, a, M, tol, &p), ORVEL_OK);
    }
    ~Pghi()
    {
        if (p != nullptr)
            orvel_rtpghi_done_s(&p);
    }
    // Runs one execute into a fresh array, so the input survives for later comparison. The size of
    // in is not checked here; the caller must pass W * M2 coefficients.
    cvec run(const cvec& in, double stretch)
    {
        cvec out(in.size());
        EXPECT_EQ(orvel_rtpghi_execute_s(p, in.data(), stretch, out.data()), ORVEL_OK);
        return out;
    }
};

cvec randomFrame(std::mt19937& rng, size_t n)
{
    std::normal_distribution<float> d(0.0f, 1.0f);
    cvec c(n);
    // The braces evaluate left to right, so the real part takes the first draw and the imaginary
    // part the second. A given seed therefore yields the same frame on each run.
    for (auto& v : c)
        v = {d(rng), d(rng)};
    return c;
}

// Coefficients of a frame of cos(2 pi f t) centred at sample t0: a Hann window of gl
// samples centred on index 0 and a length-M DFT, bins 0 ... M/2.
cvec toneFrame(double f, double t0, int gl, int M)
{
    cvec c(M / 2 + 1);
    for (int m = 0; m <= M / 2; ++m) {
        std::complex<double> sum = 0.0;
        // The window is 0 at n = -gl/2 and 1 at n = 0. Since it is symmetric about index 0, the
        // bins near the tone all carry the tone's own phase at t0, which the steady-tone test
        // relies on.
        for (int n = -gl / 2; n < gl / 2; ++n) {
            const double g = 0.5 + 0.5 * std::cos(kTwoPi * n / gl);
            sum += g * std::cos(kTwoPi * f * (t0 + n)) * std::polar(1.0, -kTwoPi * m * n / M);
        }
        // The sum is kept in double and narrowed once at the end, so rounding inside this helper
        // stays far below the tolerances of the test that uses it.
        c[m] = {static_cast<float>(sum.real()), static_cast<float>(sum.imag())};
    }
    return c;
}

TEST(Rtpghi, DelaysByOneFrameAndPassesPhasesThroughAtStretchOne)
{
    std::mt19937 rng(3);
    const int W = 2, M = 64;
    Pghi pghi(W, 16, M);
    // Starts as zeros because the first call has no earlier frame to return; the loop then needs
    // no special case for call 0.
    cvec previous(W * pghi.M2, {0.0f, 0.0f});
    for (int call = 0; call < 6; ++call) {
        const cvec in = randomFrame(rng, previous.size());
        const cvec out = pghi.run(in, 1.0);
        for (size_t i = 0; i < out.size(); ++i) {
            // The tolerance grows with the magnitude but never drops below 2e-6, so coefficients
            // near zero are not held to a purely relative bound.
            EXPECT_NEAR(out[i].real(), previous[i].real(), 2e-6f * (1 + std::abs(previous[i])))
                << "call " << call << " coefficient " << i;
            EXPECT_NEAR(out[i].imag(), previous[i].imag(), 2e-6f * (1 + std::abs(previous[i])))
                << "call " << call << " coefficient " << i;
        }
        previous = in;
    }
}

TEST(Rtpghi, OnlyStretchesWithinATenThousandthOfOnePassPhasesThrough)
{
    struct Case {
        double stretch;
        bool passesThrough;
    };
    // The limit lies at a distance of 1e-4 from 1: 5e-5 on either side passes through, while 2e-4
    // is already integrated.
    const Case cases[] = {{1.0 + 5e-5, true}, {1.0 - 5e-5, true}, {1.0 + 2e-4, false},
                          {1.5, false},       {0.5, false}};
    for (const Case& c : cases) {
        // Seeding inside the loop gives each stretch the same two frames, so the cases differ in
        // the stretch alone.
        std::mt19937 rng(11);
        const int M = 64;
        Pghi pghi(1, 16, M);
        const cvec first = randomFrame(rng, pghi.M2);
        // This output is dropped: the first frame comes back from the second call, which is the
        // one compared below.
        pghi.run(first, c.stretch);
        const cvec out = pghi.run(randomFrame(rng, pghi.M2), c.stretch);
        // Largest phase error over the bins. Magnitudes must survive at every stretch, so the
        // phases are what tells pass-through from integration; one clearly changed bin is enough
        // to prove the latter.
        double worst = 0.0;
        for (int m = 0; m < pghi.M2; ++m) {
            EXPECT_NEAR(std::abs(out[m]), std::abs(first[m]), 1e-5 * (1 + std::abs(first[m])));
            worst = std::max(worst, std::abs(princarg(std::arg(out[m]) - std::arg(first[m]))));
        }
        if (c.passesThrough)
            EXPECT_LT(worst, 1e-5) << "stretch " << c.stretch;
        else
            EXPECT_GT(worst, 0.1) << "stretch " << c.stretch;
        // Exact equality: a stretch such as 1.00005 is handled as pass-through but must be
        // reported as it was passed, not snapped to 1.
        EXPECT_EQ(orvel_rtpghi_getstretch_s(pghi.p), c.stretch);
    }
}

TEST(Rtpghi, FirstCallOutputsZerosAndTheSecondTheFirstFramesMagnitudes)
{
    std::mt19937 rng(5);
    Pghi pghi(2, 16, 64);
    const cvec first = randomFrame(rng, 2 * pghi.M2);
    EXPECT_EQ(orvel_rtpghi_getstretch_s(pghi.p), 1.0);
    // Random input must still give zeros here, which shows that the output comes from the empty
    // history and not from the current frame.
    for (const auto& v : pghi.run(first, 1.5))
        EXPECT_EQ(std::abs(v), 0.0f);
    const cvec second = pghi.run(randomFrame(rng, first.size()), 1.5);
    for (size_t i = 0; i < first.size(); ++i)
        EXPECT_NEAR(std::abs(second[i]), std::abs(first[i]), 1e-5f * (1 + std::abs(first[i])));
}

TEST(Rtpghi, OutputMayOverwriteItsInput)
{
    std::mt19937 rng(8);
    // Two states with equal parameters see the same sequence of frames and stretches, so any
    // difference in output can come only from the shared buffer.
    Pghi separate(2, 16, 64), inPlace(2, 16, 64);
    for (int call = 0; call < 5; ++call) {
        // Even calls integrate at stretch 2 and odd calls pass through at 1, so both paths and the
        // switches between them run in place.
        const double stretch = call % 2 ? 1.0 : 2.0;
        cvec frame = randomFrame(rng, 2 * separate.M2);
        // The separate run has to come first, since the in-place call below overwrites frame with
        // its output.
        const cvec out = separate.run(frame, stretch);
        ASSERT_EQ(orvel_rtpghi_execute_s(inPlace.p, frame.data(), stretch, frame.data()), ORVEL_OK);
        EXPECT_EQ(frame, out) << "call " << call;
    }
}

TEST(Rtpghi, SynthesisPhasesStayWithinPlusMinusPi)
{
    // Integration adds up to pi * 1024 radians per frame in the top bins.
    std::mt19937 rng(6);
    // The top bin is 4096, whose centre advances 2 pi * 4096 / 8192 * 1024 = 1024 pi, about 3217
    // radians per frame. Without wrapping, a stored float phase would lose more precision with
    // each frame.
    const int a = 1024, M = 8192, hop = 683;
    Pghi pghi(1, a, M);
    for (int k = 0; k < 12; ++k) {
        pghi.run(randomFrame(rng, pghi.M2), double(a) / hop);
        // Reads the phases kept in the state, not the output, where cos and sin would hide a
        // missing wrap. The bound lies just above pi because the float nearest to pi is itself
        // slightly larger than pi.
        for (int m = 0; m < pghi.M2; ++m)
            ASSERT_LE(std::abs(pghi.p->phase[m]), 3.1415929f) << "frame " << k << " bin " << m;
    }
}

TEST(Rtpghi, SteadyToneStretchedByTwoAdvancesAtItsOwnFrequency)
{
    // An analysis hop of 32 against a synthesis hop of 64 is the stretch of 2 passed to run below.
    const int a = 64, M = 512, gl = 256, anaHop = 32;
    const double f = 40.3 / M;  // between bins 40 and 41
    const int peak = 40;
    // The bin centre alone would advance measurably differently.
    ASSERT_GT(std::abs(princarg(kTwoPi * peak / M * a - kTwoPi * f * a)), 0.2);
    Pghi pghi(1, a, M);
    float lastPeakPhase = 0.0f;
    for (int k = 0; k < 10; ++k) {
        // Successive frames are centred 32 samples apart in the input, while the output phase has
        // to advance as if they were 64 apart.
        const cvec out = pghi.run(toneFrame(f, 1000.0 + k * anaHop, gl, M), 2.0);
        const double peakPhase = std::arg(out[peak]);
        // The expected advance is 2 pi * 40.3 * 64 / 512, that is 5.0375 turns, or 0.236 radians
        // once wrapped. The earliest outputs are left out because their phase derivatives still
        // draw on the empty history.
        if (k >= 4) {
            // Output is frame k - 1; the two before it were analysed at the same hop.
            EXPECT_NEAR(princarg(peakPhase - lastPeakPhase - kTwoPi * f * a), 0.0, 1e-3)
                << "frame " << k;
            // Both neighbours lie inside the main lobe of the Hann window, where the bins of a
            // tone share one phase. Integration along frequency has to keep them locked to the
            // peak.
            for (int neighbour : {peak - 1, peak + 1})
                EXPECT_NEAR(princarg(std::arg(out[neighbour]) - peakPhase), 0.0, 1e-2)
                    << "frame " << k << " bin " << neighbour;
        }
        lastPeakPhase = static_cast<float>(peakPhase);
    }
}

// The analysis, the phase derivatives and the output of one call, recomputed operation by
// operation in the precision each step is pinned to, must match bit for bit. Three frames
// at three different hops, so that the current and previous hops differ.
TEST(Rtpghi, DerivativesAndOutputKeepTheirPrecisionStepByStep)
{
    std::mt19937 rng(13);
    const int a = 1024, M = 8192;
    Pghi pghi(1, a, M);
    const int M2 = pghi.M2;
    // With a = 1024 these give analysis hops of exactly 683, 700 and 651.
    const double stretches[] = {1024.0 / 683, 1024.0 / 700, 1024.0 / 651};
    cvec in, out;
    // After the loop, in is the third frame and out is the second one resynthesised; the checks
    // below depend on that one-frame offset.
    for (double stretch : stretches) {
        in = randomFrame(rng, M2);
        out = pghi.run(in, stretch);
    }

    const float* mag = pghi.p->mag;
    // Three frames of M2 phases lie one after another, oldest first: phi0 and phi2 surround phi1,
    // the frame being output. The magnitudes are ordered the same way, with the newest at 2 * M2.
    const float* phi0 = pghi.p->anaPhase;
    const float* phi1 = phi0 + M2;
    const float* phi2 = phi1 + M2;
    const double stretch = stretches[2], prevStretch = stretches[1];
    // The analysis hop is the synthesis hop divided by the stretch, rounded to whole samples. hc
    // leads from phi1 to phi2 and hp from phi0 to phi1.
    const int hc = static_cast<int>(std::round(a / stretch));
    const int hp = static_cast<int>(std::round(a / prevStretch));
    // The step in the output that belongs to the rounded hop, not a itself. For a = 16 and stretch
    // 1.5 the hop is 11 and S is 16.5.
    const double S = prevStretch * hp;
    // Narrowed to float before it is multiplied by the bin number. Multiplying in double and
    // narrowing afterwards could change the last bit and fail the exact comparisons.
    const float wc = static_cast<float>(kTwoPi * hc / M);
    const float wp = static_cast<float>(kTwoPi * hp / M);
    const float ws = static_cast<float>(S * kTwoPi / M);
    for (int m = 0; m < M2; ++m) {
        SCOPED_TRACE("bin " + std::to_string(m));
        const float re = in[m].real(), im = in[m].imag();
        ASSERT_EQ(mag[2 * M2 + m], std::hypot(re, im));
        ASSERT_EQ(phi2[m], static_cast<float>(std::atan2(double(im), double(re))));

        const float fm = static_cast<float>(m);
        // Takes the advance of the bin centre off the measured one. What remains is small for a
        // component near the bin, so wrapping it picks the right number of turns.
        const float dc = (phi2[m] - phi1[m]) - fm * wc;
        const float dp = (phi1[m] - phi0[m]) - fm * wp;
        const float ec = static_cast<float>(princarg(dc));
        const float ep = static_cast<float>(princarg(dp));
        // Averages the deviation per sample over the two hops, scales it to the output step and
        // puts the bin centre's advance back. A constant deviation of d radians per sample gives
        // ec = d * hc and ep = d * hp, hence S * d.
        const float tgrad = static_cast<float>(S * (double(ec) / (2.0 * hc) + double(ep) / (2.0 * hp))
                                               + double(fm * ws));
        ASSERT_EQ(pghi.p->tgrad[M2 + m], tgrad);

        float fgrad;
        if (m == 0 || m == M2 - 1) {
            fgrad = static_cast<float>(double(phi1[m]) * prevStretch);
        } else {
            // Each difference between neighbouring bins is wrapped before the two are averaged; a
            // jump of 2 pi in one of them would otherwise shift the mean by pi.
            const float uc = static_cast<float>(princarg(phi1[m + 1] - phi1[m]));
            const float ud = static_cast<float>(princarg(phi1[m] - phi1[m - 1]));
            fgrad = static_cast<float>(double(ud + uc) * 0.5 * prevStretch);
        }
        ASSERT_EQ(pghi.p->fgrad[m], fgrad);

        // The cosine and sine are taken in double, narrowed, and then multiplied in float. The
        // magnitude is that of the middle frame, which matches the one-frame delay.
        const double psi = pghi.p->phase[m];
        const float A = mag[M2 + m];
        ASSERT_EQ(out[m].real(), static_cast<float>(std::cos(psi)) * A);
        ASSERT_EQ(out[m].imag(), static_cast<float>(std::sin(psi)) * A);
    }
}

// One integration step on a five-bin frame whose order of visits is known: the peak of the
// previous frame starts along time, then frequency integration spreads up and down in the
// order of the current magnitudes; the last bin is below tolerance.
TEST(Rtpghi, HeapIntegrationFollowsTheMagnitudesAndGivesRandomPhasesBelowTolerance)
{
    orvel_rtpghiupdate_state_s* update = nullptr;
    ASSERT_EQ(orvel_rtpghiupdate_init_s(1, 8, 0.01, &update), ORVEL_OK);
    // Two frames of five magnitudes, the previous one first and the current one second; tgrad is
    // laid out the same way, whereas fgrad covers the current frame alone.
    const float s[10] = {0.1f, 0.2f, 0.9f, 0.3f, 0.1f, 1.0f, 5.0f, 9.0f, 4.0f, 0.09f};
    const float tgrad[10] = {0.5f, 1.5f, 2.5f, 3.5f, 4.5f, 0.7f, 1.7f, 2.7f, 3.7f, 4.7f};
    const float fgrad[5] = {0.11f, -0.23f, 0.37f, 0.41f, -0.53f};
    const float prev[5] = {1.0f, 2.0f, 3.0f, -1.0f, -2.0f};

    float expected[5];
    // Bin 2 holds the largest previous magnitude, 0.9, so it is visited first. The step in time
    // adds the mean of both frames' gradients to the old phase: (2.7 + 2.5) / 2 + 3 = 5.6.
    expected[2] = (tgrad[7] + tgrad[2]) * 0.5f + prev[2];
    // The current peak of 9 is visited next and reaches its neighbours before they can be reached
    // along time. Going up adds the mean gradient, 5.6 + 0.39 = 5.99; going down subtracts it, 5.6
    // - 0.07 = 5.53 for bin 1. The order of operands matters, as the results are compared exactly.
    expected[3] = (fgrad[3] + fgrad[2]) * 0.5f + expected[2];
    expected[1] = expected[2] - (fgrad[1] + fgrad[2]) * 0.5f;
    expected[0] = expected[1] - (fgrad[0] + fgrad[1]) * 0.5f;
    expected[4] = update->randPhase[0];  // 0.09 equals max * tol: below tolerance

    float out[5] = {};
    ASSERT_EQ(orvel_rtpghiupdate_execute_s(update, s, tgrad, fgrad, prev, out), ORVEL_OK);
    for (int m = 0; m < 5; ++m)
        EXPECT_EQ(out[m], expected[m]) << "bin " << m;
    EXPECT_EQ(update->randPhaseId, 1);

    // The previous phases and the output share one array here, so the old phases must be read
    // before they are overwritten.
    float shared[5] = {1.0f, 2.0f, 3.0f, -1.0f, -2.0f};
    ASSERT_EQ(orvel_rtpghiupdate_execute_s(update, s, tgrad, fgrad, shared, shared), ORVEL_OK);
    for (int m = 0; m < 4; ++m)
        EXPECT_EQ(shared[m], expected[m]) << "in place, bin " << m;
    // The second call goes on from the table position the first one left, so this bin gets the
    // next entry and is kept out of the loop above.
    EXPECT_EQ(shared[4], update->randPhase[1]);
    orvel_rtpghiupdate_done_s(&update);
    EXPECT_EQ(update, nullptr);
}

TEST(Rtpghi, RandomTableIsTheSameInEveryStateAndLiesInZeroToTwoPi)
{
    Pghi one(2, 16, 64), other(2, 16, 64);
    const orvel_rtpghiupdate_state_s* u = one.p->update;
    // Ten frames of random phases for each channel: 2 * 10 * 33 = 660 entries.
    ASSERT_EQ(u->randPhaseLen, 2 * 10 * one.M2);
    EXPECT_EQ(u->randPhaseId, 0);
    // Repeats the generator from seed 1 and relies on unsigned arithmetic wrapping at 32 bits. The
    // first state is 1103527590, which gives r = 16838 and a phase of about 3.229.
    std::uint32_t state = 1;
    for (int i = 0; i < u->randPhaseLen; ++i) {
        state = state * 1103515245u + 12345u;
        // r runs from 0 to 32767 inclusive, so dividing by 32767 lets the phase reach 2 pi itself.
        const int r = static_cast<int>((state / 65536u) % 32768u);
        ASSERT_EQ(u->randPhase[i], static_cast<float>(kTwoPi * r / 32767.0)) << "entry " << i;
        ASSERT_EQ(u->randPhase[i], other.p->update->randPhase[i]);
    }
}

TEST(Rtpghi, SilenceGivesSilenceAndUsesAFrameOfRandomPhasesPerChannel)
{
    std::mt19937 rng(2);
    const int W = 2;
    Pghi pghi(W, 16, 64);
    const int M2 = pghi.M2, tableLen = pghi.p->update->randPhaseLen;
    const cvec silence(W * M2, {0.0f, 0.0f});
    pghi.run(randomFrame(rng, silence.size()), 1.5);
    int expectedId = 0;
    for (int call = 1; call <= 12; ++call) {
        const double stretch = call == 6 ? 1.0 : 1.5;  // stretch 1 takes no random phases
        const cvec out = pghi.run(silence, stretch);
        // Each integrated call moves the position by 2 * 33 = 66 in a table of 660. Eleven of the
        // twelve calls count, so the position returns to 0 at call 11 and stands at 66 after call
        // 12.
        if (stretch != 1.0)
            expectedId = (expectedId + W * M2) % tableLen;
        EXPECT_EQ(pghi.p->update->randPhaseId, expectedId) << "call " << call;
        // Call 1 still returns the noise frame that was fed in before the loop, so silence is
        // expected from call 2 on.
        if (call >= 2) {
            for (const auto& v : out)
                ASSERT_EQ(std::abs(v), 0.0f) << "call " << call;
        }
    }
}

TEST(Rtpghi, ExecuteAllocatesNothing)
{
    std::mt19937 rng(4);
    // Declared before the state, so it is destroyed after the state has been released.
    razuzidtest::CountingAllocator memory;
    Pghi pghi(2, 1024, 8192);
    const cvec frame = randomFrame(rng, 2 * pghi.M2);
    cvec out(frame.size());
    const long before = memory.allocations();
    // Calls execute directly because run would create a vector each time. The stretches cover
    // pass-through at 1 and 1.00005 and analysis hops from 102 samples at stretch 10 up to 10240
    // at 0.1.
    for (double stretch : {1.0, 1.5, 0.1, 10.0, 1.00005, 2.0})
        ASSERT_EQ(orvel_rtpghi_execute_s(pghi.p, frame.data(), stretch, out.data()), ORVEL_OK);
    EXPECT_EQ(memory.allocations(), before);
    EXPECT_TRUE(memory.allAligned());
}

TEST(Rtpghi, FailedAllocationAtAnyStepLeavesNothingBehind)
{
    razuzidtest::CountingAllocator memory;
    razuzidtest::ErrorCapture errors;
    orvel_rtpghi_state_s* p = nullptr;
    ASSERT_EQ(orvel_rtpghi_init_s(2, 1024, 8192, 1e-6, &p), ORVEL_OK);
    // A successful init is used to count the allocations, so the loop below follows along when
    // init gains or loses one.
    const long needed = memory.allocations();
    orvel_rtpghi_done_s(&p);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(memory.liveBlocks(), 0);

    // Fails the first, second, ... last allocation in turn. Whatever was obtained before the
    // failing one has to be released again, and the caller's pointer has to stay null.
    for (long failing = 1; failing <= needed; ++failing) {
        errors.clear();
        memory.failAllocation(failing);
        orvel_rtpghi_state_s* q = nullptr;
        EXPECT_EQ(orvel_rtpghi_init_s(2, 1024, 8192, 1e-6, &q), ORVEL_E_OUT_OF_MEMORY);
        EXPECT_EQ(q, nullptr);
        EXPECT_EQ(memory.liveBlocks(), 0) << "allocation " << failing;
        EXPECT_EQ(errors.only().message, "Out of memory.") << "allocation " << failing;
        EXPECT_EQ(errors.only().code, ORVEL_E_OUT_OF_MEMORY);
    }
}

TEST(Rtpghi, BadArgumentsAreReportedUnderTheirOwnNames)
{
    razuzidtest::ErrorCapture errors;
    Pghi pghi(1, 16, 64);
    orvel_rtpghi_state_s* none = nullptr;
    // Every init below is refused, so made and madeUpdate must still be null at the end.
    orvel_rtpghi_state_s* made = nullptr;
    orvel_rtpghiupdate_state_s* noUpdate = nullptr;
    orvel_rtpghiupdate_state_s* madeUpdate = nullptr;
    cvec c(pghi.M2);
    // Two frames of 33 bins, the size that s and tgrad need for one channel with M = 64.
    float buf[66] = {};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    errors.clear();

    // The calls run while this array is initialised, in the order written, so errors already holds
    // their reports in table order. The stretch limit is 2 * 16 = 32, where the hop 16 / 32 still
    // rounds to 1; at 32.5 it would round to 0. At 1e-300 the hop would be far beyond the range of
    // int, so that value is refused although it is positive.
    const razuzidtest::Refusal cases[] = {
        {orvel_rtpghi_init_s(1, 16, 64, 1e-6, nullptr), ORVEL_E_NULL_ARGUMENT, "orvel_rtpghi_init_s",
         "p is a null-pointer."},
        {orvel_rtpghi_init_s(0, 16, 64, 1e-6, &made), ORVEL_E_NOT_POSITIVE, "orvel_rtpghi_init_s",
         "W must be positive"},
        {orvel_rtpghi_init_s(1, 0, 64, 1e-6, &made), ORVEL_E_NOT_POSITIVE, "orvel_rtpghi_init_s",
         "a must be positive (passed 0)"},
        {orvel_rtpghi_init_s(1, 16, -8, 1e-6, &made), ORVEL_E_NOT_POSITIVE, "orvel_rtpghi_init_s",
         "M must be positive"},
        {orvel_rtpghi_init_s(1, 16, 64, 0.0, &made), ORVEL_E_OUT_OF_RANGE, "orvel_rtpghi_init_s",
         "tol must be in range ]0,1["},
        {orvel_rtpghi_init_s(1, 16, 64, 1.0, &made), ORVEL_E_OUT_OF_RANGE, "orvel_rtpghi_init_s",
         "tol must be in range ]0,1["},
        {orvel_rtpghi_init_s(1, 16, 64, nan, &made), ORVEL_E_OUT_OF_RANGE, "orvel_rtpghi_init_s",
         "tol must be in range ]0,1["},
        {orvel_rtpghi_execute_s(nullptr, c.data(), 1.0, c.data()), ORVEL_E_NULL_ARGUMENT,
         "orvel_rtpghi_execute_s", "p is a null-pointer."},
        {orvel_rtpghi_execute_s(pghi.p, nullptr, 1.0, c.data()), ORVEL_E_NULL_ARGUMENT,
         "orvel_rtpghi_execute_s", "cin is a null-pointer."},
        {orvel_rtpghi_execute_s(pghi.p, c.data(), 1.0, nullptr), ORVEL_E_NULL_ARGUMENT,
         "orvel_rtpghi_execute_s", "cout is a null-pointer."},
        {orvel_rtpghi_execute_s(pghi.p, c.data(), nan, c.data()), ORVEL_E_OUT_OF_RANGE,
         "orvel_rtpghi_execute_s", "stretch must be positive and finite"},
        {orvel_rtpghi_execute_s(pghi.p, c.data(), 0.0, c.data()), ORVEL_E_OUT_OF_RANGE,
         "orvel_rtpghi_execute_s", "stretch must be positive and finite"},
        {orvel_rtpghi_execute_s(pghi.p, c.data(), -2.0, c.data()), ORVEL_E_OUT_OF_RANGE,
         "orvel_rtpghi_execute_s", "stretch must be positive and finite"},
        {orvel_rtpghi_execute_s(pghi.p, c.data(), std::numeric_limits<double>::infinity(), c.data()),
         ORVEL_E_OUT_OF_RANGE, "orvel_rtpghi_execute_s", "stretch must be positive and finite"},
        {orvel_rtpghi_execute_s(pghi.p, c.data(), 1e-300, c.data()), ORVEL_E_OUT_OF_RANGE,
         "orvel_rtpghi_execute_s", "stretch must be positive and finite"},
        {orvel_rtpghi_execute_s(pghi.p, c.data(), 32.5, c.data()), ORVEL_E_OUT_OF_RANGE,
         "orvel_rtpghi_execute_s", "stretch must be at most twice the synthesis hop (passed 32.5)"},
        {orvel_rtpghi_done_s(nullptr), ORVEL_E_NULL_ARGUMENT, "orvel_rtpghi_done_s",
         "p is a null-pointer."},
        {orvel_rtpghi_done_s(&none), ORVEL_E_NULL_ARGUMENT, "orvel_rtpghi_done_s",
         "*p is a null-pointer."},
        {orvel_rtpghiupdate_init_s(0, 64, 0.5, &madeUpdate), ORVEL_E_NOT_POSITIVE,
         "orvel_rtpghiupdate_init_s", "W must be positive"},
        {orvel_rtpghiupdate_init_s(1, 64, 1.5, &madeUpdate), ORVEL_E_OUT_OF_RANGE,
         "orvel_rtpghiupdate_init_s", "tol must be in range ]0,1["},
        {orvel_rtpghiupdate_execute_s(pghi.p->update, buf, buf, nullptr, buf, buf),
         ORVEL_E_NULL_ARGUMENT, "orvel_rtpghiupdate_execute_s", "fgrad is a null-pointer."},
        {orvel_rtpghiupdate_execute_s(pghi.p->update, buf, buf, buf, buf, nullptr),
         ORVEL_E_NULL_ARGUMENT, "orvel_rtpghiupdate_execute_s", "phaseOut is a null-pointer."},
        {orvel_rtpghiupdate_done_s(&noUpdate), ORVEL_E_NULL_ARGUMENT, "orvel_rtpghiupdate_done_s",
         "*p is a null-pointer."},
    };
    razuzidtest::expectRefusals(errors, cases);
    EXPECT_EQ(made, nullptr);
    EXPECT_EQ(madeUpdate, nullptr);
    EXPECT_EQ(orvel_rtpghi_getstretch_s(pghi.p), 1.0);  // the refused execute changed nothing
}

}  // namespace
