/* Conversions between real and complex arrays; out may alias in. */
#ifndef ORVEL_UTILS_H
#define ORVEL_UTILS_H

#include "status.h"

#ifdef __cplusplus
extern "C" {
#endif

/* out[i] = real part of in[i]. */
int orvel_complex2real_array_s(const orvel_complex_s* in, int L, float* out);
/* out[i] = (in[i], 0). */
int orvel_real2complex_array_s(const float* in, int L, orvel_complex_s* out);

#ifdef __cplusplus
}
#endif

#endif
