/* The FFT engine on FFTW (single precision): one plan per engine, made in create with
 * FFTW_ESTIMATE and run with the new-array functions.
 *
 * The planning flag: FFTW_MEASURE times candidate algorithms on this machine, so that two
 * runs may pick different ones and round differently, and it takes about 0.5 s for the
 * two plans of length 8192; FFTW_ESTIMATE takes 3 ms and picks the same plan every time,
 * for about 3 us more per transform (8 against 7 forward, 9 against 5.4 inverse, against
 * 36 for KISS FFT): under a third of a millisecond per second of stereo output.
 *
 * A plan runs on any arrays aligned as the ones it was made for; those are the engine's own,
 * 64-byte aligned, and a caller's array that is not 16-byte aligned (every other channel of
 * coefficients, since L/2+1 is odd) is copied through them. The inverse always reads a copy
 * of its input in the engine's array: a real inverse that has to keep its input takes a
 * buffer from the C library at every call, one allowed to overwrite it takes none (and the
 * copy, 1 us, costs less than that buffer). */
#include "fft_engine.h"

#include <pthread.h>
#include <string.h>

#include <fftw3.h>

struct orvel_fft_engine_s {
    fftwf_plan plan;
    int L;
    float* reals;         /* L, in the same block as the record */
    fftwf_complex* coefs; /* L/2+1, likewise */
};

/* FFTW's planner keeps global state: plans are made and destroyed one at a time. */
static pthread_mutex_t planner = PTHREAD_MUTEX_INITIALIZER;

/* Bytes rounded up to the 64 of the library's alignment. */
static size_t aligned_size(size_t n)
{
    return (n + 63) / 64 * 64;
}

orvel_fft_engine_s* orvel_fft_engine_create(int L, int inverse)
{
    const size_t head = aligned_size(sizeof(orvel_fft_engine_s));
    const size_t reals = aligned_size((size_t)L * sizeof(float));
    const size_t coefs = (size_t)(L / 2 + 1) * sizeof(fftwf_complex);
    unsigned char* block = (unsigned char*)orvel_malloc(head + reals + coefs);
    orvel_fft_engine_s* e = (orvel_fft_engine_s*)block;

    if (block == NULL)
        return NULL;
    e->L = L;
    e->reals = (float*)(block + head);
    e->coefs = (fftwf_complex*)(block + head + reals);
    pthread_mutex_lock(&planner);
    e->plan = inverse ? fftwf_plan_dft_c2r_1d(L, e->coefs, e->reals, FFTW_ESTIMATE | FFTW_DESTROY_INPUT)
                      : fftwf_plan_dft_r2c_1d(L, e->reals, e->coefs, FFTW_ESTIMATE | FFTW_PRESERVE_INPUT);
    pthread_mutex_unlock(&planner);
    if (e->plan == NULL) {
        orvel_free(block);
        return NULL;
    }
    return e;
}

/* Whether FFTW's plan made on the engine's arrays can run on this one. */
static int aligned(const void* x)
{
    return fftwf_alignment_of((float*)x) == 0;
}

void orvel_fft_engine_forward(const orvel_fft_engine_s* e, const float* in, orvel_complex_s* out) ORVEL_NONBLOCKING
{
    const size_t M2 = (size_t)(e->L / 2 + 1);
    float* from = (float*)in; /* FFTW's prototype is not const; the plan keeps its input */
    fftwf_complex* to = aligned(out) ? (fftwf_complex*)out : e->coefs;

    if (!aligned(in)) {
        memcpy(e->reals, in, (size_t)e->L * sizeof(float));
        from = e->reals;
    }
    fftwf_execute_dft_r2c(e->plan, from, to);
    if ((void*)to != (void*)out)
        memcpy(out, to, M2 * sizeof(fftwf_complex));
}

void orvel_fft_engine_inverse(const orvel_fft_engine_s* e, const orvel_complex_s* in, float* out) ORVEL_NONBLOCKING
{
    float* to = aligned(out) ? out : e->reals;

    memcpy(e->coefs, in, (size_t)(e->L / 2 + 1) * sizeof(fftwf_complex));
    fftwf_execute_dft_c2r(e->plan, e->coefs, to);
    if (to != out)
        memcpy(out, to, (size_t)e->L * sizeof(float));
}

void orvel_fft_engine_destroy(orvel_fft_engine_s* e)
{
    if (e == NULL)
        return;
    pthread_mutex_lock(&planner);
    fftwf_destroy_plan(e->plan);
    pthread_mutex_unlock(&planner);
    orvel_free(e);
}
