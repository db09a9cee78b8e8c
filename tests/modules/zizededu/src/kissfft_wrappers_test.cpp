// Real FFT plans: values against a direct DFT, in-place layout, argument checks and memory.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "orvel_test_support.h"

namespace {

using cfloat = std::complex<float>;
using cdouble = std::complex<double>;

// Samples have both signs, and callers treat the result as L samples per channel, one channel
// after the other. A fixed seed gives the same frame on each run.
std::vector<float> randomFrame(int n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> x(n);
    for (auto& v : x)
        v = dist(rng);
    return x;
}

const double kPi = 3.14159265358979323846;

// Bin k of the unnormalised DFT, summed in double precision.
cdouble directBin(const float* x, int L, int k)
{
    cdouble sum = 0.0;
    // The negative exponent is the forward direction; directInverse uses the positive one. Each
    // bin costs L terms, which is why the long length is checked on a few bins only.
    for (int n = 0; n < L; ++n)
        sum += double(x[n]) * std::polar(1.0, -2.0 * kPi * double(k) * double(n) / L);
    return sum;
}

// The L real samples whose bins 0 .. L/2 are X (conjugate-symmetric completion, real edge bins).
std::vector<double> directInverse(const cfloat* X, int L)
{
    std::vector<double> x(L);
    for (int n = 0; n < L; ++n) {
        // Bins 0 and L/2 have no mirror image and count once, and the factor of the latter is
        // cos(pi * n), which alternates 1, -1. For L = 2 the loop below is empty, leaving X[0] +
        // X[1] and X[0] - X[1].
        double sum = X[0].real() + X[L / 2].real() * (n % 2 == 0 ? 1.0 : -1.0);
        // Each inner bin k stands for itself and its conjugate at L - k; the two add up to twice
        // the real part. No division by L follows, so a forward and inverse pair has gain L.
        for (int k = 1; k < L / 2; ++k)
            sum += 2.0 * (cdouble(X[k]) * std::polar(1.0, 2.0 * kPi * double(k) * double(n) / L)).real();
        x[n] = sum;
    }
    return x;
}

// Owns one plan for the length of a scope. Whether in and out are the same address at construction
// matters: only a plan made that way can later be run in place.
struct Plan {
    orvel_fftreal_plan_s* p = nullptr;
    Plan(int L, int W, void* in, void* out, int inverse)
    {
        // A fatal assertion cannot be used in a constructor, so a failed init is recorded here and
        // p may stay null, which the destructor allows for.
        EXPECT_EQ(orvel_fftreal_init_common_s(L, W, in, out, inverse, &p), ORVEL_OK);
    }
    ~Plan()
    {
        if (p != nullptr)
            orvel_fftreal_done_s(&p);
    }
};

TEST(FftReal, ImpulseAndConstantAtTheEngineLength)
{
    const int L = 8192;
    std::vector<float> x(L, 0.0f);
    std::vector<cfloat> X(L / 2 + 1);
    Plan plan(L, 1, x.data(), X.data(), 0);

    // Only the term n = 0 contributes, and its factor is 1 at every k, so the bins must be exactly
    // 1 without rounding.
    x[0] = 1.0f;
    ASSERT_EQ(orvel_fftreal_execute_newarray_s(plan.p, x.data(), X.data()), ORVEL_OK);
    for (int k = 0; k <= L / 2; ++k)
        ASSERT_EQ(X[k], cfloat(1.0f, 0.0f)) << "bin " << k;

    // A constant puts everything into bin 0, where 8192 ones add up exactly in float. In the other
    // bins the terms cancel and only rounding noise may remain.
    std::fill(x.begin(), x.end(), 1.0f);
    ASSERT_EQ(orvel_fftreal_execute_newarray_s(plan.p, x.data(), X.data()), ORVEL_OK);
    EXPECT_EQ(X[0], cfloat(8192.0f, 0.0f));
    for (int k = 1; k <= L / 2; ++k)
        ASSERT_LT(std::abs(X[k]), 1e-2f) << "bin " << k;
}

// Lengths whose halves use every radix of the engine and one larger prime factor.
TEST(FftReal, ForwardAndInverseMatchTheDirectSumsOverSeveralChannels)
{
    // The halves are 1, 3, 5, 8, 12, 15, 7 and 4096. Length 2 is the smallest and has just the two
    // edge bins.
    for (int L : {2, 6, 10, 16, 24, 30, 14, 8192}) {
        SCOPED_TRACE("L = " + std::to_string(L));
        // Channels lie back to back, but with different strides: L floats in the time domain and
        // M2 bins in the frequency domain, for example 8192 and 4097.
        const int W = 2, M2 = L / 2 + 1;
        const auto x = randomFrame(L * W, unsigned(L));
        std::vector<cfloat> X(M2 * W);
        // Init takes a pointer to mutable memory, hence the cast. The signal is still read after
        // the transform, by the direct sums and the round trip, so a separate-array run has to
        // leave it as it was.
        Plan fwd(L, W, const_cast<float*>(x.data()), X.data(), 0);
        ASSERT_EQ(orvel_fftreal_execute_newarray_s(fwd.p, x.data(), X.data()), ORVEL_OK);

        // Checking all 4097 bins of a channel directly would take over 33 million terms; nine bins
        // and the last take ten times 8192.
        const int checkedBins = L > 64 ? 9 : M2;  // the long length: the first few bins and the last
        for (int w = 0; w < W; ++w) {
            for (int k = 0; k < M2; ++k) {
                if (k >= checkedBins && k != M2 - 1)
                    continue;
                const cdouble ref = directBin(x.data() + w * L, L, k);
                // The tolerance grows with L because the unnormalised sums do.
                ASSERT_NEAR(X[w * M2 + k].real(), ref.real(), 1e-4 * L) << "w " << w << " k " << k;
                ASSERT_NEAR(X[w * M2 + k].imag(), ref.imag(), 1e-4 * L) << "w " << w << " k " << k;
            }
            // The sine factors vanish at both edge bins for a real signal, and the engine must
            // deliver exact zeros there, not small residues.
            EXPECT_EQ(X[w * M2].imag(), 0.0f);
            EXPECT_EQ(X[w * M2 + M2 - 1].imag(), 0.0f);
        }

        std::vector<float> back(L * W);
        // The inverse reads the bins just checked, and directInverse reads them again below, so X
        // must survive this run too.
        Plan inv(L, W, X.data(), back.data(), 1);
        ASSERT_EQ(orvel_ifftreal_execute_newarray_s(inv.p, X.data(), back.data()), ORVEL_OK);
        // The round trip is not scaled, so each sample comes back L times as large.
        for (int i = 0; i < L * W; ++i)
            ASSERT_NEAR(back[i], double(L) * x[i], 1e-4 * L) << "sample " << i;
        // The direct inverse costs about L * L / 2 terms per channel, so length 8192 relies on the
        // round trip above.
        if (L <= 64)
            for (int w = 0; w < W; ++w) {
                const auto ref = directInverse(X.data() + w * M2, L);
                for (int n = 0; n < L; ++n)
                    ASSERT_NEAR(back[w * L + n], ref[n], 1e-4 * L);
            }
    }
}

TEST(FftReal, InverseIgnoresTheImaginaryPartsOfTheEdgeBins)
{
    const int L = 16, M2 = L / 2 + 1;
    std::vector<cfloat> X(M2), Y(M2);
    // The last bin, 8, gets an imaginary part of 4 here, so it has to be cleared below to make X a
    // valid half spectrum. Bin 0 already has 0.
    for (int k = 0; k < M2; ++k)
        X[k] = cfloat(float(k) - 3.0f, 0.5f * float(k));
    X[0].imag(0.0f);
    X[M2 - 1].imag(0.0f);
    // X and Y differ only in the imaginary parts of bins 0 and 8, so any difference in the outputs
    // comes from those.
    Y = X;
    Y[0].imag(7.0f);
    Y[M2 - 1].imag(-5.0f);

    std::vector<float> a(L), b(L);
    Plan inv(L, 1, X.data(), a.data(), 1);
    ASSERT_EQ(orvel_ifftreal_execute_newarray_s(inv.p, X.data(), a.data()), ORVEL_OK);
    // The plan was made for X and a, but the new-array call runs it on other buffers, provided
    // they are also separate.
    ASSERT_EQ(orvel_ifftreal_execute_newarray_s(inv.p, Y.data(), b.data()), ORVEL_OK);
    for (int n = 0; n < L; ++n)
        EXPECT_FLOAT_EQ(a[n], b[n]);
}

// In place each channel owns a block of M2 complex values (L + 2 floats): the second
// channel's signal starts at float L + 2.
TEST(FftReal, InPlacePlansUseOneBlockPerChannelAndMatchSeparateArrays)
{
    for (int L : {16, 8192}) {
        SCOPED_TRACE("L = " + std::to_string(L));
        const int W = 2, M2 = L / 2 + 1;
        const auto x = randomFrame(L * W, 7u);

        // The separate-array result serves as the reference for the in-place one.
        std::vector<cfloat> expected(M2 * W);
        Plan sep(L, W, const_cast<float*>(x.data()), expected.data(), 0);
        ASSERT_EQ(orvel_fftreal_execute_newarray_s(sep.p, x.data(), expected.data()), ORVEL_OK);

        // The marker stays in the two spare floats at the end of each channel's block, since only
        // L of the L + 2 are filled. The transform must not let them into its result.
        std::vector<cfloat> buf(M2 * W, cfloat(99.0f, 99.0f));
        // The standard lets an array of std::complex<float> be accessed as pairs of floats, real
        // part first.
        float* floats = reinterpret_cast<float*>(buf.data());
        // For L = 16 the second channel moves from float 16 of x to float 18 of the block layout.
        for (int w = 0; w < W; ++w)
            std::memcpy(floats + w * (L + 2), x.data() + w * L, sizeof(float) * L);
        // Passing the same address twice is what makes this an in-place plan with its own work
        // buffer.
        Plan fwd(L, W, buf.data(), buf.data(), 0);
        ASSERT_EQ(orvel_fftreal_execute_newarray_s(fwd.p, floats, buf.data()), ORVEL_OK);
        // Equality is exact: the in-place path must do the same arithmetic and differ only in
        // where the values lie.
        for (int i = 0; i < M2 * W; ++i)
            ASSERT_EQ(buf[i], expected[i]) << "coefficient " << i;

        Plan inv(L, W, buf.data(), buf.data(), 1);
        ASSERT_EQ(orvel_ifftreal_execute_newarray_s(inv.p, buf.data(), floats), ORVEL_OK);
        // Only the first L floats of each block are signal, so the two behind them are not
        // compared.
        for (int w = 0; w < W; ++w)
            for (int n = 0; n < L; ++n)
                ASSERT_NEAR(floats[w * (L + 2) + n], double(L) * x[w * L + n], 1e-4 * L);
    }
}

TEST(FftReal, BadArgumentsAreReportedAndWriteNothing)
{
    const int L = 8, M2 = L / 2 + 1;
    std::vector<float> x(L, 1.0f);
    std::vector<cfloat> X(M2, cfloat(5.0f, 5.0f));
    std::vector<float> y(L, 5.0f);
    // Both plans are made with separate arrays and so have no work buffer, which the in-place
    // cases in the table depend on.
    Plan fwd(L, 1, x.data(), X.data(), 0);
    Plan inv(L, 1, X.data(), y.data(), 1);
    // A recognisable address that is never dereferenced. Rejected arguments must leave the
    // caller's plan pointer as it was, unlike a failed allocation, which sets it to null.
    orvel_fftreal_plan_s* untouched = reinterpret_cast<orvel_fftreal_plan_s*>(&x);
    orvel_fftreal_plan_s* nullPlan = nullptr;

    struct Case {
        const char* what;
        std::function<int()> call;
        int code;
        const char* function;
        const char* message;
    };
    // The negative L case also passes W = 0, which fixes that the length is checked before the
    // channel count. The init cases hand over null arrays, yet the report is about the length or
    // W.
    const Case cases[] = {
        {"null pout", [&] { return orvel_fftreal_init_common_s(L, 1, nullptr, nullptr, 0, nullptr); },
         ORVEL_E_NULL_ARGUMENT, "orvel_fftreal_init_common_s", "p is a null-pointer."},
        {"odd L", [&] { return orvel_fftreal_init_common_s(7, 1, nullptr, nullptr, 0, &untouched); },
         ORVEL_E_BAD_LENGTH, "orvel_fftreal_init_common_s", "L must be even positive"},
        {"zero L", [&] { return orvel_fftreal_init_common_s(0, 1, nullptr, nullptr, 0, &untouched); },
         ORVEL_E_BAD_LENGTH, "orvel_fftreal_init_common_s", "L must be even positive"},
        {"negative L", [&] { return orvel_fftreal_init_common_s(-4, 0, nullptr, nullptr, 0, &untouched); },
         ORVEL_E_BAD_LENGTH, "orvel_fftreal_init_common_s", "L must be even positive"},
        {"zero W", [&] { return orvel_fftreal_init_common_s(L, 0, nullptr, nullptr, 0, &untouched); },
         ORVEL_E_NOT_POSITIVE, "orvel_fftreal_init_common_s", "W must be positive"},
        {"forward null plan", [&] { return orvel_fftreal_execute_newarray_s(nullptr, x.data(), X.data()); },
         ORVEL_E_NULL_ARGUMENT, "orvel_fftreal_execute_newarray_s", "p is a null-pointer."},
        {"forward null in", [&] { return orvel_fftreal_execute_newarray_s(fwd.p, nullptr, X.data()); },
         ORVEL_E_NULL_ARGUMENT, "orvel_fftreal_execute_newarray_s", "in is a null-pointer."},
        {"forward null out", [&] { return orvel_fftreal_execute_newarray_s(fwd.p, x.data(), nullptr); },
         ORVEL_E_NULL_ARGUMENT, "orvel_fftreal_execute_newarray_s", "out is a null-pointer."},
        {"forward in place without tmp",
         [&] { return orvel_fftreal_execute_newarray_s(fwd.p, reinterpret_cast<float*>(X.data()), X.data()); },
         ORVEL_E_NULL_ARGUMENT, "orvel_fftreal_execute_newarray_s", "p->tmp is a null-pointer."},
        {"inverse null plan", [&] { return orvel_ifftreal_execute_newarray_s(nullptr, X.data(), y.data()); },
         ORVEL_E_NULL_ARGUMENT, "orvel_ifftreal_execute_newarray_s", "pin is a null-pointer."},
        {"inverse null in", [&] { return orvel_ifftreal_execute_newarray_s(inv.p, nullptr, y.data()); },
         ORVEL_E_NULL_ARGUMENT, "orvel_ifftreal_execute_newarray_s", "in is a null-pointer."},
        {"inverse null out", [&] { return orvel_ifftreal_execute_newarray_s(inv.p, X.data(), nullptr); },
         ORVEL_E_NULL_ARGUMENT, "orvel_ifftreal_execute_newarray_s", "out is a null-pointer."},
        {"inverse in place without tmp",
         [&] { return orvel_ifftreal_execute_newarray_s(inv.p, X.data(), reinterpret_cast<float*>(X.data())); },
         ORVEL_E_NULL_ARGUMENT, "orvel_ifftreal_execute_newarray_s", "p->tmp is a null-pointer."},
        {"done null address", [&] { return orvel_fftreal_done_s(nullptr); },
         ORVEL_E_NULL_ARGUMENT, "orvel_fftreal_done_s", "p is a null-pointer."},
        {"done null plan", [&] { return orvel_fftreal_done_s(&nullPlan); },
         ORVEL_E_NULL_ARGUMENT, "orvel_fftreal_done_s", "*p is a null-pointer."},
    };

    // The copies are taken after both plans exist, so the comparisons below cover the failing
    // calls alone.
    const auto X0 = X;
    const auto y0 = y;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        razuzidtest::ErrorCapture errors;
        EXPECT_EQ(c.call(), c.code);
        const auto& r = errors.only();
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.function, c.function);
        EXPECT_EQ(r.message, c.message);
        EXPECT_EQ(X, X0);
        EXPECT_EQ(y, y0);
        EXPECT_EQ(untouched, reinterpret_cast<orvel_fftreal_plan_s*>(&x));
    }
}

