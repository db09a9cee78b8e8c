/* The FFT engine under the real FFT plans: the unnormalised real transform of one length in
 * one direction, from KISS FFT or from FFTW, chosen when the library is built
 * (-DORVEL_FFT=kiss|fftw). The plans do the checks, the channels and the in-place layout;
 * the engine does one channel of separate arrays. Private to the library. */
#ifndef ORVEL_FFT_ENGINE_H
#define ORVEL_FFT_ENGINE_H

#include "internal.h"

typedef struct orvel_fft_engine_s orvel_fft_engine_s;

/* The engine for length L (even, positive) in one direction, or null when it cannot be
 * made. Whatever it takes through the library's allocator is one block, so that a refused
 * allocation is a failed engine. */
orvel_fft_engine_s* orvel_fft_engine_create(int L, int inverse);
/* L reals to L/2+1 coefficients, and back; the input is left as it was. */
void orvel_fft_engine_forward(const orvel_fft_engine_s* e, const float* in, orvel_complex_s* out) ORVEL_NONBLOCKING;
void orvel_fft_engine_inverse(const orvel_fft_engine_s* e, const orvel_complex_s* in, float* out) ORVEL_NONBLOCKING;
void orvel_fft_engine_destroy(orvel_fft_engine_s* e);

#endif
