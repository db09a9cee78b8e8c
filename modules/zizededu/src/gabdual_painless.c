/* Frame diagonal and canonical dual window of a painless Gabor system (gl <= M): the frame
 * operator is then a pointwise multiplication, so the dual is g divided by its diagonal. */
#include "gabdual_painless.h"

#include <stddef.h>

#include "internal.h"

int orvel_gabframediag_s(const float* g, int gl, int a, int M, float* d)
{
    const int half = gl - gl / 2; /* first index of the left half of the FIR layout */
    int x, n, i;

    ORVEL_CHECK_NULL(g, "g");
    ORVEL_CHECK_NULL(d, "d");

    for (x = 0; x < a; x++)
        d[x] = 0.0f;
    /* An empty window or hop adds nothing; returning here also keeps gl - a below from
     * overflowing for the most negative lengths. */
    if (gl <= 0 || a <= 0)
        return ORVEL_OK;

    /* Right half: index i is position i. */
    for (x = 0; x < a; x++)
        for (i = x; i < half; i += a)
            d[x] += g[i] * g[i];

    /* Left half: index i is position i - gl; n - gl runs over -a .. -1, so the residue class
     * of n is n - (gl - a). */
    for (n = gl - 1; n >= gl - a; n--)
        for (i = n; i >= half; i -= a)
            d[n - (gl - a)] += g[i] * g[i];

    for (x = 0; x < a; x++)
        d[x] *= (float)M;
    return ORVEL_OK;
}

int orvel_gabdual_painless_s(const float* g, int gl, int a, int M, float* gd)
{
    const int half = gl - gl / 2;
    float* r;
    int status, x, i;

    ORVEL_CHECK_NULL(g, "g");
    ORVEL_CHECK_NULL(gd, "gd");
    ORVEL_CHECK(gl <= 0, ORVEL_E_BAD_LENGTH, "gl must be positive");
    ORVEL_CHECK(a <= 0, ORVEL_E_NOT_POSITIVE, "a must be positive");
    ORVEL_CHECK(M <= 0, ORVEL_E_BAD_LENGTH, "M must be positive");
    ORVEL_CHECK(!(M > a && gl >= a), ORVEL_E_BAD_LENGTH,
                "Not a frame. Check if M > a && gl >= a (passed M=%td, a=%td)", (ptrdiff_t)M,
                (ptrdiff_t)a);
    ORVEL_CHECK(M < gl, ORVEL_E_BAD_LENGTH, "Not painless. Check if M>=gl");

    r = (float*)orvel_malloc((size_t)a * sizeof(float));
    ORVEL_CHECK(r == NULL, ORVEL_E_OUT_OF_MEMORY, "Out of memory.");

    status = orvel_gabframediag_s(g, gl, a, M, r);
    if (status != ORVEL_OK) {
        orvel_free(r);
        return status;
    }

    for (x = 0; x < a; x++)
        r[x] = (float)(1.0 / (double)r[x]);

    for (i = 0; i < half; i++)
        gd[i] = g[i] * r[i % a];
    for (i = half; i < gl; i++)
        gd[i] = g[i] * r[orvel_positive_mod(i - gl, a)];

    orvel_free(r);
    return ORVEL_OK;
}
