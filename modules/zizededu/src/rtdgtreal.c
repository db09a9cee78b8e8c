/* Per-frame Gabor transforms of real signals. Forward: window the frame, zero-pad or fold
 * it to the FFT length, move its centre to index 0 and take M/2+1 bins of the unnormalised
 * real FFT, so that every phase is referred to the window's centre. Inverse: the same steps
 * backwards, ending with the synthesis window, ready for overlap-add. */
#include "rtdgtreal.h"

#include <limits.h>
#include <string.h>

#include "ci_utils.h"
#include "internal.h"
#include "kissfft_wrappers.h"

struct orvel_rtdgtreal_plan_s {
    float* g; /* the caller's window shifted by gl/2: lines up with a frame in natural order */
    int gl;
    int M;
    float* fbuf;           /* real work buffer of fbufLen samples */
    orvel_complex_s* cbuf; /* M/2+1 coefficients */
    int fbufLen;           /* 2*(M/2+1), or gl when that is longer */
    orvel_fftreal_plan_s* fwdplan; /* fbuf to cbuf, forward transforms only */
    orvel_fftreal_plan_s* backplan; /* cbuf to fbuf, inverse transforms only */
};

int orvel_rtdgtreal_commoninit_s(const float* g, int gl, int M, int direction,
                                 orvel_rtdgtreal_plan_s** pout)
{
    orvel_rtdgtreal_plan_s* p;
    long long fbufLen;
    int M2, status;

    ORVEL_CHECK_NULL(g, "g");
    ORVEL_CHECK_NULL(pout, "pout");
    ORVEL_CHECK(gl <= 0, ORVEL_E_BAD_LENGTH, "gl must be positive");
    ORVEL_CHECK(M <= 0, ORVEL_E_BAD_LENGTH, "M must be positive");
    ORVEL_CHECK(direction != ORVEL_TRANSFORM_FORWARD && direction != ORVEL_TRANSFORM_INVERSE,
                ORVEL_E_UNKNOWN_OPTION, "Unknown transform direction.");

    M2 = M / 2 + 1;
    fbufLen = 2 * (long long)M2;
    if (fbufLen < gl)
        fbufLen = gl; /* a window longer than M is folded in, and periodised out, in fbuf */

    p = (orvel_rtdgtreal_plan_s*)orvel_calloc(1, sizeof *p);
    ORVEL_CHECK(p == NULL, ORVEL_E_OUT_OF_MEMORY, "Out of memory.");
    p->g = (float*)orvel_malloc((size_t)gl * sizeof(float));
    if (fbufLen <= INT_MAX) /* a longer buffer cannot exist: left null, refused below */
        p->fbuf = (float*)orvel_malloc((size_t)fbufLen * sizeof(float));
    p->cbuf = (orvel_complex_s*)orvel_malloc((size_t)M2 * sizeof(orvel_complex_s));
    if (p->g == NULL || p->fbuf == NULL || p->cbuf == NULL) {
        ORVEL_REPORT(ORVEL_E_OUT_OF_MEMORY, "Out of memory.");
        status = ORVEL_E_OUT_OF_MEMORY;
    } else {
        status = direction == ORVEL_TRANSFORM_FORWARD
                     ? orvel_fftreal_init_common_s(M, 1, p->fbuf, p->cbuf, 0, &p->fwdplan)
                     : orvel_fftreal_init_common_s(M, 1, p->cbuf, p->fbuf, 1, &p->backplan);
        /* Whatever the real FFT refused, this transform is left without a plan. */
        if (status != ORVEL_OK) {
            ORVEL_REPORT(ORVEL_E_PLAN_FAILED, "FFTW plan creation failed.");
            status = ORVEL_E_PLAN_FAILED;
        }
    }
    if (status != ORVEL_OK) {
        orvel_rtdgtreal_done_s(&p);
        return status;
    }

    p->gl = gl;
    p->M = M;
    p->fbufLen = (int)fbufLen;
    orvel_circshift_s(g, gl, gl / 2, p->g);
    *pout = p;
    return ORVEL_OK;
}

