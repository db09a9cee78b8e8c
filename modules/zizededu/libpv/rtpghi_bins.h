/* The PGHI's per-bin arithmetic, in three builds of one source (rtpghi_bins_impl.h): plain
 * C, SSE2 lanes of two doubles and AVX lanes of four, all giving the same bits. The widest
 * the processor runs is chosen when a PGHI state is made. Private to the PGHI and its
 * tests. */
#ifndef ORVEL_RTPGHI_BINS_H
#define ORVEL_RTPGHI_BINS_H

#ifdef __cplusplus
extern "C" {
#endif

typedef struct orvel_rtpghi_bins_s {
    const char* name;
    /* Magnitudes (single-precision hypot) and phases ((float)atan2 of the widened parts) of
     * M2 interleaved coefficients. */
    void (*to_polar)(const float* in, int M2, float* mag, float* phase);
    /* Coefficients (float)cos and (float)sin of the widened phase, each times the magnitude. */
    void (*to_cartesian)(const float* phase, const float* mag, int M2, float* out);
    /* The time derivative of frame k-1 from the analysis phases of frames k-2 ... k. */
    void (*time_derivative)(const float* phi0, const float* phi1, const float* phi2, int M2,
                            int hc, int hp, double S, float wc, float wp, float ws, float* tgrad);
    /* x := princarg(x), widened and rounded back. */
    void (*reduce_phases)(float* x, int n);
} orvel_rtpghi_bins_s;

enum { ORVEL_BINS_SCALAR, ORVEL_BINS_SSE2, ORVEL_BINS_AVX, ORVEL_BINS_BEST };

/* The build of the given kind, or null when this library or this processor has none; BEST
 * is the widest this processor runs. */
const orvel_rtpghi_bins_s* orvel_rtpghi_bins_get(int kind);

extern const orvel_rtpghi_bins_s orvel_rtpghi_bins_scalar;
extern const orvel_rtpghi_bins_s orvel_rtpghi_bins_sse2;
extern const orvel_rtpghi_bins_s orvel_rtpghi_bins_avx;

#ifdef __cplusplus
}
#endif

#endif
