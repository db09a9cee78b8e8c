/*
 * Scales a block of coefficients by a gain read afresh through userdata at each call.
 */
#include "fuzz_callbacks.h"

int orvelfuzz_scale_callback(void* userdata, const orvel_complex_s* in, int M2, int W, orvel_complex_s* out)
{
    const float gain = *(const float*)userdata;
    int i;
    for (i = 0; i < M2 * W; ++i)
        out[i] = in[i] * gain;
    return ORVEL_OK;
}
