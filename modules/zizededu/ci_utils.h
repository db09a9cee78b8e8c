/* Circular shift, folding and periodising of real arrays; out may equal in. */
#ifndef ORVEL_CI_UTILS_H
#define ORVEL_CI_UTILS_H

#include "status.h"

#ifdef __cplusplus
extern "C" {
#endif

/* out[(n + shift) mod L] = in[n]. */
int orvel_circshift_s(const float* in, int L, int shift, float* out);
/* out[k] = sum of in[n] with (n + offset) mod Lfold = k. */
int orvel_fold_array_s(const float* in, int Lin, int offset, int Lfold, float* out);
/* out[k] = in[k mod Lin], k < Lout. */
int orvel_periodize_array_s(const float* in, int Lin, int Lout, float* out);

#ifdef __cplusplus
}
#endif

#endif
