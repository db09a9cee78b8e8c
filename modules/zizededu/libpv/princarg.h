/* Phase reduction to [-pi, pi] for the PGHI: x - 2 pi round(x / 2 pi) in double precision,
 * with the C library's round (halves away from zero), one value at a time or in lanes.
 * Both forms take the same steps in the same order, so they give the same bits; the lane
 * form exists because the per-bin loops reduce several values a bin and the compiler
 * cannot turn the selects of the rounding into vector code by itself while floating-point
 * exceptions are kept. Private to the PGHI. */
#ifndef ORVEL_PRINCARG_H
#define ORVEL_PRINCARG_H

#include <math.h>

#include "internal.h"
#include "lanes.h"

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

#ifdef ORVEL_LANES
/* orvel_princarg of ORVEL_LANES doubles, with masks where the scalar form branches. */
static inline orvel_vd orvel_princarg_lanes(orvel_vd x)
{
    const orvel_vd twoPi = vd_set(ORVEL_TWO_PI), two52 = vd_set(ORVEL_TWO_52);
    const orvel_vd y = vd_div(x, twoPi);
    const orvel_vd a = vd_abs(y);
    const orvel_vd even = vd_sub(vd_add(a, two52), two52);
    const orvel_vd tie = vd_eq(vd_sub(even, a), vd_set(-0.5));
    const orvel_vd r = vd_add(even, vd_and(tie, vd_set(1.0)));
    /* r is +0 or positive: its sign bit is free for the sign of y. */
    const orvel_vd rounded = vd_or(r, vd_and(vd_set(-0.0), y));
    const orvel_vd k = vd_select(vd_lt(a, two52), rounded, y);
    return vd_sub(x, vd_mul(twoPi, k));
}

/* ORVEL_LANES floats, each widened, reduced and rounded back to single precision. */
static inline __m128 orvel_princarg_floats(__m128 x)
{
    return vd_narrow(orvel_princarg_lanes(vd_widen(x)));
}
#endif

#endif
