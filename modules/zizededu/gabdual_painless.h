/* Canonical dual windows of painless Gabor systems (gl <= M). */
#ifndef ORVEL_GABDUAL_PAINLESS_H
#define ORVEL_GABDUAL_PAINLESS_H

#include "status.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The frame operator's diagonal for window g of length gl, hop a and M channels, into d. */
int orvel_gabframediag_s(const float* g, int gl, int a, int M, float* d);
/* The canonical dual of g into gd (gd may equal g). */
int orvel_gabdual_painless_s(const float* g, int gl, int a, int M, float* gd);

#ifdef __cplusplus
}
#endif

#endif
