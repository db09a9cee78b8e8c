// Per-frame transforms of real signals against direct sums in double precision: the window
// in FIR layout, the frame centred on index 0, zero-padding or folding to M, and back.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "orvel_test_support.h"

namespace {

using cfloat = std::complex<float>;
using cdouble = std::complex<double>;
const double kPi = 3.14159265358979323846;

// Owns one plan for the length of a scope, so a test that leaves early through a failed ASSERT
// still releases it. Don't copy an object: both copies would hold the same p and release it twice.
struct Transform {
    orvel_rtdgtreal_plan_s* p = nullptr;
    Transform(const std::vector<float>& g, int M, int direction)
    {
        // EXPECT is used because the ASSERT macros return from the function, which a constructor
        // does not allow. After a failed init p can still be null, and the tests then stop at
        // their ASSERT on the first execute call.
        EXPECT_EQ(orvel_rtdgtreal_commoninit_s(g.data(), int(g.size()), M, direction, &p), ORVEL_OK);
    }
    ~Transform()
    {
        // Releasing a null plan is itself a reported error, as the "done *p" row below checks, so
        // a failed init must skip the call.
        if (p != nullptr)
            orvel_rtdgtreal_done_s(&p);
    }
};

// A fixed seed gives the same values on each run. The distribution's exact output may differ
// between standard libraries, so the tests compute their references from these values instead of
// storing expected numbers.
std::vector<float> randomValues(size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> v(n);
    for (auto& x : v)
        x = dist(rng);
    return v;
}

// The % operator keeps the sign of the dividend, so a negative v needs the second step: mod(-8,
// 16) goes -8, then 8, then 8. m must be positive.
int mod(int v, int m) { return ((v % m) + m) % m; }

// Window value at frame position k: the FIR layout keeps the centre (frame sample gl/2) at 0.
double windowAt(const std::vector<float>& gfir, int k)
{
    // For gl 16, position 8 reads entry 0, position 0 wraps to entry 8 and position 15 reads entry
    // 7. For the odd gl 15 the centre is position 7, and position 0 reads entry 8.
    const int gl = int(gfir.size());
    return gfir[mod(k - gl / 2, gl)];
}

// gl is the length of both the window and the frame, M the transform length. The M values in the
// table are even because init refuses an odd one.
struct Sizes {
    int gl, M;
};
// Zero-padding (odd and even window), equal lengths, and a window longer than M (folding).
const std::vector<Sizes> kSizes = {{16, 32}, {15, 32}, {16, 16}, {32, 12}, {33, 16}};

// The reference needs no folding step, because the phase factor repeats every M samples. With gl
// 32 and M 12, frame samples 4, 16 and 28 lie at n = -12, 0 and 12, so they get the same phase and
// add up just as if they had been folded onto index 0.
TEST(RtDgtReal, ForwardIsTheDftOfTheCentredWindowedFrame)
{
    const int W = 2;
    for (const auto& s : kSizes) {
        SCOPED_TRACE("gl " + std::to_string(s.gl) + " M " + std::to_string(s.M));
        // A real frame is fully described by bins 0 to M/2, the rest being conjugates: 17 bins for
        // M 32 and 7 for M 12.
        const int M2 = s.M / 2 + 1;
        const std::vector<float> g = randomValues(s.gl, 7);
        const std::vector<float> f = randomValues(size_t(W) * s.gl, 11);
        // The fill value makes a bin that the transform leaves unwritten show up as a mismatch.
        std::vector<cfloat> c(size_t(W) * M2, cfloat(-1.0f, -1.0f));
        Transform t(g, s.M, ORVEL_TRANSFORM_FORWARD);
        // Channels lie one after the other: channel w starts at w * gl in the signal and at w * M2
        // in the coefficients.
        ASSERT_EQ(orvel_rtdgtreal_execute_s(t.p, f.data(), W, c.data()), ORVEL_OK);

        for (int w = 0; w < W; ++w)
            for (int m = 0; m < M2; ++m) {
                // The sum runs in double, so the tolerance below is there for the single-precision
                // result and not for the reference.
                cdouble ref = 0.0;
                for (int k = 0; k < s.gl; ++k)
                    ref += windowAt(g, k) * f[w * s.gl + k] *
                           std::polar(1.0, -2.0 * kPi * m * double(k - s.gl / 2) / s.M);
                ASSERT_NEAR(c[w * M2 + m].real(), ref.real(), 1e-4) << "channel " << w << " bin " << m;
                ASSERT_NEAR(c[w * M2 + m].imag(), ref.imag(), 1e-4) << "channel " << w << " bin " << m;
            }
    }
}

TEST(RtDgtReal, InverseIsTheWindowedInverseDftShiftedBack)
{
    const int W = 2;
    for (const auto& s : kSizes) {
        SCOPED_TRACE("gl " + std::to_string(s.gl) + " M " + std::to_string(s.M));
        const int M2 = s.M / 2 + 1;
        const std::vector<float> g = randomValues(s.gl, 3);
        // Two random floats per bin, one for the real part and one for the imaginary part.
        const std::vector<float> values = randomValues(size_t(W) * M2 * 2, 5);
        std::vector<cfloat> c(size_t(W) * M2);
        for (size_t i = 0; i < c.size(); ++i)
            c[i] = cfloat(values[2 * i], values[2 * i + 1]);
        for (int w = 0; w < W; ++w) {  // the edge bins of a real signal are real
            // Assigning a plain float also clears the imaginary part. For even M, bins 0 and M/2
            // are their own mirror images, so conjugate symmetry leaves no room for an imaginary
            // part there.
            c[w * M2] = c[w * M2].real();
            c[w * M2 + M2 - 1] = c[w * M2 + M2 - 1].real();
        }
        std::vector<float> f(size_t(W) * s.gl, -1.0f);
        Transform t(g, s.M, ORVEL_TRANSFORM_INVERSE);
        ASSERT_EQ(orvel_rtidgtreal_execute_s(t.p, c.data(), W, f.data()), ORVEL_OK);

        for (int w = 0; w < W; ++w)
            for (int k = 0; k < s.gl; ++k) {
                // Unnormalised real inverse DFT at n = k - gl/2, from the conjugate-symmetric bins.
                const int n = k - s.gl / 2;
                // y has period M in n. When the window is longer than M, frame samples M apart
                // share one y and differ only in the window value applied to them.
                double y = 0.0;
                for (int m = 0; m < s.M; ++m) {
                    // Bins above M/2 come from their mirror image. With M 12 and M2 7, m = 7 uses
                    // the conjugate of bin 5 and m = 11 that of bin 1.
                    const cdouble X = m < M2 ? cdouble(c[w * M2 + m]) : std::conj(cdouble(c[w * M2 + s.M - m]));
                    // The terms for m and M - m are conjugates, so their imaginary parts cancel
                    // over the whole sum and adding real parts alone loses nothing.
                    y += (X * std::polar(1.0, 2.0 * kPi * m * double(n) / s.M)).real();
                }
                ASSERT_NEAR(f[w * s.gl + k], windowAt(g, k) * y, 1e-4) << "channel " << w << " sample " << k;
            }
    }
}

// The impulse sits at gl/2 = 2048, which the transform moves to index 0, where the phase is zero
// for each bin. Any other placement would give a phase that turns with m. Exact equality is asked
// for because a single nonzero sample, weighted by the window's centre value, enters the
// transform.
TEST(RtDgtReal, ImpulseAtTheFrameCentreGivesUnitCoefficients)
{
    std::vector<float> g(4096);
    ASSERT_EQ(orvel_firwin_s(ORVEL_HANN, 4096, g.data()), ORVEL_OK);
    std::vector<float> f(4096, 0.0f);
    f[2048] = 1.0f;
    std::vector<cfloat> c(4097);
    Transform t(g, 8192, ORVEL_TRANSFORM_FORWARD);
    ASSERT_EQ(orvel_rtdgtreal_execute_s(t.p, f.data(), 1, c.data()), ORVEL_OK);
    for (int m = 0; m < 4097; ++m)
        ASSERT_EQ(c[m], cfloat(1.0f, 0.0f)) << "bin " << m;
}

// One row of the error table: a label for the trace, the call to make, and the code, function name
// and message that its report must carry.
struct BadCall {
    std::string what;
    std::function<int()> call;
    int code;
    std::string function;
    std::string message;
};

// Several rows break more than one rule at once to pin the order of the checks. "init gl" passes 0
// for both gl and M and expects the gl message, and "forward p" passes nulls and W = 0 and expects
// the complaint about p.
TEST(RtDgtReal, BadArgumentsReportAndWriteNothing)
{
    const std::vector<float> g(16, 1.0f);
    Transform fwd(g, 32, ORVEL_TRANSFORM_FORWARD);
    Transform inv(g, 32, ORVEL_TRANSFORM_INVERSE);
    std::vector<float> f(16, 0.5f);
    std::vector<cfloat> c(17, cfloat(0.5f, 0.5f));
    // out must stay null through the failing init calls, while none is the null plan handed to the
    // last row.
    orvel_rtdgtreal_plan_s* out = nullptr;
    orvel_rtdgtreal_plan_s* none = nullptr;

    const std::string init = "orvel_rtdgtreal_commoninit_s", ex = "orvel_rtdgtreal_execute_s",
                      iex = "orvel_rtidgtreal_execute_s", done = "orvel_rtdgtreal_done_s";
    // The lambdas capture by reference, so the plans and buffers they use have to be declared
    // before the table and live as long as it does.
    const std::vector<BadCall> table = {
        {"init g", [&] { return orvel_rtdgtreal_commoninit_s(nullptr, 16, 32, 0, &out); },
         ORVEL_E_NULL_ARGUMENT, init, "g is a null-pointer."},
        {"init pout", [&] { return orvel_rtdgtreal_commoninit_s(g.data(), 16, 32, 0, nullptr); },
         ORVEL_E_NULL_ARGUMENT, init, "pout is a null-pointer."},
        {"init gl", [&] { return orvel_rtdgtreal_commoninit_s(g.data(), 0, 0, 0, &out); },
         ORVEL_E_BAD_LENGTH, init, "gl must be positive"},
        {"init M", [&] { return orvel_rtdgtreal_commoninit_s(g.data(), 16, -2, 0, &out); },
         ORVEL_E_BAD_LENGTH, init, "M must be positive"},
        {"init direction", [&] { return orvel_rtdgtreal_commoninit_s(g.data(), 16, 32, 2, &out); },
         ORVEL_E_UNKNOWN_OPTION, init, "Unknown transform direction."},
        {"forward p", [&] { return orvel_rtdgtreal_execute_s(nullptr, nullptr, 0, nullptr); },
         ORVEL_E_NULL_ARGUMENT, ex, "p is a null-pointer."},
        {"forward f", [&] { return orvel_rtdgtreal_execute_s(fwd.p, nullptr, 1, c.data()); },
         ORVEL_E_NULL_ARGUMENT, ex, "f is a null-pointer."},
        {"forward c", [&] { return orvel_rtdgtreal_execute_s(fwd.p, f.data(), 1, nullptr); },
         ORVEL_E_NULL_ARGUMENT, ex, "c is a null-pointer."},
        {"forward W", [&] { return orvel_rtdgtreal_execute_s(fwd.p, f.data(), 0, c.data()); },
         ORVEL_E_NOT_POSITIVE, ex, "W must be positive"},
        {"forward on an inverse plan", [&] { return orvel_rtdgtreal_execute_s(inv.p, f.data(), 1, c.data()); },
         ORVEL_E_NULL_ARGUMENT, ex, "p->fwdplan is a null-pointer."},
        {"inverse p", [&] { return orvel_rtidgtreal_execute_s(nullptr, nullptr, 0, nullptr); },
         ORVEL_E_NULL_ARGUMENT, iex, "p is a null-pointer."},
        {"inverse c", [&] { return orvel_rtidgtreal_execute_s(inv.p, nullptr, 1, f.data()); },
         ORVEL_E_NULL_ARGUMENT, iex, "c is a null-pointer."},
        {"inverse f", [&] { return orvel_rtidgtreal_execute_s(inv.p, c.data(), 1, nullptr); },
         ORVEL_E_NULL_ARGUMENT, iex, "f is a null-pointer."},
        {"inverse W", [&] { return orvel_rtidgtreal_execute_s(inv.p, c.data(), -1, f.data()); },
         ORVEL_E_NOT_POSITIVE, iex, "W must be positive"},
        {"inverse on a forward plan", [&] { return orvel_rtidgtreal_execute_s(fwd.p, c.data(), 1, f.data()); },
         ORVEL_E_NULL_ARGUMENT, iex, "p->backplan is a null-pointer."},
        {"done p", [&] { return orvel_rtdgtreal_done_s(nullptr); }, ORVEL_E_NULL_ARGUMENT, done,
         "p is a null-pointer."},
        {"done *p", [&] { return orvel_rtdgtreal_done_s(&none); }, ORVEL_E_NULL_ARGUMENT, done,
         "*p is a null-pointer."},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.what);
        // A new capture for each row keeps the reports of one call apart from those of the next.
        razuzidtest::ErrorCapture errors;
        EXPECT_EQ(row.call(), row.code);
        const auto& report = errors.only();
        EXPECT_EQ(report.code, row.code);
        EXPECT_EQ(report.function, row.function);
        EXPECT_EQ(report.message, row.message);
        // Just a part of the path is compared, since the leading directories depend on how the
        // library was built.
        EXPECT_NE(report.file.find("rtdgtreal"), std::string::npos);
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(f[0], 0.5f);
        EXPECT_EQ(c[0], cfloat(0.5f, 0.5f));
    }
}

