/* The harness's coefficient callbacks, compiled as C: the library calls a callback through
 * its C type, with float _Complex coefficients, and the function-type check of the
 * sanitizers stops a C++ definition, whose coefficients are std::complex<float>, as a
 * call through the wrong type. */
#ifndef ORVEL_FUZZ_CALLBACKS_H
#define ORVEL_FUZZ_CALLBACKS_H

#include "zizededu.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Multiplies every coefficient by the float userdata points to. */
int orvelfuzz_scale_callback(void* userdata, const orvel_complex_s* in, int M2, int W, orvel_complex_s* out);

#ifdef __cplusplus
}
#endif

#endif
