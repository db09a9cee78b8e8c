/* The FFT engine on KISS FFT: its configuration built inside one block of the library's
 * allocator. For lengths whose half has no prime factor above 5 (8192 among them) a
 * transform takes no scratch memory. */
#include "fft_engine.h"

#include <limits.h>

#include <kiss_fftr.h>

orvel_fft_engine_s* orvel_fft_engine_create(int L, int inverse)
{
    size_t len = 0;
    void* mem;
    kiss_fftr_cfg cfg;

    /* The engine sizes its state with int arithmetic on 3 * L/2, which wraps beyond this
     * length; it would then build its state past the end of a block too short for it. */
    if (L / 2 > INT_MAX / 3)
        return NULL;
    kiss_fftr_alloc(L, inverse, NULL, &len);
    if (len == 0)
        return NULL;
    mem = orvel_malloc(len);
    if (mem == NULL)
        return NULL;
    cfg = kiss_fftr_alloc(L, inverse, mem, &len);
    if (cfg == NULL)
        orvel_free(mem);
    return (orvel_fft_engine_s*)cfg;
}

void orvel_fft_engine_forward(const orvel_fft_engine_s* e, const float* in, orvel_complex_s* out) ORVEL_NONBLOCKING
{
    kiss_fftr((kiss_fftr_cfg)e, in, (kiss_fft_cpx*)out);
}

void orvel_fft_engine_inverse(const orvel_fft_engine_s* e, const orvel_complex_s* in, float* out) ORVEL_NONBLOCKING
{
    kiss_fftri((kiss_fftr_cfg)e, (const kiss_fft_cpx*)in, out);
}

void orvel_fft_engine_destroy(orvel_fft_engine_s* e)
{
    orvel_free(e);
}
