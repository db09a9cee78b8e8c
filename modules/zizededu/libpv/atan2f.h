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

#include "internal.h"
#include "lanes.h"

/* The Taylor series of atan after its first term, in u^2, to u^13. */
static const double orvel_atan_tail[] = {-1.0 / 3, 1.0 / 5, -1.0 / 7, 1.0 / 9, -1.0 / 11, 1.0 / 13};
#define ORVEL_ATAN_TERMS (int)(sizeof orvel_atan_tail / sizeof orvel_atan_tail[0])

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
        a = 8.0 * (u + u * u2 * orvel_horner(orvel_atan_tail, ORVEL_ATAN_TERMS, u2));
        r = swap ? ORVEL_HALF_PI - a : a;
        if (x < 0.0)
            r = ORVEL_PI - r;
        if (y < 0.0)
            r = -r;
        if (orvel_rounds_clearly(r))
            return (float)r;
    }
    return (float)atan2(y, x);
}

#ifdef ORVEL_LANES
/* ORVEL_LANES values at once, the steps of orvel_atan2f in each lane. Gives the phases and
 * 1, or 0 when a lane needs the library. */
static inline int orvel_atan2f_lanes(orvel_vd y, orvel_vd x, __m128* phase)
{
    const orvel_vd one = vd_set(1.0), zero = vd_set(0.0), largest = vd_set(DBL_MAX);
    const orvel_vd ay = vd_abs(y), ax = vd_abs(x);
    const orvel_vd usable = vd_and(vd_and(vd_gt(ay, zero), vd_gt(ax, zero)),
                                   vd_and(vd_le(ay, largest), vd_le(ax, largest)));
    const orvel_vd swap = vd_gt(ay, ax);
    orvel_vd u = vd_div(vd_select(swap, ax, ay), vd_select(swap, ay, ax)), u2, a, r;
    int k;

    for (k = 0; k < 3; ++k)
        u = vd_div(u, vd_add(one, vd_sqrt(vd_add(one, vd_mul(u, u)))));
    u2 = vd_mul(u, u);
    a = vd_mul(vd_set(8.0), vd_add(u, vd_mul(vd_mul(u, u2),
                                             vd_horner(orvel_atan_tail, ORVEL_ATAN_TERMS, u2))));
    r = vd_select(swap, vd_sub(vd_set(ORVEL_HALF_PI), a), a);
    r = vd_select(vd_lt(x, zero), vd_sub(vd_set(ORVEL_PI), r), r);
    r = vd_negate_where(vd_lt(y, zero), r);
    if (!vd_all(usable) || !vd_rounds_clearly(r))
        return 0;
    *phase = vd_narrow(r);
    return 1;
}
#endif

#endif
