/* The per-bin arithmetic four bins at a time: this source alone is compiled with -mavx
 * (never FMA) and runs only where the processor says it has AVX. */
#define ORVEL_BINS_TABLE orvel_rtpghi_bins_avx
#define ORVEL_BINS_NAME "avx"
#include "rtpghi_bins_impl.h"
