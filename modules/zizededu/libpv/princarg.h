/* Phase reduction to [-pi, pi] for the PGHI: x - 2 pi round(x / 2 pi) in double precision,
 * with the C library's round (halves away from zero), one value at a time or four floats at
 * once. Both forms take the same steps in the same order, so they give the same bits; the
 * four-lane form exists because the per-bin loops reduce several values a bin and the
 * compiler cannot turn the selects of the rounding into vector code by itself while
 * floating-point exceptions are kept. Private to the PGHI. */
#ifndef ORVEL_PRINCARG_H
#define ORVEL_PRINCARG_H

#include <math.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#define ORVEL_PRINCARG_LANES 1
#endif

#define ORVEL_TWO_PI 6.283185307179586476925286766559

/* 2^52: from here on every double is an integer. */
#define ORVEL_TWO_52 4503599627370496.0

/* round without the call. Below 2^52, adding and taking away 2^52 rounds |x| to the nearest
 * integer exactly, halves to even; a half that went down is moved up, away from zero, and
 * the result takes the sign of x, so that -0.3 still gives -0. Larger values, infinities
 * and NaN are integral already or pass through as round returns them. */
static inline double orvel_round_half_away(double x)
{
    const double a = fabs(x);
    double r;

    if (!(a < ORVEL_TWO_52))
        return x;
    r = (a + ORVEL_TWO_52) - ORVEL_TWO_52;
    if (r - a == -0.5)
        r += 1.0;
    return copysign(r, x);
}

static inline double orvel_princarg(double x)
{
    return x - ORVEL_TWO_PI * orvel_round_half_away(x / ORVEL_TWO_PI);
}

#ifdef ORVEL_PRINCARG_LANES
/* orvel_princarg of two doubles, with masks where the scalar form branches. */
static inline __m128d orvel_princarg_pd(__m128d x)
{
    const __m128d twoPi = _mm_set1_pd(ORVEL_TWO_PI);
    const __m128d two52 = _mm_set1_pd(ORVEL_TWO_52);
    const __m128d sign = _mm_set1_pd(-0.0);
    const __m128d y = _mm_div_pd(x, twoPi);
    const __m128d a = _mm_andnot_pd(sign, y);
    const __m128d even = _mm_sub_pd(_mm_add_pd(a, two52), two52);
    const __m128d tie = _mm_cmpeq_pd(_mm_sub_pd(even, a), _mm_set1_pd(-0.5));
    const __m128d r = _mm_add_pd(even, _mm_and_pd(tie, _mm_set1_pd(1.0)));
    /* r is +0 or positive: its sign bit is free for the sign of y. */
    const __m128d rounded = _mm_or_pd(r, _mm_and_pd(sign, y));
    const __m128d inRange = _mm_cmplt_pd(a, two52);
    const __m128d k = _mm_or_pd(_mm_and_pd(inRange, rounded), _mm_andnot_pd(inRange, y));
    return _mm_sub_pd(x, _mm_mul_pd(twoPi, k));
}

/* Four floats, each widened, reduced and rounded back to single precision. */
static inline __m128 orvel_princarg_ps(__m128 x)
{
    const __m128d lo = orvel_princarg_pd(_mm_cvtps_pd(x));
    const __m128d hi = orvel_princarg_pd(_mm_cvtps_pd(_mm_movehl_ps(x, x)));
    return _mm_movelh_ps(_mm_cvtpd_ps(lo), _mm_cvtpd_ps(hi));
}
#endif

#endif
