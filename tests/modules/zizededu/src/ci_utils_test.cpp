// Circular shift, folding and periodising, each in place and out of place.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

#include "orvel_test_support.h"

namespace {

using Floats = std::vector<float>;

// Runs op out of place (into a fresh array) and in place (on a copy of the input padded to
// the output length) and checks both against expected.
void expectBothWays(const Floats& in, const Floats& expected,
                    const std::function<int(const float*, float*)>& op)
{
    // The filler of -99 makes an element that op fails to write show up as a mismatch.
    Floats out(expected.size(), -99.0f);
    ASSERT_EQ(op(in.data(), out.data()), ORVEL_OK);
    EXPECT_EQ(out, expected) << "out of place";

    // Folding may shrink the data and periodising may extend it, so the shared buffer takes the
    // larger of both lengths. Filler behind the input also exposes a read past its end.
    Floats buf(std::max(in.size(), expected.size()), -99.0f);
    std::copy(in.begin(), in.end(), buf.begin());
    ASSERT_EQ(op(buf.data(), buf.data()), ORVEL_OK);
    // Only the output length is compared: after a fold to fewer elements, what is left behind it
    // in the buffer is not part of the result.
    EXPECT_EQ(Floats(buf.begin(), buf.begin() + long(expected.size())), expected) << "in place";
}

Floats iota(int n)
{
    // The values 1 ... n are distinct and nonzero, so a misplaced element cannot pass for another
    // one or for a cleared one.
    Floats v(n);
    std::iota(v.begin(), v.end(), 1.0f);
    return v;
}

// out[(n + shift) mod L] = in[n], straight from the definition.
Floats directShift(const Floats& in, long shift)
{
    const long L = long(in.size());
    Floats out(in.size());
    // The remainder in C++ keeps the sign of the dividend, hence the second step: for n = 0, shift
    // = -1 and L = 4 the first remainder is -1, and adding 4 turns it into index 3.
    for (long n = 0; n < L; ++n)
        out[((n + shift) % L + L) % L] = in[n];
    return out;
}

TEST(CircShift, ExamplesInPlaceAndOutOfPlace)
{
    struct Case {
        Floats in;
        int shift;
        Floats expected;
    };
    // A positive shift moves elements towards higher indices. Shifts are taken modulo the length,
    // so 9 acts as 1 on four elements, and 4 and -4 change nothing.
    const Case cases[] = {
        {{1, 2, 3, 4}, -1, {2, 3, 4, 1}},
        {{1, 2, 3, 4}, 1, {4, 1, 2, 3}},
        {{1, 2, 3, 4}, 9, {4, 1, 2, 3}},
        {{1, 2, 3, 4}, 0, {1, 2, 3, 4}},
        {{1, 2, 3, 4}, 4, {1, 2, 3, 4}},
        {{1, 2, 3, 4}, -4, {1, 2, 3, 4}},
        {{5}, 7, {5}},
        {{5}, -3, {5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("L " + std::to_string(c.in.size()) + " shift " + std::to_string(c.shift));
        expectBothWays(c.in, c.expected, [&](const float* in, float* out) {
            return orvel_circshift_s(in, int(c.in.size()), c.shift, out);
        });
    }
}

// Lengths and shifts whose in-place rotation has one, two, four or many cycles, and shifts at
// the ends of the int range.
TEST(CircShift, MatchesTheDefinitionForManyCycleStructures)
{
    struct Case {
        int L, shift;
    };
    // An in-place rotation splits into gcd(L, |shift|) cycles: one for 7 and 3, two for 6 and 2,
    // four for 12 and 8, and 2048 swaps for 4096 and 2048. INT_MIN has no positive counterpart in
    // int, so the shift has to be reduced without negating it first.
    for (const Case c : {Case{6, 2}, Case{8, 4}, Case{8, -6}, Case{7, 3}, Case{12, 8}, Case{4096, 2048},
                         Case{4096, -2048}, Case{9, INT_MAX}, Case{10, INT_MIN}}) {
        SCOPED_TRACE("L " + std::to_string(c.L) + " shift " + std::to_string(c.shift));
        const Floats in = iota(c.L);
        expectBothWays(in, directShift(in, c.shift), [&](const float* i, float* o) {
            return orvel_circshift_s(i, c.L, c.shift, o);
        });
    }
}

TEST(FoldArray, ExamplesInPlaceAndOutOfPlace)
{
    struct Case {
        Floats in;
        int offset, Lfold;
        Floats expected;
    };
    // Element n is added to out[(n + offset) mod Lfold]. For 1 ... 8 folded to 3 with offset 0 the
    // sums are 1 + 4 + 7 = 12, 2 + 5 + 8 = 15 and 3 + 6 = 9. Offsets 1, -2 and 7 agree modulo 3
    // and so give the same result, and positions that no element reaches are zero.
    const Case cases[] = {
        {iota(8), 0, 3, {12, 15, 9}},
        {iota(8), 1, 3, {9, 12, 15}},
        {iota(8), -2, 3, {9, 12, 15}},
        {iota(8), 7, 3, {9, 12, 15}},
        {{1, 2}, 0, 4, {1, 2, 0, 0}},
        {{1, 2}, 1, 4, {0, 1, 2, 0}},
        {{1, 2}, -1, 4, {2, 0, 0, 1}},
        {iota(4), 2, 4, {3, 4, 1, 2}},
        {iota(5), INT_MIN, 2, {9, 6}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("Lin " + std::to_string(c.in.size()) + " offset " + std::to_string(c.offset) +
                     " Lfold " + std::to_string(c.Lfold));
        expectBothWays(c.in, c.expected, [&](const float* in, float* out) {
            return orvel_fold_array_s(in, int(c.in.size()), c.offset, c.Lfold, out);
        });
    }
}

// Sums are formed in increasing order of n, the same in place and out of place: values whose
// float sum depends on the order show it.
TEST(FoldArray, AccumulatesInIncreasingOrderBothWays)
{
    // With offset 1 and two outputs, the odd elements land in out[0] and the even ones in out[1],
    // which is why second comes first in the expected result.
    const Floats in = {1.0f, 1e8f, 3.0f, -1e8f, 0.5f, 7.0f};
    const float first = ((1.0f + 3.0f) + 0.5f);
    // In increasing order the large values cancel first and leave 7. Floats near 1e8 are 8 apart,
    // so adding from the end would round 7 - 1e8 to -99999992 and give 8.
    const float second = ((1e8f + -1e8f) + 7.0f);
    expectBothWays(in, {second, first}, [&](const float* i, float* o) {
        return orvel_fold_array_s(i, 6, 1, 2, o);
    });
}

TEST(PeriodizeArray, ExamplesInPlaceAndOutOfPlace)
{
    struct Case {
        Floats in;
        int Lout;
        Floats expected;
    };
    // Element n of the output is in[n mod Lin]. A length of 8 holds two whole periods and the
    // first two elements of a third, while a length below Lin just cuts the input off.
    const Case cases[] = {
        {{1, 2, 3}, 8, {1, 2, 3, 1, 2, 3, 1, 2}},
        {{1, 2, 3}, 6, {1, 2, 3, 1, 2, 3}},
        {{1, 2, 3}, 3, {1, 2, 3}},
        {{1, 2, 3}, 2, {1, 2}},
        {{4}, 3, {4, 4, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("Lin " + std::to_string(c.in.size()) + " Lout " + std::to_string(c.Lout));
        expectBothWays(c.in, c.expected, [&](const float* in, float* out) {
            return orvel_periodize_array_s(in, int(c.in.size()), c.Lout, out);
        });
    }
}

TEST(ArrayUtilities, BadArgumentsAreReportedInOrderAndWriteNothing)
{
    const Floats in = {1, 2, 3, 4};
    struct Case {
        const char* what;
        // Kept as a callable so that each call runs inside the loop, under its own error capture,
        // and not while the table is being built.
        std::function<int(float*)> call;
        int code;
        const char* function;
        const char* message;
    };
    // Most entries break several rules at once, which pins the order of the checks: null pointers
    // come before lengths, in before out, and the input length before the output length. The call
    // with a null input and zero lengths must therefore report the null pointer.
    const Case cases[] = {
        {"shift, null in", [&](float* out) { return orvel_circshift_s(nullptr, 0, 1, out); },
         ORVEL_E_NULL_ARGUMENT, "orvel_circshift_s", "in is a null-pointer."},
        {"shift, null out", [&](float*) { return orvel_circshift_s(in.data(), 0, 1, nullptr); },
         ORVEL_E_NULL_ARGUMENT, "orvel_circshift_s", "out is a null-pointer."},
        {"shift, zero length", [&](float* out) { return orvel_circshift_s(in.data(), 0, 1, out); },
         ORVEL_E_BAD_LENGTH, "orvel_circshift_s", "L must be positive"},
        {"shift, negative length", [&](float* out) { return orvel_circshift_s(in.data(), -4, 1, out); },
         ORVEL_E_BAD_LENGTH, "orvel_circshift_s", "L must be positive"},
        {"fold, null in", [&](float* out) { return orvel_fold_array_s(nullptr, 0, 0, 0, out); },
         ORVEL_E_NULL_ARGUMENT, "orvel_fold_array_s", "in is a null-pointer."},
        {"fold, null out", [&](float*) { return orvel_fold_array_s(in.data(), 0, 0, 0, nullptr); },
         ORVEL_E_NULL_ARGUMENT, "orvel_fold_array_s", "out is a null-pointer."},
        {"fold, zero Lin", [&](float* out) { return orvel_fold_array_s(in.data(), 0, 0, 0, out); },
         ORVEL_E_BAD_LENGTH, "orvel_fold_array_s", "Lin must be positive"},
        {"fold, zero Lfold", [&](float* out) { return orvel_fold_array_s(in.data(), 4, 0, 0, out); },
         ORVEL_E_BAD_LENGTH, "orvel_fold_array_s", "Lfold must be positive"},
        {"periodize, null in", [&](float* out) { return orvel_periodize_array_s(nullptr, 0, 0, out); },
         ORVEL_E_NULL_ARGUMENT, "orvel_periodize_array_s", "in is a null-pointer."},
        {"periodize, null out", [&](float*) { return orvel_periodize_array_s(in.data(), 0, 0, nullptr); },
         ORVEL_E_NULL_ARGUMENT, "orvel_periodize_array_s", "out is a null-pointer."},
        {"periodize, zero Lin", [&](float* out) { return orvel_periodize_array_s(in.data(), 0, 0, out); },
         ORVEL_E_BAD_LENGTH, "orvel_periodize_array_s", "Lin must be positive"},
        {"periodize, zero Lout", [&](float* out) { return orvel_periodize_array_s(in.data(), 4, 0, out); },
         ORVEL_E_BAD_LENGTH, "orvel_periodize_array_s", "Lout must be positive"},
    };
    // A known pattern in the output buffer: a refused call has to leave all eight values as they
    // were, so the arguments must be checked before anything is written.
    const Floats untouched(8, 9.0f);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Created anew for each case, so that only() refers to the report of this call.
        razuzidtest::ErrorCapture errors;
        Floats out = untouched;
        EXPECT_EQ(c.call(out.data()), c.code);
        EXPECT_EQ(errors.only().code, c.code);
        EXPECT_EQ(errors.only().function, c.function);
        EXPECT_EQ(errors.only().message, c.message);
        EXPECT_EQ(out, untouched);
    }
}

}  // namespace
