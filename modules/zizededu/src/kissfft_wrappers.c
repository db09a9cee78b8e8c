/* Real FFT plans: one direction per plan, W contiguous channels per call, no scaling in
 * either direction, on the FFT engine the library was built with. */
#include "kissfft_wrappers.h"

#include <string.h>

#include "fft_engine.h"
#include "internal.h"

struct orvel_fftreal_plan_s {
    int L;
    int W;
    void* in; /* arrays given at creation; they decide whether tmp is needed */
    void* out;
    orvel_complex_s* tmp;       /* one channel of L/2+1 values, only for in-place plans */
    orvel_fft_engine_s* engine; /* KISS FFT or FFTW, see fft_engine.h */
};

int orvel_fftreal_init_common_s(int L, int W, void* in, void* out, int inverse,
                                orvel_fftreal_plan_s** pout)
{
    orvel_fftreal_plan_s* p;
    int status = ORVEL_OK;

    ORVEL_CHECK_NULL(pout, "p");
    ORVEL_CHECK(L <= 0 || L % 2 != 0, ORVEL_E_BAD_LENGTH, "L must be even positive");
    ORVEL_CHECK(W <= 0, ORVEL_E_NOT_POSITIVE, "W must be positive");

    /* A plan that cannot be made leaves the caller's pointer null. */
    *pout = NULL;
    p = (orvel_fftreal_plan_s*)orvel_calloc(1, sizeof *p);
    ORVEL_CHECK(p == NULL, ORVEL_E_OUT_OF_MEMORY, "Out of memory.");
    p->L = L;
    p->W = W;
    p->in = in;
    p->out = out;

    p->engine = orvel_fft_engine_create(L, inverse != 0);
    if (in == out)
        p->tmp = (orvel_complex_s*)orvel_malloc((size_t)(L / 2 + 1) * sizeof(orvel_complex_s));
    /* An engine whose block was refused is a failed plan, as is one its planner could not make. */
    if (p->engine == NULL) {
        ORVEL_REPORT(ORVEL_E_PLAN_FAILED, "FFTW plan creation failed.");
        status = ORVEL_E_PLAN_FAILED;
    } else if (in == out && p->tmp == NULL) {
        ORVEL_REPORT(ORVEL_E_OUT_OF_MEMORY, "Out of memory.");
        status = ORVEL_E_OUT_OF_MEMORY;
    }
    if (status != ORVEL_OK) {
        orvel_fftreal_done_s(&p);
        return status;
    }

    *pout = p;
    return ORVEL_OK;
}

int orvel_fftreal_execute_newarray_s(const orvel_fftreal_plan_s* p, const float* in,
                                     orvel_complex_s* out) ORVEL_NONBLOCKING
{
    size_t M2;
    int w;

    ORVEL_CHECK_NULL(p, "p");
    ORVEL_CHECK_NULL(in, "in");
    ORVEL_CHECK_NULL(out, "out");

    M2 = (size_t)(p->L / 2 + 1);
    if ((const void*)in == (const void*)out) {
        /* Block w holds the L reals of channel w at its start and receives its M2 values. */
        ORVEL_CHECK_NULL(p->tmp, "p->tmp");
        for (w = 0; w < p->W; w++) {
            orvel_complex_s* block = out + (size_t)w * M2;
            memcpy(p->tmp, block, (size_t)p->L * sizeof(float));
            orvel_fft_engine_forward(p->engine, (const float*)p->tmp, block);
        }
        return ORVEL_OK;
    }

    for (w = 0; w < p->W; w++)
        orvel_fft_engine_forward(p->engine, in + (size_t)w * (size_t)p->L, out + (size_t)w * M2);
    return ORVEL_OK;
}

int orvel_ifftreal_execute_newarray_s(const orvel_fftreal_plan_s* p, const orvel_complex_s* in,
                                      float* out) ORVEL_NONBLOCKING
{
    size_t M2;
    int w;

    ORVEL_CHECK_NULL(p, "pin");
    ORVEL_CHECK_NULL(in, "in");
    ORVEL_CHECK_NULL(out, "out");

    M2 = (size_t)(p->L / 2 + 1);
    if ((const void*)in == (const void*)out) {
        /* Block w holds channel w's M2 values and receives its L reals at its start. */
        ORVEL_CHECK_NULL(p->tmp, "p->tmp");
        for (w = 0; w < p->W; w++) {
            float* block = out + (size_t)w * 2 * M2;
            memcpy(p->tmp, block, M2 * sizeof(orvel_complex_s));
            orvel_fft_engine_inverse(p->engine, p->tmp, block);
        }
        return ORVEL_OK;
    }

    for (w = 0; w < p->W; w++)
        orvel_fft_engine_inverse(p->engine, in + (size_t)w * M2, out + (size_t)w * (size_t)p->L);
    return ORVEL_OK;
}

int orvel_fftreal_done_s(orvel_fftreal_plan_s** p)
{
    ORVEL_CHECK_NULL(p, "p");
    ORVEL_CHECK_NULL(*p, "*p");

    if ((*p)->tmp != NULL)
        orvel_free((*p)->tmp);
    if ((*p)->engine != NULL)
        orvel_fft_engine_destroy((*p)->engine);
    orvel_free(*p);
    /* A cleared pointer cannot be released twice. */
    *p = NULL;
    return ORVEL_OK;
}
