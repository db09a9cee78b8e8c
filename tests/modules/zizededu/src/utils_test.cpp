// Conversions between real and complex arrays, in place and out of place.
#include <gtest/gtest.h>

#include <complex>
#include <functional>
#include <vector>

#include "orvel_test_support.h"

namespace {

using cfloat = std::complex<float>;

TEST(RealComplex, ConversionsOutOfPlace)
{
    const std::vector<float> re = {1.5f, -2.0f, 0.0f, 7.25f};
    // The nines show that the imaginary parts are really set to zero and not just left as they
    // were.
    std::vector<cfloat> c(4, cfloat(9.0f, 9.0f));
    ASSERT_EQ(orvel_real2complex_array_s(re.data(), 4, c.data()), ORVEL_OK);
    EXPECT_EQ(c, (std::vector<cfloat>{{1.5f, 0}, {-2.0f, 0}, {0, 0}, {7.25f, 0}}));

    const std::vector<cfloat> z = {{1, 2}, {3, 4}, {-5, 6}};
    std::vector<float> out(3, 9.0f);
    ASSERT_EQ(orvel_complex2real_array_s(z.data(), 3, out.data()), ORVEL_OK);
    EXPECT_EQ(out, (std::vector<float>{1, 3, -5}));
}

// In place the buffer holds 2L floats: the reals sit at its start.
TEST(RealComplex, InPlaceRoundTripRestoresTheReals)
{
    // Widening in place puts element i into floats 2i and 2i + 1, so an ascending loop would
    // destroy reals it has not read yet. With L = 2, writing element 0 clears float 1, which still
    // holds the second real. L = 1 has nothing to overwrite.
    for (int L : {1, 2, 5, 64}) {
        SCOPED_TRACE(L);
        // The unused upper half holds -1, so a slot the conversion misses shows up as a wrong real
        // or imaginary part.
        std::vector<float> buf(2 * L, -1.0f);
        for (int i = 0; i < L; ++i)
            buf[i] = float(i) + 0.5f;
        // The conversion overwrites the buffer, so the expected values are copied out first.
        const std::vector<float> reals(buf.begin(), buf.begin() + L);

        // Both pointers name the same memory, read as interleaved real and imaginary floats.
        auto* complexView = reinterpret_cast<orvel_complex_s*>(buf.data());
        ASSERT_EQ(orvel_real2complex_array_s(buf.data(), L, complexView), ORVEL_OK);
        for (int i = 0; i < L; ++i)
            ASSERT_EQ(complexView[i], cfloat(reals[i], 0.0f)) << "index " << i;

        complexView[0].imag(42.0f);  // imaginary parts are dropped
        ASSERT_EQ(orvel_complex2real_array_s(complexView, L, buf.data()), ORVEL_OK);
        // Just the first L floats are compared; what the call leaves in the upper half is not part
        // of the contract checked here.
        EXPECT_EQ(std::vector<float>(buf.begin(), buf.begin() + L), reals);
    }
}

// The rows with a null pointer also pass length 0 and still expect the null message, which fixes
// the order: pointers are checked before the length.
TEST(RealComplex, BadArgumentsAreReportedInOrderAndWriteNothing)
{
    const std::vector<float> re(4, 1.0f);
    const std::vector<cfloat> z(4, cfloat(1.0f, 1.0f));
    struct Case {
        const char* what;
        // The output buffer comes in as a parameter, so the same row works on a buffer made new
        // for each run. Rows that test a null output ignore it.
        std::function<int(float*)> call;
        int code;
        const char* function;
        const char* message;
    };
    auto asComplex = [](float* p) { return reinterpret_cast<orvel_complex_s*>(p); };
    const Case cases[] = {
        {"to real, null in", [&](float* out) { return orvel_complex2real_array_s(nullptr, 0, out); },
         ORVEL_E_NULL_ARGUMENT, "orvel_complex2real_array_s", "in is a null-pointer."},
        {"to real, null out", [&](float*) { return orvel_complex2real_array_s(z.data(), 0, nullptr); },
         ORVEL_E_NULL_ARGUMENT, "orvel_complex2real_array_s", "out is a null-pointer."},
        {"to real, zero length", [&](float* out) { return orvel_complex2real_array_s(z.data(), 0, out); },
         ORVEL_E_BAD_LENGTH, "orvel_complex2real_array_s", "L must be positive"},
        {"to complex, null in", [&](float* out) { return orvel_real2complex_array_s(nullptr, 0, asComplex(out)); },
         ORVEL_E_NULL_ARGUMENT, "orvel_real2complex_array_s", "in is a null-pointer."},
        {"to complex, null out", [&](float*) { return orvel_real2complex_array_s(re.data(), 0, nullptr); },
         ORVEL_E_NULL_ARGUMENT, "orvel_real2complex_array_s", "out is a null-pointer."},
        {"to complex, negative length",
         [&](float* out) { return orvel_real2complex_array_s(re.data(), -1, asComplex(out)); },
         ORVEL_E_BAD_LENGTH, "orvel_real2complex_array_s", "L must be positive"},
    };
    // Eight floats are room for four complex values, the longest input here, so even a call that
    // wrongly wrote its output would stay in bounds and be caught by the comparison.
    const std::vector<float> untouched(8, 9.0f);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        razuzidtest::ErrorCapture errors;
        // A new copy for each row keeps a stray write in one case from failing the next.
        std::vector<float> out = untouched;
        EXPECT_EQ(c.call(out.data()), c.code);
        EXPECT_EQ(errors.only().code, c.code);
        EXPECT_EQ(errors.only().function, c.function);
        EXPECT_EQ(errors.only().message, c.message);
        EXPECT_EQ(out, untouched);
    }
}

}  // namespace
