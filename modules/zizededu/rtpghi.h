/* Real-time phase-gradient heap integration: new phases for each frame of coefficients
 * at a given stretch, one frame late. */
#ifndef ORVEL_RTPGHI_H
#define ORVEL_RTPGHI_H

#include "status.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct orvel_rtpghi_state_s orvel_rtpghi_state_s;
typedef struct orvel_rtpghiupdate_state_s orvel_rtpghiupdate_state_s;

int orvel_rtpghi_init_s(int W, int a, int M, double tol, orvel_rtpghi_state_s** p);
int orvel_rtpghi_execute_s(orvel_rtpghi_state_s* p, const orvel_complex_s* cin, double stretch,
                           orvel_complex_s* cout);
int orvel_rtpghi_done_s(orvel_rtpghi_state_s** p);
double orvel_rtpghi_getstretch_s(const orvel_rtpghi_state_s* p);
/* linked 1: the W channels' phases are integrated once per frame, from one reference per
 * bin (the channels' sum where it is at least half as strong as the strongest channel,
 * else that channel); a channel keeps its analysis phase difference to it where it is
 * nearly alike the other channels, or coherent with them and not next to a bin where it is
 * not, and elsewhere is integrated on its own, starting from the bins so locked, so that
 * identical channels stay identical bit for bit and independent ones independent; linked 0,
 * as after init: each channel on its own.
 * A change is refused once a frame has been processed. */
int orvel_rtpghi_setlinked_s(orvel_rtpghi_state_s* p, int linked);
/* keep 1: once a frame's phases have been integrated, a frame at stretch 1 is integrated
 * too instead of passing its analysis phases through, whose jump from the integrated ones
 * would be heard; keep 0, as after init: stretch 1 always passes through. Any time. */
int orvel_rtpghi_setkeepintegrating_s(orvel_rtpghi_state_s* p, int keep);
/* Forgets every frame: the next is integrated as a stream's first after init (stretch 1
 * before it, the random phases from the table's start), linked kept; allocates nothing. */
int orvel_rtpghi_reset_s(orvel_rtpghi_state_s* p);

int orvel_rtpghiupdate_init_s(int W, int M, double tol, orvel_rtpghiupdate_state_s** p);
int orvel_rtpghiupdate_execute_s(orvel_rtpghiupdate_state_s* p, const float* s, const float* tgrad,
                                 const float* fgrad, const float* phasePrev, float* phaseOut);
int orvel_rtpghiupdate_done_s(orvel_rtpghiupdate_state_s** p);

#ifdef __cplusplus
}
#endif

#endif
