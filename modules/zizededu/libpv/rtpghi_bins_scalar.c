/* The per-bin arithmetic in plain C: the reference the lanes are checked against. */
#define ORVEL_NO_LANES 1
#define ORVEL_BINS_TABLE orvel_rtpghi_bins_scalar
#define ORVEL_BINS_NAME "scalar"
#include "rtpghi_bins_impl.h"

/* Every build gives the same bits, so the widest one this processor runs is the one to use. */
const orvel_rtpghi_bins_s* orvel_rtpghi_bins_get(int kind)
{
    switch (kind) {
    case ORVEL_BINS_SCALAR:
        return &orvel_rtpghi_bins_scalar;
    case ORVEL_BINS_SSE2:
#if defined(__SSE2__)
        return &orvel_rtpghi_bins_sse2;
#else
        return NULL;
#endif
    case ORVEL_BINS_AVX:
#if defined(__x86_64__) || defined(__i386__)
        return __builtin_cpu_supports("avx") ? &orvel_rtpghi_bins_avx : NULL;
#else
        return NULL;
#endif
    case ORVEL_BINS_BEST: {
        const orvel_rtpghi_bins_s* widest = orvel_rtpghi_bins_get(ORVEL_BINS_AVX);
        if (widest == NULL)
            widest = orvel_rtpghi_bins_get(ORVEL_BINS_SSE2);
        return widest != NULL ? widest : &orvel_rtpghi_bins_scalar;
    }
    default:
        return NULL;
    }
}