TEST(FftReal, PlansTakeAlignedMemoryReleaseAllOfItAndExecuteWithoutAllocating)
{
    // The allocator has to be in place before init, otherwise the plan's own blocks would escape
    // the count.
    razuzidtest::CountingAllocator memory;
    const int L = 8192, M2 = L / 2 + 1;
    std::vector<cfloat> buf(M2);
    orvel_fftreal_plan_s* p = nullptr;

    ASSERT_EQ(orvel_fftreal_init_common_s(L, 1, buf.data(), buf.data(), 0, &p), ORVEL_OK);
    // The work buffer alone is 4097 complex values of 8 bytes, 32776 bytes.
    EXPECT_GE(memory.liveBytes(), sizeof(cfloat) * M2);  // tmp plus the engine state
    const long before = memory.allocations();
    ASSERT_EQ(orvel_fftreal_execute_newarray_s(p, reinterpret_cast<float*>(buf.data()), buf.data()), ORVEL_OK);
    EXPECT_EQ(memory.allocations(), before);
    ASSERT_EQ(orvel_fftreal_done_s(&p), ORVEL_OK);
    // The release also clears the caller's pointer, so a second release would be reported as a
    // null plan and not free the blocks twice.
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(memory.liveBlocks(), 0);
    EXPECT_TRUE(memory.allAligned());
}

