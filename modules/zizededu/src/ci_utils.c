/* Circular shift, folding and periodising of real arrays, in place or out of place,
 * without extra memory. */
#include "ci_utils.h"

#include <string.h>

#include "internal.h"

/* Rotates a[0 .. L-1] so that a[k] becomes a[(k + p) mod L], following the gcd(L, p) cycles
 * with one saved element; every element moves exactly once. */
static void rotate_in_place(float* a, int L, int p)
{
    int placed = 0;
    int i;

    for (i = 0; placed < L; i++) {
        const float saved = a[i];
        int j = i;
        for (;;) {
            int k = j + p;
            if (k >= L)
                k -= L;
            if (k == i)
                break;
            a[j] = a[k];
            j = k;
            placed++;
        }
        a[j] = saved;
        placed++;
    }
}

int orvel_circshift_s(const float* in, int L, int shift, float* out)
{
    int p;

    ORVEL_CHECK_NULL(in, "in");
    ORVEL_CHECK_NULL(out, "out");
    ORVEL_CHECK(L <= 0, ORVEL_E_BAD_LENGTH, "L must be positive");

    /* out[k] = in[(k + p) mod L] with p = (L - shift) mod L. */
    p = orvel_positive_mod(shift, L);
    p = p == 0 ? 0 : L - p;

    if (in == out) {
        if (p != 0)
            rotate_in_place(out, L, p);
        return ORVEL_OK;
    }
    memcpy(out, in + p, (size_t)(L - p) * sizeof(float));
    memcpy(out + (L - p), in, (size_t)p * sizeof(float));
    return ORVEL_OK;
}

int orvel_fold_array_s(const float* in, int Lin, int offset, int Lfold, float* out)
{
    int n;

    ORVEL_CHECK_NULL(in, "in");
    ORVEL_CHECK_NULL(out, "out");
    ORVEL_CHECK(Lin <= 0, ORVEL_E_BAD_LENGTH, "Lin must be positive");
    ORVEL_CHECK(Lfold <= 0, ORVEL_E_BAD_LENGTH, "Lfold must be positive");

    offset = orvel_positive_mod(offset, Lfold);

    if (in == out) {
        /* Fold onto the first Lfold elements with offset 0, then rotate into place. */
        if (Lfold > Lin)
            memset(out + Lin, 0, (size_t)(Lfold - Lin) * sizeof(float));
        for (n = Lfold; n < Lin; n++)
            out[n % Lfold] += out[n];
        if (offset != 0)
            orvel_circshift_s(out, Lfold, offset, out);
        return ORVEL_OK;
    }

    memset(out, 0, (size_t)Lfold * sizeof(float));
    {
        int k = offset;
        for (n = 0; n < Lin; n++) {
            out[k] += in[n];
            if (++k == Lfold)
                k = 0;
        }
    }
    return ORVEL_OK;
}

int orvel_periodize_array_s(const float* in, int Lin, int Lout, float* out)
{
    int q, r, j;

    ORVEL_CHECK_NULL(in, "in");
    ORVEL_CHECK_NULL(out, "out");
    ORVEL_CHECK(Lin <= 0, ORVEL_E_BAD_LENGTH, "Lin must be positive");
    ORVEL_CHECK(Lout <= 0, ORVEL_E_BAD_LENGTH, "Lout must be positive");

    if (Lout <= Lin) {
        if (in != out)
            memcpy(out, in, (size_t)Lout * sizeof(float));
        return ORVEL_OK;
    }

    q = Lout / Lin;
    r = Lout % Lin;
    /* In place the first period is already where it belongs. */
    for (j = in == out ? 1 : 0; j < q; j++)
        memcpy(out + (size_t)j * (size_t)Lin, in, (size_t)Lin * sizeof(float));
    memcpy(out + (size_t)q * (size_t)Lin, in, (size_t)r * sizeof(float));
    return ORVEL_OK;
}
