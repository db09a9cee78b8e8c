/* Conversions between real and complex arrays. Both work in place: a complex value is two
 * floats, so the real array always fits at the start of the complex one. */
#include "utils.h"

#include "internal.h"

int orvel_complex2real_array_s(const orvel_complex_s* in, int L, float* out)
{
    const float* src = (const float*)in;
    int i;

    ORVEL_CHECK_NULL(in, "in");
    ORVEL_CHECK_NULL(out, "out");
    ORVEL_CHECK(L <= 0, ORVEL_E_BAD_LENGTH, "L must be positive");

    /* Reading runs ahead of writing (float 2i is read before float i is written). */
    for (i = 0; i < L; i++)
        out[i] = src[2 * (size_t)i];
    return ORVEL_OK;
}

int orvel_real2complex_array_s(const float* in, int L, orvel_complex_s* out)
{
    float* dst = (float*)out;
    int i;

    ORVEL_CHECK_NULL(in, "in");
    ORVEL_CHECK_NULL(out, "out");
    ORVEL_CHECK(L <= 0, ORVEL_E_BAD_LENGTH, "L must be positive");

    if ((const void*)in == (const void*)out) {
        /* Backwards, so that no real is overwritten before it has been read. */
        for (i = L - 1; i >= 0; i--) {
            const float re = in[i];
            dst[2 * (size_t)i + 1] = 0.0f;
            dst[2 * (size_t)i] = re;
        }
        return ORVEL_OK;
    }
    for (i = 0; i < L; i++) {
        dst[2 * (size_t)i] = in[i];
        dst[2 * (size_t)i + 1] = 0.0f;
    }
    return ORVEL_OK;
}