int orvel_rtdgtreal_execute_s(const orvel_rtdgtreal_plan_s* p, const void* f, int W, void* c) ORVEL_NONBLOCKING
{
    const float* frames = (const float*)f;
    orvel_complex_s* coefs = (orvel_complex_s*)c;
    int w, k;

    ORVEL_CHECK_NULL(p, "p");
    ORVEL_CHECK_NULL(f, "f");
    ORVEL_CHECK_NULL(c, "c");
    ORVEL_CHECK(W <= 0, ORVEL_E_NOT_POSITIVE, "W must be positive");
    ORVEL_CHECK_NULL(p->fwdplan, "p->fwdplan");

    {
        const int gl = p->gl, M = p->M, half = gl / 2;
        const size_t M2 = (size_t)(M / 2 + 1);
        const float* restrict g = p->g;
        float* restrict fbuf = p->fbuf;

        for (w = 0; w < W; w++) {
            const float* restrict frame = frames + (size_t)w * (size_t)gl;
            if (gl <= M) {
                /* Windowing, zero-padding and the shift by -gl/2 in one pass: the second
                 * half of the frame opens the buffer, the first half closes it. */
                for (k = half; k < gl; k++)
                    fbuf[k - half] = g[k] * frame[k];
                memset(fbuf + (gl - half), 0, (size_t)(M - gl) * sizeof(float));
                for (k = 0; k < half; k++)
                    fbuf[M - half + k] = g[k] * frame[k];
            } else {
                for (k = 0; k < gl; k++)
                    fbuf[k] = g[k] * frame[k];
                orvel_fold_array_s(fbuf, gl, 0, M, fbuf);
                orvel_circshift_s(fbuf, M, -half, fbuf);
            }
            /* Straight into the caller's coefficients: the same values as through cbuf,
             * without the copy. */
            orvel_fftreal_execute_newarray_s(p->fwdplan, fbuf, coefs + (size_t)w * M2);
        }
    }
    return ORVEL_OK;
}

int orvel_rtidgtreal_execute_s(const orvel_rtdgtreal_plan_s* p, const void* c, int W, void* f) ORVEL_NONBLOCKING
{
    const orvel_complex_s* coefs = (const orvel_complex_s*)c;
    float* frames = (float*)f;
    int w, k;

    ORVEL_CHECK_NULL(p, "p");
    ORVEL_CHECK_NULL(c, "c");
    ORVEL_CHECK_NULL(f, "f");
    ORVEL_CHECK(W <= 0, ORVEL_E_NOT_POSITIVE, "W must be positive");
    ORVEL_CHECK_NULL(p->backplan, "p->backplan");

    {
        const int gl = p->gl, M = p->M, half = gl / 2;
        const size_t M2 = (size_t)(M / 2 + 1);
        const float* restrict g = p->g;
        float* restrict fbuf = p->fbuf;

        for (w = 0; w < W; w++) {
            float* restrict frame = frames + (size_t)w * (size_t)gl;
            /* Straight from the caller's coefficients, which the inverse only reads. */
            orvel_ifftreal_execute_newarray_s(p->backplan, coefs + (size_t)w * M2, fbuf);
            if (gl <= M) {
                /* The shift by +gl/2 and the synthesis window in one pass. */
                for (k = 0; k < half; k++)
                    frame[k] = g[k] * fbuf[M - half + k];
                for (k = half; k < gl; k++)
                    frame[k] = g[k] * fbuf[k - half];
            } else {
                orvel_circshift_s(fbuf, M, half, fbuf);
                orvel_periodize_array_s(fbuf, M, gl, fbuf);
                for (k = 0; k < gl; k++)
                    frame[k] = g[k] * fbuf[k];
            }
        }
    }
    return ORVEL_OK;
}

int orvel_rtdgtreal_done_s(orvel_rtdgtreal_plan_s** p)
{
    ORVEL_CHECK_NULL(p, "p");
    ORVEL_CHECK_NULL(*p, "*p");
    orvel_free((*p)->g);
    orvel_free((*p)->fbuf);
    orvel_free((*p)->cbuf);
    if ((*p)->fwdplan != NULL)
        orvel_fftreal_done_s(&(*p)->fwdplan);
    if ((*p)->backplan != NULL)
        orvel_fftreal_done_s(&(*p)->backplan);
    orvel_free(*p);
    *p = NULL;
    return ORVEL_OK;
}
