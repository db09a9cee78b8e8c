// Frame diagonal and canonical dual window of painless systems.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "orvel_test_support.h"

namespace {

// Position of index i in the FIR layout: centre and right half first, left half at the end.
int position(int i, int gl)
{
    // The half is rounded up, so an odd window keeps its centre on the right: gl 7 gives positions
    // 0, 1, 2, 3, -3, -2, -1, and gl 8 gives 0 to 3 and then -4 to -1.
    return i < (gl + 1) / 2 ? i : i - gl;
}

int residue(int t, int a)
{
    // The remainder in C++ takes the sign of t, so a negative position needs the extra a: for t =
    // -3 and a = 4 the inner remainder is -3, and adding 4 gives 1. The outer remainder brings
    // values that were already non-negative back below a.
    return ((t % a) + a) % a;
}

// d[x] = M times the sum of g[i]^2 over the samples whose position is x modulo a.
std::vector<double> directDiagonal(const std::vector<float>& g, int a, int M)
{
    const int gl = int(g.size());
    // One accumulator per residue class, kept in double so that the reference is more exact than
    // the float results it judges.
    std::vector<double> d(a, 0.0);
    for (int i = 0; i < gl; ++i)
        d[residue(position(i, gl), a)] += double(g[i]) * g[i];
    for (auto& v : d)
        v *= M;
    return d;
}

// Values stay at 0.1 or above, so a residue class that holds a sample has a positive sum and can
// be divided by. The seed fixes the sequence, which makes a failure repeatable.
std::vector<float> randomWindow(int gl, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(0.1f, 1.0f);
    std::vector<float> g(gl);
    for (auto& v : g)
        v = dist(rng);
    return g;
}

TEST(GabDual, HannOfTheEngineHasTheFlatDiagonalAndReconstructs)
{
    // M is at least gl, the painless condition, and the hop is a quarter of the window, so four
    // samples fall on each residue.
    const int gl = 4096, a = 1024, M = 8192;
    std::vector<float> g(gl), d(a), gd(gl);
    ASSERT_EQ(orvel_firwin_s(ORVEL_HANN, gl, g.data()), ORVEL_OK);
    ASSERT_EQ(orvel_gabframediag_s(g.data(), gl, a, M, d.data()), ORVEL_OK);
    // Four squared Hann samples a quarter window apart add up to 4 * 3/8 = 1.5, and 8192 * 1.5 =
    // 12288 at every x.
    for (int x = 0; x < a; ++x)
        ASSERT_NEAR(d[x], 12288.0f, 12288.0f * 8e-7f) << "x " << x;

    // With a flat diagonal the canonical dual is the window itself divided by 12288.
    ASSERT_EQ(orvel_gabdual_painless_s(g.data(), gl, a, M, gd.data()), ORVEL_OK);
    for (int i = 0; i < gl; ++i)
        ASSERT_NEAR(gd[i], g[i] / 12288.0, 1e-6 / 12288.0) << "index " << i;

    // Analysis with g, an unnormalised FFT round trip (gain M) and synthesis with gd overlap-add
    // at hop a: every position sees M times the sum over shifts of g * gd, which must be 1.
    for (int x = 0; x < a; ++x) {
        double sum = 0.0;
        for (int i = 0; i < gl; ++i)
            if (residue(position(i, gl), a) == x)
                sum += double(g[i]) * gd[i];
        ASSERT_NEAR(M * sum, 1.0, 1e-6) << "x " << x;
    }
}

// Odd lengths and lengths that are no multiple of the hop place the left half on other residues.
TEST(GabDual, DiagonalAndDualMatchTheDirectSumsForAnyLayout)
{
    struct Case {
        int gl, a, M;
    };
    // For gl 7 and a 3 the indices fall on residues 0, 1, 2, 0, 0, 1, 2. In the last case gl
    // equals a, so each class holds a single sample and the dual there is 1 / (M * g[i]).
    for (const Case c : {Case{8, 2, 8}, Case{7, 3, 8}, Case{9, 4, 16}, Case{10, 3, 12}, Case{5, 5, 6}}) {
        SCOPED_TRACE("gl " + std::to_string(c.gl) + " a " + std::to_string(c.a) + " M " + std::to_string(c.M));
        auto g = randomWindow(c.gl, unsigned(c.gl * 31 + c.a));
        // Index 1 shares its class with another sample only when the window spans two hops. With
        // gl 5 and a 5 it is alone, and zeroing it would make the diagonal 0 and the division
        // undefined.
        const bool withZero = c.gl >= 2 * c.a;  // keeps every residue class covered
        if (withZero)
            g[1] = 0.0f;  // zeros of the window stay zeros of the dual
        const auto ref = directDiagonal(g, c.a, c.M);

        std::vector<float> d(c.a), gd(c.gl);
        ASSERT_EQ(orvel_gabframediag_s(g.data(), c.gl, c.a, c.M, d.data()), ORVEL_OK);
        for (int x = 0; x < c.a; ++x)
            EXPECT_NEAR(d[x], ref[x], 1e-6 * ref[x]) << "x " << x;

        ASSERT_EQ(orvel_gabdual_painless_s(g.data(), c.gl, c.a, c.M, gd.data()), ORVEL_OK);
        if (withZero) {
            // Exact comparison is right here, because zero over a positive diagonal is zero
            // without rounding.
            EXPECT_EQ(gd[1], 0.0f);
        }
        for (int i = 0; i < c.gl; ++i) {
            // The expected dual divides each sample by the diagonal of its own class, taken from
            // the direct sums and not from the library's d, so an error in the diagonal cannot
            // hide in both.
            const double expected = g[i] / ref[residue(position(i, c.gl), c.a)];
            EXPECT_NEAR(gd[i], expected, 1e-6 * std::fabs(expected)) << "index " << i;
        }

        // The dual may overwrite its window.
        auto inPlace = g;
        // Since the window is also the output, every sample must have gone into the diagonal
        // before the first one is overwritten.
        ASSERT_EQ(orvel_gabdual_painless_s(inPlace.data(), c.gl, c.a, c.M, inPlace.data()), ORVEL_OK);
        EXPECT_EQ(inPlace, gd);
    }
}

TEST(GabDual, BadArgumentsAreReportedBeforeAnyAllocationAndWriteNothing)
{
    const std::vector<float> g(8, 0.5f);
    // A dual of the constant 0.5 window would be far from 9, so any write to the output shows up.
    const std::vector<float> untouched(8, 9.0f);
    struct Case {
        const char* what;
        // The call receives the output pointer as an argument, so each case runs on its own fresh
        // buffer.
        std::function<int(float*)> call;
        int code;
        const char* function;
        const char* message;
    };
    // Several cases hold more than one bad argument and so fix the order of the checks: null
    // pointers, then gl, then a, then M, then the frame condition, then the painless one. The zero
    // length case also has a hop of 0 and must still report gl.
    const Case cases[] = {
        {"diagonal, null window", [&](float* out) { return orvel_gabframediag_s(nullptr, 8, 2, 8, out); },
         ORVEL_E_NULL_ARGUMENT, "orvel_gabframediag_s", "g is a null-pointer."},
        {"diagonal, null output", [&](float*) { return orvel_gabframediag_s(g.data(), 8, 2, 8, nullptr); },
         ORVEL_E_NULL_ARGUMENT, "orvel_gabframediag_s", "d is a null-pointer."},
        {"null window first", [&](float*) { return orvel_gabdual_painless_s(nullptr, 0, 0, 0, nullptr); },
         ORVEL_E_NULL_ARGUMENT, "orvel_gabdual_painless_s", "g is a null-pointer."},
        {"null dual", [&](float*) { return orvel_gabdual_painless_s(g.data(), 0, 2, 8, nullptr); },
         ORVEL_E_NULL_ARGUMENT, "orvel_gabdual_painless_s", "gd is a null-pointer."},
        {"zero length", [&](float* out) { return orvel_gabdual_painless_s(g.data(), 0, 0, 8, out); },
         ORVEL_E_BAD_LENGTH, "orvel_gabdual_painless_s", "gl must be positive"},
        {"zero hop", [&](float* out) { return orvel_gabdual_painless_s(g.data(), 8, 0, 0, out); },
         ORVEL_E_NOT_POSITIVE, "orvel_gabdual_painless_s", "a must be positive"},
        {"negative channels", [&](float* out) { return orvel_gabdual_painless_s(g.data(), 8, 2, -8, out); },
         ORVEL_E_BAD_LENGTH, "orvel_gabdual_painless_s", "M must be positive"},
        {"hop as large as the channels", [&](float* out) { return orvel_gabdual_painless_s(g.data(), 8, 8, 8, out); },
         ORVEL_E_BAD_LENGTH, "orvel_gabdual_painless_s",
         "Not a frame. Check if M > a && gl >= a (passed M=8, a=8)"},
        {"window shorter than the hop", [&](float* out) { return orvel_gabdual_painless_s(g.data(), 2, 4, 2, out); },
         ORVEL_E_BAD_LENGTH, "orvel_gabdual_painless_s",
         "Not a frame. Check if M > a && gl >= a (passed M=2, a=4)"},
        {"window longer than the channels", [&](float* out) { return orvel_gabdual_painless_s(g.data(), 8, 2, 4, out); },
         ORVEL_E_BAD_LENGTH, "orvel_gabdual_painless_s", "Not painless. Check if M>=gl"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Both helpers are created anew for each case, so counts and reports do not carry over
        // from the one before.
        razuzidtest::CountingAllocator memory;
        razuzidtest::ErrorCapture errors;
        auto out = untouched;
        EXPECT_EQ(c.call(out.data()), c.code);
        EXPECT_EQ(errors.only().code, c.code);
        EXPECT_EQ(errors.only().function, c.function);
        EXPECT_EQ(errors.only().message, c.message);
        EXPECT_EQ(out, untouched);
        EXPECT_EQ(memory.allocations(), 0);
    }
}

TEST(GabDual, ScratchIsReleasedAndAFailedAllocationLeavesTheDualUntouched)
{
    const auto g = randomWindow(8, 3u);
    std::vector<float> gd(8, 9.0f);
    {
        // The inner block ends this allocator's life before the second one below is created.
        razuzidtest::CountingAllocator memory;
        ASSERT_EQ(orvel_gabdual_painless_s(g.data(), 8, 2, 8, gd.data()), ORVEL_OK);
        EXPECT_EQ(memory.allocations(), 1);
        EXPECT_EQ(memory.liveBlocks(), 0);
    }
    // The successful call filled gd with the dual, so the marker has to be restored before the
    // failure is tried.
    std::fill(gd.begin(), gd.end(), 9.0f);
    razuzidtest::CountingAllocator memory;
    razuzidtest::ErrorCapture errors;
    // The count of one above shows that this is the call's sole request, so refusing the first
    // covers its whole allocation path.
    memory.failAllocation(1);
    EXPECT_EQ(orvel_gabdual_painless_s(g.data(), 8, 2, 8, gd.data()), ORVEL_E_OUT_OF_MEMORY);
    EXPECT_EQ(errors.only().message, "Out of memory.");
    EXPECT_EQ(errors.only().function, "orvel_gabdual_painless_s");
    // This holds only if the scratch is obtained before the first write to the dual.
    EXPECT_EQ(gd, std::vector<float>(8, 9.0f));
    EXPECT_EQ(memory.liveBlocks(), 0);
}

}  // namespace
