/* The nineteen window shapes, sampled in FIR layout: index 0 holds the centre, the right
 * half follows and the left half is stored at the end of the array. */
#include "ci_windows.h"

#include <math.h>

#include "internal.h"

#define ORVEL_4PI (4.0 * ORVEL_PI)
#define ORVEL_6PI (6.0 * ORVEL_PI)

/* The shape at normalised position x in [-1/2, 1/2), in double precision. gauss is the
 * exponent factor of the two Gaussians, computed once per window. */
static double shape_at(orvel_firwin win, double x, double gauss)
{
    double c;

    switch (win) {
    case ORVEL_HANN:
        return 0.5 + 0.5 * cos(ORVEL_TWO_PI * x);
    case ORVEL_SQRTHANN:
        return sqrt(0.5 + 0.5 * cos(ORVEL_TWO_PI * x));
    case ORVEL_HAMMING:
        return 0.54 + 0.46 * cos(ORVEL_TWO_PI * x);
    case ORVEL_NUTTALL01:
        return 0.53836 + 0.46164 * cos(ORVEL_TWO_PI * x);
    case ORVEL_SQUARE:
        return 0.5 > fabs(x) ? 1.0 : 0.0;
    case ORVEL_TRIA:
        return 1.0 - 2.0 * fabs(x);
    case ORVEL_BLACKMAN:
        return 0.42 + 0.5 * cos(ORVEL_TWO_PI * x) + 0.08 * cos(ORVEL_4PI * x);
    case ORVEL_BLACKMAN2:
        return (7938.0 + 9240.0 * cos(ORVEL_TWO_PI * x) + 1430.0 * cos(ORVEL_4PI * x))
               * 5.374032674118659e-05;
    case ORVEL_NUTTALL:
        return 0.355768 + 0.487396 * cos(ORVEL_TWO_PI * x) + 0.144232 * cos(ORVEL_4PI * x)
               + 0.012604 * cos(ORVEL_6PI * x);
    case ORVEL_ITERSINE:
        c = cos(ORVEL_PI * x);
        return sin(c * (ORVEL_PI / 2.0) * c);
    case ORVEL_NUTTALL20:
        return (3.0 + 4.0 * cos(ORVEL_TWO_PI * x) + cos(ORVEL_4PI * x)) * 0.125;
    case ORVEL_NUTTALL11:
        return 0.40897 + 0.5 * cos(ORVEL_TWO_PI * x) + 0.09103 * cos(ORVEL_4PI * x);
    case ORVEL_NUTTALL02:
        return 0.4243801 + 0.4973406 * cos(ORVEL_TWO_PI * x) + 0.0782793 * cos(ORVEL_4PI * x);
    case ORVEL_NUTTALL30:
        return (float)(10.0 + 15.0 * cos(ORVEL_TWO_PI * x) + 6.0 * cos(ORVEL_4PI * x)
                       + cos(ORVEL_6PI * x))
               * 0.03125;
    case ORVEL_NUTTALL21:
        return 0.338946 + 0.481973 * cos(ORVEL_TWO_PI * x) + 0.161054 * cos(ORVEL_4PI * x)
               + 0.018027 * cos(ORVEL_6PI * x);
    case ORVEL_NUTTALL03:
        return 0.3635819 + 0.4891775 * cos(ORVEL_TWO_PI * x) + 0.1365995 * cos(ORVEL_4PI * x)
               + 0.0106411 * cos(ORVEL_6PI * x);
    case ORVEL_TRUNCGAUSS01:
    case ORVEL_TRUNCGAUSS005:
        return exp(x * x * gauss);
    case ORVEL_SQRTTRIA: /* built from the stored triangle, see orvel_firwin_s */
        break;
    }
    return 0.0;
}

int orvel_firwin_s(orvel_firwin win, int gl, float* g)
{
    const int half = gl - gl / 2; /* ceil(gl/2): first index of the left half */
    double step, restart, x, gauss = 0.0;
    int i;

    ORVEL_CHECK_NULL(g, "g");
    ORVEL_CHECK(gl <= 0, ORVEL_E_BAD_LENGTH, "gl must be positive");
    ORVEL_CHECK((unsigned)win > (unsigned)ORVEL_TRUNCGAUSS005, ORVEL_E_UNKNOWN_OPTION,
                "Unknown window");

    if (win == ORVEL_SQRTTRIA) {
        orvel_firwin_s(ORVEL_TRIA, gl, g);
        for (i = 0; i < gl; i++)
            g[i] = (float)sqrt((double)g[i]);
        return ORVEL_OK;
    }

    if (win == ORVEL_TRUNCGAUSS01)
        gauss = 4.0 * log(0.01);
    else if (win == ORVEL_TRUNCGAUSS005)
        gauss = 4.0 * log(0.005);

    /* Positions come from a running sum that restarts at the left edge. */
    step = 1.0 / gl;
    restart = gl % 2 == 0 ? -0.5 : 0.5 * step - 0.5;
    x = 0.0;
    for (i = 0; i < gl; i++) {
        if (i == half)
            x = restart;
        g[i] = (float)shape_at(win, x, gauss);
        x += step;
    }

    /* The sample at the very edge, x = -1/2, is always zero. */
    if (gl % 2 == 0)
        g[gl / 2] = 0.0f;
    return ORVEL_OK;
}
