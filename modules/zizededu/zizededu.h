/* liborvel: the signal-processing library of the player. */
#ifndef ZIZEDEDU_H
#define ZIZEDEDU_H

#include "status.h"
#include "kissfft_wrappers.h"
#include "ci_windows.h"
#include "gabdual_painless.h"
#include "utils.h"
#include "ci_utils.h"
#include "circularbuf.h"
#include "rtdgtreal.h"
#include "heap.h"
#include "rtpghi.h"
#include "pv.h"

#endif