// The refusal is reported twice, innermost first: the FFT names the bad length, then init adds its
// own plan failure. The caller gets the outer code.
TEST(RtDgtReal, OddFftLengthIsRefusedByTheFftAndReportedAsAPlanFailure)
{
    razuzidtest::CountingAllocator memory;
    razuzidtest::ErrorCapture errors;
    const std::vector<float> g(16, 1.0f);
    orvel_rtdgtreal_plan_s* p = nullptr;
    EXPECT_EQ(orvel_rtdgtreal_commoninit_s(g.data(), 16, 33, ORVEL_TRANSFORM_FORWARD, &p),
              ORVEL_E_PLAN_FAILED);
    EXPECT_EQ(p, nullptr);
    // ASSERT is needed here, since the lines below index both reports.
    ASSERT_EQ(errors.reports().size(), 2u);
    EXPECT_EQ(errors.reports()[0].message, "L must be even positive");
    EXPECT_EQ(errors.reports()[1].function, "orvel_rtdgtreal_commoninit_s");
    EXPECT_EQ(errors.reports()[1].message, "FFTW plan creation failed.");
    // The blocks that init had obtained before the FFT refused must be gone again.
    EXPECT_EQ(memory.liveBlocks(), 0);
}

// Fails allocation 1, then 2, and so on, until init gets through because failAt lies beyond its
// last allocation. Each failing pass must leave no plan and no live block, so every cleanup path
// in init is walked once for each direction.
TEST(RtDgtReal, InitFreesAllOnEveryFailureAndExecuteAllocatesNothing)
{
    razuzidtest::CountingAllocator memory;
    std::vector<float> g(4096);
    ASSERT_EQ(orvel_firwin_s(ORVEL_HANN, 4096, g.data()), ORVEL_OK);
    for (int direction = 0; direction < 2; ++direction) {
        for (long failAt = 1;; ++failAt) {
            SCOPED_TRACE("direction " + std::to_string(direction) + " failing allocation " +
                         std::to_string(failAt));
            razuzidtest::ErrorCapture errors;
            memory.reset();
            memory.failAllocation(failAt);
            orvel_rtdgtreal_plan_s* p = nullptr;
            const int status = orvel_rtdgtreal_commoninit_s(g.data(), 4096, 8192, direction, &p);
            // On the successful pass the armed failure has not fired yet, so it is cleared before
            // the execute calls and the release.
            memory.failAllocation(0);
            if (status == ORVEL_OK) {
                // The first success comes one step after the last allocation that init makes, so
                // this demands at least four failing passes before it.
                ASSERT_GT(failAt, 4);  // record, window, two work buffers, the FFT plan
                // The vectors below use the standard allocator and not the library's, so they
                // don't disturb this count. Any change after the three runs comes from execute.
                const long afterInit = memory.allocations();
                std::vector<float> f(2 * 4096, 0.25f);
                std::vector<cfloat> c(2 * 4097);
                for (int i = 0; i < 3; ++i)
                    ASSERT_EQ(direction == 0 ? orvel_rtdgtreal_execute_s(p, f.data(), 2, c.data())
                                             : orvel_rtidgtreal_execute_s(p, c.data(), 2, f.data()),
                              ORVEL_OK);
                EXPECT_EQ(memory.allocations(), afterInit);
                ASSERT_EQ(orvel_rtdgtreal_done_s(&p), ORVEL_OK);
                EXPECT_EQ(memory.liveBlocks(), 0);
                break;
            }
            // Both codes are accepted, because the failing allocation may be one of init's own or
            // one made while the FFT plan is built.
            EXPECT_TRUE(status == ORVEL_E_OUT_OF_MEMORY || status == ORVEL_E_PLAN_FAILED) << status;
            EXPECT_EQ(p, nullptr);
            EXPECT_EQ(memory.liveBlocks(), 0);
            // The number of reports is left open: a failure inside the FFT can add its own report
            // to the one from init.
            EXPECT_FALSE(errors.reports().empty());
        }
    }
}

}  // namespace
