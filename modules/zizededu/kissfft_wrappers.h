/* Unnormalised real FFT of even length L over W channels, on KISS FFT (the default) or on
 * FFTW when the library is built with -DORVEL_FFT=fftw. Init takes every block the plan
 * uses from the library's allocator; with FFTW, init and done also allocate and free inside
 * FFTW itself (its plan, through its own allocator, past the library's hooks), and hold a
 * process-wide lock while they do, since FFTW's planner is not thread-safe. Execute
 * allocates nothing with either. */
#ifndef ORVEL_KISSFFT_WRAPPERS_H
#define ORVEL_KISSFFT_WRAPPERS_H

#include "status.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct orvel_fftreal_plan_s orvel_fftreal_plan_s;

/* Creates a plan for W transforms of length L (forward, or inverse when inverse != 0)
 * bound to the arrays in and out. Stores the plan in *pout, or null on failure. */
int orvel_fftreal_init_common_s(int L, int W, void* in, void* out, int inverse,
                                orvel_fftreal_plan_s** pout);
/* Forward: W frames of L reals in, W blocks of L/2+1 complex values out. */
int orvel_fftreal_execute_newarray_s(const orvel_fftreal_plan_s* p, const float* in,
                                     orvel_complex_s* out);
/* Inverse: W blocks of L/2+1 complex values in, W frames of L reals out (unnormalised). */
int orvel_ifftreal_execute_newarray_s(const orvel_fftreal_plan_s* p, const orvel_complex_s* in,
                                      float* out);
int orvel_fftreal_done_s(orvel_fftreal_plan_s** p);

#ifdef __cplusplus
}
#endif

#endif
