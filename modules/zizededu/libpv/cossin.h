/* Cosine and sine of a single-precision phase, evaluated in double precision and rounded to
 * single precision: the same two floats as (float)cos((double)x) and (float)sin((double)x).
 *
 * A non-zero phase between -3.2 and 3.2 (a reduced one) is taken to the nearest quarter
 * turn, and both functions come from Taylor polynomials good to about 1e-16 relative there.
 * The C library's double result lies within an ulp of the true value, so both round to the
 * same float unless the value sits within 2^-40 of its size from a midpoint between two
 * floats; then, and for larger phases, infinities and NaN, the library is called instead.
 * Private to the PGHI. */
#ifndef ORVEL_COSSIN_H
#define ORVEL_COSSIN_H

#include <math.h>

#include "internal.h"
#include "lanes.h"

/* pi/2 is ORVEL_HALF_PI, the nearest double, plus this rest; any small multiple of either
 * is exact. */
#define ORVEL_PIO2_LO 6.123233995736766e-17
#define ORVEL_TWO_OVER_PI 0.63661977236758134

/* The Taylor coefficients after the first one or two terms, in y^2, to y^17 and y^18. */
static const double orvel_sin_tail[] = {
    -1.0 / 6, 1.0 / 120, -1.0 / 5040, 1.0 / 362880, -1.0 / 39916800, 1.0 / 6227020800.0,
    -1.0 / 1307674368000.0, 1.0 / 355687428096000.0};
static const double orvel_cos_tail[] = {
    1.0 / 24, -1.0 / 720, 1.0 / 40320, -1.0 / 3628800, 1.0 / 479001600, -1.0 / 87178291200.0,
    1.0 / 20922789888000.0, -1.0 / 6402373705728000.0};
#define ORVEL_SIN_TERMS (int)(sizeof orvel_sin_tail / sizeof orvel_sin_tail[0])
#define ORVEL_COS_TERMS (int)(sizeof orvel_cos_tail / sizeof orvel_cos_tail[0])

static inline void orvel_cossin(float x, float* c, float* s)
{
    const double xd = (double)x;

    /* At zero the sum of the polynomial would lose the sign of -0: the library takes it. */
    if (fabs(xd) <= 3.2 && xd != 0.0) {
        const int q = (int)(xd * ORVEL_TWO_OVER_PI + (xd >= 0.0 ? 0.5 : -0.5));
        /* x - q pi/2: the first difference is exact (the two are within a factor of two,
         * or q is 0), the second rounds once; |y| <= pi/4 plus a little. */
        const double y = (xd - q * ORVEL_HALF_PI) - q * ORVEL_PIO2_LO;
        const double y2 = y * y;
        const double sy = y + y * y2 * orvel_horner(orvel_sin_tail, ORVEL_SIN_TERMS, y2);
        const double cy = 1.0 - 0.5 * y2 + y2 * y2 * orvel_horner(orvel_cos_tail, ORVEL_COS_TERMS, y2);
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

#ifdef ORVEL_LANES
/* ORVEL_LANES phases at once, the steps of orvel_cossin in each lane. Gives the cosines and
 * sines and 1, or 0 when a lane needs the library (out of range, zero, or a rounding too
 * close to call). */
static inline int orvel_cossin_lanes(orvel_vd xd, __m128* c, __m128* s)
{
    const __m128i one = _mm_set1_epi32(1), two = _mm_set1_epi32(2);
    const orvel_vd inRange = vd_and(vd_le(vd_abs(xd), vd_set(3.2)), vd_ne(xd, vd_set(0.0)));
    /* 0.5 with the sign of x: x >= 0 gives +0.5, x < 0 -0.5, as the scalar select. */
    const orvel_vd half = vd_or(vd_set(0.5), vd_and(vd_set(-0.0), xd));
    const __m128i qi = vd_trunc(vd_add(vd_mul(xd, vd_set(ORVEL_TWO_OVER_PI)), half));
    const orvel_vd q = vd_from_int(qi);
    const orvel_vd y = vd_sub(vd_sub(xd, vd_mul(q, vd_set(ORVEL_HALF_PI))), vd_mul(q, vd_set(ORVEL_PIO2_LO)));
    const orvel_vd y2 = vd_mul(y, y);
    const orvel_vd sy = vd_add(y, vd_mul(vd_mul(y, y2), vd_horner(orvel_sin_tail, ORVEL_SIN_TERMS, y2)));
    const orvel_vd cy = vd_add(vd_sub(vd_set(1.0), vd_mul(vd_set(0.5), y2)),
                               vd_mul(vd_mul(y2, y2), vd_horner(orvel_cos_tail, ORVEL_COS_TERMS, y2)));
    /* Quarter turns: odd ones swap the two, and minus signs as in orvel_cossin's cases. */
    const orvel_vd swap = vd_nonzero(_mm_and_si128(qi, one));
    const orvel_vd negC = vd_nonzero(_mm_and_si128(_mm_add_epi32(qi, one), two));
    const orvel_vd negS = vd_nonzero(_mm_and_si128(qi, two));
    const orvel_vd cx = vd_negate_where(negC, vd_select(swap, sy, cy));
    const orvel_vd sx = vd_negate_where(negS, vd_select(swap, cy, sy));

    if (!vd_all(inRange) || !vd_rounds_clearly(cx) || !vd_rounds_clearly(sx))
        return 0;
    *c = vd_narrow(cx);
    *s = vd_narrow(sx);
    return 1;
}
#endif

#endif