// Record, engine state, in-place work buffer: a refusal at each step leaves nothing behind.
TEST(FftReal, FailedAllocationReleasesWhatWasBuiltAndClearsThePlan)
{
    struct Case {
        // The position of the refused request, counted from 1 within one init call.
        long failing;
        int code;
        const char* message;
    };
    // A refused engine state is reported as a failed plan and not as lack of memory, because the
    // engine only answers that it could not be made.
    const Case cases[] = {
        {1, ORVEL_E_OUT_OF_MEMORY, "Out of memory."},
        {2, ORVEL_E_PLAN_FAILED, "FFTW plan creation failed."},
        {3, ORVEL_E_OUT_OF_MEMORY, "Out of memory."},
    };
    std::vector<cfloat> buf(8192 / 2 + 1);
    for (const auto& c : cases) {
        SCOPED_TRACE("failing allocation " + std::to_string(c.failing));
        razuzidtest::CountingAllocator memory;
        razuzidtest::ErrorCapture errors;
        // The pointer starts as something other than null, so finding null after the failure
        // proves that init wrote it.
        orvel_fftreal_plan_s* p = reinterpret_cast<orvel_fftreal_plan_s*>(&buf);
        memory.failAllocation(c.failing);
        // Input and output are the same buffer here; without that there would be no third
        // allocation to refuse.
        EXPECT_EQ(orvel_fftreal_init_common_s(8192, 1, buf.data(), buf.data(), 0, &p), c.code);
        EXPECT_EQ(p, nullptr);
        EXPECT_EQ(errors.only().message, c.message);
        EXPECT_EQ(errors.only().function, "orvel_fftreal_init_common_s");
        EXPECT_EQ(memory.liveBlocks(), 0);
    }
}

