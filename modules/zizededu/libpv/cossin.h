/* Cosine and sine of a single-precision phase, evaluated in double precision and rounded to
 * single precision: the same two floats as (float)cos((double)x) and (float)sin((double)x).
 *
 * A non-zero phase between -3.2 and 3.2 (a reduced one) is taken to the nearest quarter
 * turn, and both functions come from Taylor polynomials good to about 1e-16 relative there.
 * The C library's double result lies within an ulp of the true value, so both round to the
 * same float unless the value sits within 2^-40 of its size from the midpoint between two
 * floats; then, and for larger phases, infinities and NaN, the library is called instead.
 * Private to the PGHI. */
#ifndef ORVEL_COSSIN_H
#define ORVEL_COSSIN_H

#include <math.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#define ORVEL_COSSIN_LANES 1
#endif

/* pi/2 as the nearest double and the rest; any small multiple of either is exact. */
#define ORVEL_PIO2_HI 1.5707963267948966
#define ORVEL_PIO2_LO 6.123233995736766e-17
#define ORVEL_TWO_OVER_PI 0.63661977236758134

/* The Taylor coefficients after the first one or two terms, to y^17 and y^18. */
#define ORVEL_SIN_TAIL(y2, mul, add, c)                                                           \
    add(c(-1.0 / 6), mul(y2, add(c(1.0 / 120), mul(y2, add(c(-1.0 / 5040), mul(y2,                \
    add(c(1.0 / 362880), mul(y2, add(c(-1.0 / 39916800), mul(y2, add(c(1.0 / 6227020800.0),     \
    mul(y2, add(c(-1.0 / 1307674368000.0), mul(y2, c(1.0 / 355687428096000.0)))))))))))))))
#define ORVEL_COS_TAIL(y2, mul, add, c)                                                           \
    add(c(1.0 / 24), mul(y2, add(c(-1.0 / 720), mul(y2, add(c(1.0 / 40320), mul(y2,              \
    add(c(-1.0 / 3628800), mul(y2, add(c(1.0 / 479001600), mul(y2, add(c(-1.0 / 87178291200.0),  \
    mul(y2, add(c(1.0 / 20922789888000.0), mul(y2, c(-1.0 / 6402373705728000.0)))))))))))))))

#define ORVEL_MUL(a, b) ((a) * (b))
#define ORVEL_ADD(a, b) ((a) + (b))
#define ORVEL_CONST(v) (v)

/* Whether every double within 2^-40 |r| of r rounds to the same float as r. */
static inline int orvel_rounds_clearly(double r)
{
    const double margin = fabs(r) * 0x1p-40;
    return (float)(r - margin) == (float)(r + margin);
}

static inline void orvel_cossin(float x, float* c, float* s)
{
    const double xd = (double)x;

    /* At zero the sum of the polynomial would lose the sign of -0: the library takes it. */
    if (fabs(xd) <= 3.2 && xd != 0.0) {
        const int q = (int)(xd * ORVEL_TWO_OVER_PI + (xd >= 0.0 ? 0.5 : -0.5));
        /* x - q pi/2: the first difference is exact (the two are within a factor of two,
         * or q is 0), the second rounds once; |y| <= pi/4 plus a little. */
        const double y = (xd - q * ORVEL_PIO2_HI) - q * ORVEL_PIO2_LO;
        const double y2 = y * y;
        const double sy = y + y * y2 * ORVEL_SIN_TAIL(y2, ORVEL_MUL, ORVEL_ADD, ORVEL_CONST);
        const double cy = 1.0 - 0.5 * y2 + y2 * y2 * ORVEL_COS_TAIL(y2, ORVEL_MUL, ORVEL_ADD, ORVEL_CONST);
        double cx, sx;

        switch (q & 3) {
        case 0: cx = cy; sx = sy; break;
        case 1: cx = -sy; sx = cy; break;
        case 2: cx = -cy; sx = -sy; break;
        default: cx = sy; sx = -cy; break;
        }
        if (orvel_rounds_clearly(cx) && orvel_rounds_clearly(sx)) {
            *c = (float)cx;
            *s = (float)sx;
            return;
        }
    }
    *c = (float)cos(xd);
    *s = (float)sin(xd);
}

