/* liborvel: the signal-processing library of the player. */
#ifndef ZIZEDEDU_H
#define ZIZEDEDU_H

#include "src/status.h"
#include "src/kissfft_wrappers.h"
#include "src/ci_windows.h"
#include "src/gabdual_painless.h"
#include "src/utils.h"
#include "src/ci_utils.h"
#include "src/circularbuf.h"
#include "src/rtdgtreal.h"
#include "libpv/heap.h"
#include "libpv/rtpghi.h"
#include "libpv/pv.h"

#endif