// Allocation hooks that see every request and refuse the large ones, so that lengths whose
// engine state is many gigabytes can be tried without the memory.
std::vector<std::size_t> gRequests;
void* smallOnlyAlloc(std::size_t n)
{
    // The size is noted before the decision, so a refused request can be inspected as well.
    gRequests.push_back(n);
    void* block = nullptr;
    // The limit is 1 MiB. A request for 0 bytes is served as 1 byte, so null from this hook means
    // refusal. Blocks from posix_memalign may be released with std::free, the matching free hook
    // below.
    if (n > (1u << 20) || posix_memalign(&block, 64, n == 0 ? 1 : n) != 0)
        return nullptr;
    return block;
}

// The engine sizes its state in int arithmetic that wraps for half-lengths above INT_MAX / 3;
// the block it asked for would then be too short for the state it builds in it. Such a length
// is a plan that cannot be made, and the engine is never asked for memory.
TEST(FftReal, LengthsWhoseEngineSizeWouldWrapAreAFailedPlan)
{
#ifdef ORVEL_TEST_FFT_FFTW
    GTEST_SKIP() << "KISS FFT's own sizing; FFTW's engine asks for a buffer in size_t";
#endif
    struct Case {
        int L;
        bool engineAsked;
    };
    // Half of 1431655764 is 715827882, and three times that is 2147483646, just within int. The
    // next even length gives 2147483649, which is past INT_MAX. The last entry is the largest even
    // int.
    const Case cases[] = {
        {1431655764, true},  // the longest possible: its state of about 10 L bytes is asked for
        {1431655766, false},
        {2000000000, false},
        {2147483646, false},
    };
    // Two elements are enough because no plan is ever executed. The arrays differ, so no in-place
    // work buffer is requested either.
    float in[2] = {};
    cfloat out[2] = {};
    for (const auto& c : cases) {
        SCOPED_TRACE("L " + std::to_string(c.L));
        razuzidtest::ErrorCapture errors;
        gRequests.clear();
        orvel_alloc_hook = smallOnlyAlloc;
        orvel_free_hook = std::free;
        orvel_fftreal_plan_s* p = nullptr;
        const int status = orvel_fftreal_init_common_s(c.L, 1, in, out, 0, &p);
        // The hooks are taken out before the first check, so that a fatal assertion cannot leave
        // them active for later tests.
        orvel_alloc_hook = nullptr;
        orvel_free_hook = nullptr;
        // The caller sees the same status whether the engine was asked and refused or was never
        // asked; only the request count tells the two apart.
        EXPECT_EQ(status, ORVEL_E_PLAN_FAILED);
        EXPECT_EQ(p, nullptr);
        EXPECT_EQ(errors.only().message, "FFTW plan creation failed.");
        // The size check is fatal because the second element is read next.
        ASSERT_EQ(gRequests.size(), c.engineAsked ? 2u : 1u);  // the record, then the engine
        if (c.engineAsked) {
            // The bound is formed in double, since 5 * 1431655764 does not fit in an int.
            EXPECT_GE(double(gRequests[1]), 5.0 * c.L);
        }
    }
}

}  // namespace
