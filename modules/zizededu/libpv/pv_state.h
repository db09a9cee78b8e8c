/* The phase vocoder's state record. Private to the library and its tests: callers hold
 * only a pointer to it. */
#ifndef ORVEL_PV_STATE_H
#define ORVEL_PV_STATE_H

#include "pv.h"
#include "rtpghi.h"
#include "rtdgtreal.h"

#ifdef __cplusplus
extern "C" {
#endif

struct orvel_pv_state_s {
    orvel_rtdgtreal_processor_state_s* processor; /* calls orvel_pv_callback for every frame */
    orvel_rtpghi_state_s* pghi;
    double stretch;       /* effective stretch, synHop / anaHop */
    double out_in_offset; /* input the caller still owes (positive) or gave ahead (negative) */
    long long marginIn;   /* input supplied beyond outLen / S to keep the held margin */
    double lastFrameStretch; /* the stretch of the block the last frame was read in; 0 before */
    int anaHop;
    int synHop;           /* 1024 */
    int largestHop;       /* the analysis hop of maxSpeed */
    int maxInLen;         /* the largest input request of a block, from bufLen and maxSpeed */
    int split;            /* 1: frames split over the blocks of a hop, one hop more latency */
};

#ifdef __cplusplus
}
#endif

#endif
