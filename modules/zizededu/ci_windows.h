/* Symmetric window shapes in FIR layout: centre at index 0, left half at the end. */
#ifndef ORVEL_CI_WINDOWS_H
#define ORVEL_CI_WINDOWS_H

#include "status.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef enum {
    ORVEL_HANN = 0,
    ORVEL_SQRTHANN,
    ORVEL_HAMMING,
    ORVEL_NUTTALL01,
    ORVEL_SQUARE,
    ORVEL_TRIA,
    ORVEL_SQRTTRIA,
    ORVEL_BLACKMAN,
    ORVEL_BLACKMAN2,
    ORVEL_NUTTALL,
    ORVEL_ITERSINE,
    ORVEL_NUTTALL20,
    ORVEL_NUTTALL11,
    ORVEL_NUTTALL02,
    ORVEL_NUTTALL30,
    ORVEL_NUTTALL21,
    ORVEL_NUTTALL03,
    ORVEL_TRUNCGAUSS01,
    ORVEL_TRUNCGAUSS005
} orvel_firwin;

/* Fills g[0 .. gl-1] with window win of length gl. */
int orvel_firwin_s(orvel_firwin win, int gl, float* g);

#ifdef __cplusplus
}
#endif

#endif