#ifdef ORVEL_COSSIN_LANES
/* Two phases at once, the steps of orvel_cossin in each lane. Gives (c0, s0, c1, s1) and 1,
 * or 0 when a lane needs the library (out of range, zero, or a rounding too close to call). */
static inline int orvel_cossin_2(__m128d xd, __m128* cs)
{
    const __m128d sign = _mm_set1_pd(-0.0);
    const __m128i one = _mm_set1_epi32(1), two = _mm_set1_epi32(2);
    const __m128d inRange = _mm_and_pd(_mm_cmple_pd(_mm_andnot_pd(sign, xd), _mm_set1_pd(3.2)),
                                       _mm_cmpneq_pd(xd, _mm_setzero_pd()));
    const __m128d half = _mm_or_pd(_mm_set1_pd(0.5), _mm_and_pd(sign, xd));
    const __m128i qi = _mm_cvttpd_epi32(_mm_add_pd(_mm_mul_pd(xd, _mm_set1_pd(ORVEL_TWO_OVER_PI)), half));
    const __m128d q = _mm_cvtepi32_pd(qi);
    const __m128d y = _mm_sub_pd(_mm_sub_pd(xd, _mm_mul_pd(q, _mm_set1_pd(ORVEL_PIO2_HI))),
                                 _mm_mul_pd(q, _mm_set1_pd(ORVEL_PIO2_LO)));
    const __m128d y2 = _mm_mul_pd(y, y);
    const __m128d sy = _mm_add_pd(y, _mm_mul_pd(_mm_mul_pd(y, y2),
                                                ORVEL_SIN_TAIL(y2, _mm_mul_pd, _mm_add_pd, _mm_set1_pd)));
    const __m128d cy = _mm_add_pd(_mm_sub_pd(_mm_set1_pd(1.0), _mm_mul_pd(_mm_set1_pd(0.5), y2)),
                                  _mm_mul_pd(_mm_mul_pd(y2, y2),
                                             ORVEL_COS_TAIL(y2, _mm_mul_pd, _mm_add_pd, _mm_set1_pd)));
    /* Quarter turns: odd ones swap the two, and minus signs as in orvel_cossin's cases. */
    const __m128i q64 = _mm_shuffle_epi32(qi, _MM_SHUFFLE(1, 1, 0, 0));
    const __m128d swap = _mm_castsi128_pd(_mm_cmpeq_epi32(_mm_and_si128(q64, one), one));
    const __m128d negC = _mm_castsi128_pd(_mm_cmpeq_epi32(_mm_and_si128(_mm_add_epi32(q64, one), two), two));
    const __m128d negS = _mm_castsi128_pd(_mm_cmpeq_epi32(_mm_and_si128(q64, two), two));
    const __m128d cx = _mm_xor_pd(_mm_or_pd(_mm_and_pd(swap, sy), _mm_andnot_pd(swap, cy)),
                                  _mm_and_pd(negC, sign));
    const __m128d sx = _mm_xor_pd(_mm_or_pd(_mm_and_pd(swap, cy), _mm_andnot_pd(swap, sy)),
                                  _mm_and_pd(negS, sign));
    const __m128d tiny = _mm_set1_pd(0x1p-40);
    const __m128d mc = _mm_mul_pd(_mm_andnot_pd(sign, cx), tiny);
    const __m128d ms = _mm_mul_pd(_mm_andnot_pd(sign, sx), tiny);
    const __m128 clearC = _mm_cmpeq_ps(_mm_cvtpd_ps(_mm_sub_pd(cx, mc)), _mm_cvtpd_ps(_mm_add_pd(cx, mc)));
    const __m128 clearS = _mm_cmpeq_ps(_mm_cvtpd_ps(_mm_sub_pd(sx, ms)), _mm_cvtpd_ps(_mm_add_pd(sx, ms)));

    if (_mm_movemask_pd(inRange) != 3 || (_mm_movemask_ps(_mm_and_ps(clearC, clearS)) & 3) != 3)
        return 0;
    *cs = _mm_unpacklo_ps(_mm_cvtpd_ps(cx), _mm_cvtpd_ps(sx));
    return 1;
}
#endif

#endif
