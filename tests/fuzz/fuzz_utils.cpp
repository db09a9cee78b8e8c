// Array utilities: random lengths, shifts and offsets at the int edges, in place and out
// of place, each result compared with a plain reference computed here.
#include "fuzz_support.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Draws two lengths, a shift and an in-place flag, then hands random samples to one of five array
// functions. A status is first matched with the error reports, and only a successful result is
// compared with values worked out from orig, the copy taken before the call because an in-place
// call overwrites src. Target indices are wrapped into [0, m) even when the shift is negative.
long long positiveMod(long long v, long long m) { return ((v % m) + m) % m; }

// Comparing bits lets a copied NaN match itself, which == would not, and tells 0.0 from -0.0.
bool same(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

ORVEL_FUZZ_GROUP(utils)
{
    using namespace razuzidtest;
    // The outer min catches the INT_MAX that pickInt can return; zero and negative lengths pass
    // through to test the refusals.
    const int L1 = std::min(pickInt(in, -2, 300), 300);
    const int L2 = std::min(pickInt(in, -2, 300), 300);
    const int shift = pickInt(in, -700, 700);
    const bool inPlace = in.ConsumeBool();
    const std::size_t room = bufferSize(std::max(L1, L2));
    // Twice the room, because the complex cases view these floats as real and imaginary pairs.
    std::vector<float> src(2 * room), dst(2 * room);
    fillSamples(in, src.data(), src.size());
    const std::vector<float> orig = src;
    float* out = inPlace ? src.data() : dst.data();
    int status = ORVEL_OK;

    switch (in.ConsumeIntegralInRange<int>(0, 4)) {
    case 0:
        status = orvel_circshift_s(src.data(), L1, shift, out);
        expectReported(status, "orvel_circshift_s");
        // With L1 = 5 and shift = -2, sample 0 must land at index 3. The sum is formed in long
        // long because n plus a shift of INT_MAX does not fit an int.
        if (status == ORVEL_OK)
            for (int n = 0; n < L1; ++n)
                if (!same(out[positiveMod(static_cast<long long>(n) + shift, L1)], orig[n]))
                    fail("orvel_circshift_s moved a sample to the wrong place", n);
        break;
    case 1: {
        if (inPlace && L2 > L1)
            break;  // folding in place needs the output to fit where the input was
        status = orvel_fold_array_s(src.data(), L1, shift, L2, out);
        expectReported(status, "orvel_fold_array_s");
        if (status != ORVEL_OK)
            break;
        // Built only after a success, since a negative L2 would convert to an enormous vector
        // size.
        std::vector<double> expect(L2, 0.0);
        bool finite = true;
        for (int n = 0; n < L1; ++n) {
            // With L2 = 4 and shift = 1, samples 3 and 7 both add to element 0.
            expect[positiveMod(static_cast<long long>(n) + shift, L2)] += orig[n];
            // A single NaN or infinity in the input turns off the comparison for the whole result.
            finite = finite && std::isfinite(orig[n]);
        }
        // Sums are compared loosely: the order of the additions is the library's choice.
        for (int k = 0; k < L2 && finite; ++k)
            if (std::fabs(expect[k]) < 1e30 &&
                std::fabs(out[k] - expect[k]) > 1e-4 * (1.0 + std::fabs(expect[k])))
                fail("orvel_fold_array_s summed the wrong samples", k);
        break;
    }
    case 2:
        if (inPlace && L2 > L1)
            break;
        status = orvel_periodize_array_s(src.data(), L1, L2, out);
        expectReported(status, "orvel_periodize_array_s");
        // With L1 = 3 and L2 = 7 the source indices run 0, 1, 2, 0, 1, 2, 0.
        if (status == ORVEL_OK)
            for (int k = 0; k < L2; ++k)
                if (!same(out[k], orig[k % L1]))
                    fail("orvel_periodize_array_s repeated the wrong sample", k);
        break;
    case 3:
        status = orvel_complex2real_array_s(reinterpret_cast<const orvel_complex_s*>(src.data()),
                                            std::min(L1, static_cast<int>(room)), out);
        expectReported(status, "orvel_complex2real_array_s");
        // Real parts sit at the even floats. In place, the check needs orig, as result i
        // overwrites float i of the input.
        if (status == ORVEL_OK)
            for (int i = 0; i < L1; ++i)
                if (!same(out[i], orig[2 * i]))
                    fail("orvel_complex2real_array_s kept the wrong part", i);
        break;
    default:
        if (inPlace)
            break;  // the complex result is twice as long as the real input
        status = orvel_real2complex_array_s(src.data(), L1, reinterpret_cast<orvel_complex_s*>(out));
        expectReported(status, "orvel_real2complex_array_s");
        if (status == ORVEL_OK)
            for (int i = 0; i < L1; ++i)
                if (!same(out[2 * i], orig[i]) || out[2 * i + 1] != 0.0f)
                    fail("orvel_real2complex_array_s made the wrong value", i);
        break;
    }
}
