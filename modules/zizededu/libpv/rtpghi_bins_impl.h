/* The per-bin loops of the PGHI, written once and compiled once per width of lanes.h: the
 * including source names the table (ORVEL_BINS_TABLE) and, for the plain build, defines
 * ORVEL_NO_LANES first. Each loop runs ORVEL_LANES bins at a time and the rest one by one;
 * a lane step that cannot vouch for its rounding gives its bins to the scalar forms, which
 * the lane forms equal wherever they vouch. */
#include <float.h>
#include <math.h>
#include <stddef.h>

#include "atan2f.h"
#include "cossin.h"
#include "princarg.h"
#include "rtpghi_bins.h"

#ifndef ORVEL_LANES
#define ORVEL_LANES 1
#define ORVEL_SCALAR_ONLY 1
#endif

/* Phase advance over both hops around frame k-1 minus the bins' centre advance, averaged
 * and rescaled to the synthesis hop, plus the centre advance over the synthesis hop. */
static float time_derivative_bin(float phi0, float phi1, float phi2, int m, int hc, int hp,
                                 double S, float wc, float wp, float ws)
{
    const float fm = (float)m;
    const float dc = (phi2 - phi1) - fm * wc;
    const float dp = (phi1 - phi0) - fm * wp;
    const float ec = (float)orvel_princarg((double)dc);
    const float ep = (float)orvel_princarg((double)dp);
    return (float)(S * ((double)ec / (2.0 * hc) + (double)ep / (2.0 * hp)) + (double)(fm * ws));
}

static void time_derivative(const float* phi0, const float* phi1, const float* phi2, int M2,
                            int hc, int hp, double S, float wc, float wp, float ws, float* tgrad)
{
    int m = 0;
#ifndef ORVEL_SCALAR_ONLY
    const __m128 wcs = _mm_set1_ps(wc), wps = _mm_set1_ps(wp), wss = _mm_set1_ps(ws);
    const orvel_vd Sd = vd_set(S), twoHc = vd_set(2.0 * hc), twoHp = vd_set(2.0 * hp);
    for (; m + ORVEL_LANES <= M2; m += ORVEL_LANES) {
        const __m128 fm = vf_bins(m);
        const __m128 p0 = vf_load(phi0 + m), p1 = vf_load(phi1 + m), p2 = vf_load(phi2 + m);
        const __m128 ec = orvel_princarg_floats(_mm_sub_ps(_mm_sub_ps(p2, p1), _mm_mul_ps(fm, wcs)));
        const __m128 ep = orvel_princarg_floats(_mm_sub_ps(_mm_sub_ps(p1, p0), _mm_mul_ps(fm, wps)));
        const orvel_vd d = vd_add(vd_div(vd_widen(ec), twoHc), vd_div(vd_widen(ep), twoHp));
        vf_store(tgrad + m, vd_narrow(vd_add(vd_mul(Sd, d), vd_widen(_mm_mul_ps(fm, wss)))));
    }
#endif
    for (; m < M2; ++m)
        tgrad[m] = time_derivative_bin(phi0[m], phi1[m], phi2[m], m, hc, hp, S, wc, wp, ws);
}

static void reduce_phases(float* x, int n)
{
    int m = 0;
#ifndef ORVEL_SCALAR_ONLY
    for (; m + ORVEL_LANES <= n; m += ORVEL_LANES)
        vf_store(x + m, orvel_princarg_floats(vf_load(x + m)));
#endif
    for (; m < n; ++m)
        x[m] = (float)orvel_princarg((double)x[m]);
}

#ifndef ORVEL_SCALAR_ONLY
/* The single-precision hypot of finite floats: their squares and the sum in double are
 * exact or within an ulp, so the square root rounds to the correctly rounded float, which
 * is what the C library's hypotf returns, unless the rounding is not clear. Gives 0 for
 * such a value and for infinite or NaN parts, which hypotf then takes. */
static int hypot_lanes(orvel_vd x, orvel_vd y, __m128* h)
{
    const orvel_vd largest = vd_set(FLT_MAX);
    const orvel_vd finite = vd_and(vd_le(vd_abs(x), largest), vd_le(vd_abs(y), largest));
    const orvel_vd r = vd_sqrt(vd_add(vd_mul(x, x), vd_mul(y, y)));

    if (!vd_all(finite) || !vd_rounds_clearly(r))
        return 0;
    *h = vd_narrow(r);
    return 1;
}
#endif

static void to_polar(const float* in, int M2, float* mag, float* phase)
{
    int m = 0;
#ifndef ORVEL_SCALAR_ONLY
    int k;
    for (; m + ORVEL_LANES <= M2; m += ORVEL_LANES) {
        __m128 re, im, values;
        orvel_vd red, imd;
        vf_load_complex(in + 2 * m, &re, &im);
        red = vd_widen(re);
        imd = vd_widen(im);
        if (orvel_atan2f_lanes(imd, red, &values))
            vf_store(phase + m, values);
        else
            for (k = m; k < m + ORVEL_LANES; ++k)
                phase[k] = orvel_atan2f(in[2 * k + 1], in[2 * k]);
        if (hypot_lanes(red, imd, &values))
            vf_store(mag + m, values);
        else
            for (k = m; k < m + ORVEL_LANES; ++k)
                mag[k] = hypotf(in[2 * k], in[2 * k + 1]);
    }
#endif
    for (; m < M2; ++m) {
        phase[m] = orvel_atan2f(in[2 * m + 1], in[2 * m]);
        mag[m] = hypotf(in[2 * m], in[2 * m + 1]);
    }
}

static void to_cartesian_bin(float phase, float A, float* out)
{
    float c, s;
    orvel_cossin(phase, &c, &s);
    out[0] = c * A;
    out[1] = s * A;
}

static void to_cartesian(const float* phase, const float* mag, int M2, float* out)
{
    int m = 0;
#ifndef ORVEL_SCALAR_ONLY
    int k;
    for (; m + ORVEL_LANES <= M2; m += ORVEL_LANES) {
        const __m128 A = vf_load(mag + m);
        __m128 c, s;
        if (orvel_cossin_lanes(vd_widen(vf_load(phase + m)), &c, &s))
            vf_store_complex(out + 2 * m, _mm_mul_ps(c, A), _mm_mul_ps(s, A));
        else
            for (k = m; k < m + ORVEL_LANES; ++k)
                to_cartesian_bin(phase[k], mag[k], out + 2 * k);
    }
#endif
    for (; m < M2; ++m)
        to_cartesian_bin(phase[m], mag[m], out + 2 * m);
}

const orvel_rtpghi_bins_s ORVEL_BINS_TABLE = {
    ORVEL_BINS_NAME, to_polar, to_cartesian, time_derivative, reduce_phases,
};
