/* The phase of a single-precision complex value, evaluated in double precision and rounded
 * to single precision: the same float as (float)atan2((double)im, (double)re).
 *
 * For non-zero finite parts the smaller magnitude over the larger, t in (0, 1], is halved in
 * angle three times (atan t = 2 atan(t / (1 + sqrt(1 + t^2)))), which leaves at most
 * tan(pi/32), where a Taylor polynomial to the 13th power is good to about 1e-15 relative;
 * the octant and the signs then place the angle. The C library's double result lies within
 * an ulp of the true value, so both round to the same float unless the value sits within
 * 2^-40 of its size from the midpoint between two floats; then, and for zero, infinite or
 * NaN parts, the library is called instead. Private to the PGHI. */
#ifndef ORVEL_ATAN2F_H
#define ORVEL_ATAN2F_H

#include <float.h>
#include <math.h>

#include "cossin.h"

#define ORVEL_PI_D 3.141592653589793
#define ORVEL_HALF_PI_D 1.5707963267948966

/* The Taylor series of atan after its first term, to u^13. */
#define ORVEL_ATAN_TAIL(u2, mul, add, c)                                                   \
    add(c(-1.0 / 3), mul(u2, add(c(1.0 / 5), mul(u2, add(c(-1.0 / 7), mul(u2,              \
    add(c(1.0 / 9), mul(u2, add(c(-1.0 / 11), mul(u2, c(1.0 / 13)))))))))))

static inline float orvel_atan2f(float im, float re)
{
    const double y = (double)im, x = (double)re;
    const double ay = fabs(y), ax = fabs(x);

    if (ay > 0.0 && ax > 0.0 && ay <= DBL_MAX && ax <= DBL_MAX) {
        const int swap = ay > ax;
        double u = swap ? ax / ay : ay / ax, u2, a, r;
        int k;

        for (k = 0; k < 3; ++k)
            u = u / (1.0 + sqrt(1.0 + u * u));
        u2 = u * u;
        a = 8.0 * (u + u * u2 * ORVEL_ATAN_TAIL(u2, ORVEL_MUL, ORVEL_ADD, ORVEL_CONST));
        r = swap ? ORVEL_HALF_PI_D - a : a;
        if (x < 0.0)
            r = ORVEL_PI_D - r;
        if (y < 0.0)
            r = -r;
        if (orvel_rounds_clearly(r))
            return (float)r;
    }
    return (float)atan2(y, x);
}

#ifdef ORVEL_COSSIN_LANES
/* Two values at once, the steps of orvel_atan2f in each lane. Gives the two phases in the
 * low half and 1, or 0 when a lane needs the library. */
static inline int orvel_atan2f_2(__m128d y, __m128d x, __m128* phase)
{
    const __m128d sign = _mm_set1_pd(-0.0), one = _mm_set1_pd(1.0);
    const __m128d ay = _mm_andnot_pd(sign, y), ax = _mm_andnot_pd(sign, x);
    const __m128d zero = _mm_setzero_pd(), largest = _mm_set1_pd(DBL_MAX);
    const __m128d usable = _mm_and_pd(_mm_and_pd(_mm_cmpgt_pd(ay, zero), _mm_cmpgt_pd(ax, zero)),
                                      _mm_and_pd(_mm_cmple_pd(ay, largest), _mm_cmple_pd(ax, largest)));
    const __m128d swap = _mm_cmpgt_pd(ay, ax);
    const __m128d num = _mm_or_pd(_mm_and_pd(swap, ax), _mm_andnot_pd(swap, ay));
    const __m128d den = _mm_or_pd(_mm_and_pd(swap, ay), _mm_andnot_pd(swap, ax));
    __m128d u = _mm_div_pd(num, den), u2, a, r, margin, flipped;
    int k;

    for (k = 0; k < 3; ++k)
        u = _mm_div_pd(u, _mm_add_pd(one, _mm_sqrt_pd(_mm_add_pd(one, _mm_mul_pd(u, u)))));
    u2 = _mm_mul_pd(u, u);
    a = _mm_mul_pd(_mm_set1_pd(8.0),
                   _mm_add_pd(u, _mm_mul_pd(_mm_mul_pd(u, u2),
                                            ORVEL_ATAN_TAIL(u2, _mm_mul_pd, _mm_add_pd, _mm_set1_pd))));
    r = _mm_or_pd(_mm_and_pd(swap, _mm_sub_pd(_mm_set1_pd(ORVEL_HALF_PI_D), a)), _mm_andnot_pd(swap, a));
    flipped = _mm_cmplt_pd(x, zero);
    r = _mm_or_pd(_mm_and_pd(flipped, _mm_sub_pd(_mm_set1_pd(ORVEL_PI_D), r)), _mm_andnot_pd(flipped, r));
    r = _mm_xor_pd(r, _mm_and_pd(sign, _mm_cmplt_pd(y, zero)));
    margin = _mm_mul_pd(_mm_andnot_pd(sign, r), _mm_set1_pd(0x1p-40));
    if (_mm_movemask_pd(usable) != 3 ||
        (_mm_movemask_ps(_mm_cmpeq_ps(_mm_cvtpd_ps(_mm_sub_pd(r, margin)),
                                      _mm_cvtpd_ps(_mm_add_pd(r, margin)))) & 3) != 3)
        return 0;
    *phase = _mm_cvtpd_ps(r);
    return 1;
}
#endif

#endif
