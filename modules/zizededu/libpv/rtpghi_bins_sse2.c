/* The per-bin arithmetic two bins at a time (SSE2, every x86-64 processor). */
#define ORVEL_BINS_TABLE orvel_rtpghi_bins_sse2
#define ORVEL_BINS_NAME "sse2"
#include "rtpghi_bins_impl.h"
