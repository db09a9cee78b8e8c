/* The state records of the real-time PGHI. Private to the library and its tests: callers
 * hold only pointers to them. */
#ifndef ORVEL_RTPGHI_STATE_H
#define ORVEL_RTPGHI_STATE_H

#include <stdint.h>

#include "heap.h"
#include "rtpghi_bins.h"
#include "rtpghi_order.h"
#include "rtpghi.h"

#ifdef __cplusplus
extern "C" {
#endif

struct orvel_rtpghiupdate_state_s {
    orvel_heap_s* heap;   /* capacity 2 * M2: both frames' bins, so it never grows */
    int32_t* mask;        /* per bin: 0 to do, 1 done, -1 below tolerance */
    double tol;           /* relative tolerance, in ]0, 1[ */
    int32_t M;
    float* randPhase;     /* random phases in [0, 2 pi], filled once at creation */
    int32_t randPhaseLen; /* W * 10 * M2 */
    int32_t randPhaseId;  /* next table entry to use */
    uint32_t randState;   /* the generator that filled the table; seeded with 1 */
    orvel_rtpghiorder_s* order; /* the heap's order when no magnitudes tie, found faster */
};

/* The linked mode's reference: for each bin of frame k-1 one candidate, a channel or the
 * channels' sum, whose phases are integrated; a channel follows it where the channel is
 * coherent with the others or nearly alike them, and is integrated on its own elsewhere. */
typedef struct orvel_rtpghilink_s {
    float* sum;           /* the channels' sum of the newest frame, M2 coefficients (or of
                           * the last output, while sumPhasesDue) */
    int32_t* choice;      /* per bin the candidate: channel 0 ... W-1, or W for the sum */
    float* mag;           /* the candidates' magnitudes, 2 frames of M2: k-2, k-1 */
    float* ana;           /* their analysis phases, 3 frames of M2: k-2, k-1, k */
    float* tgrad;         /* 2 frames of M2: k-2, k-1, in turn (tgradFirst) */
    float* fgrad;         /* M2, frame k-1 */
    float* phase;         /* M2, the reference's synthesis phases */
    float* coherence;     /* per channel 4 × M2, smoothed over frames: the cross-spectrum
                           * (real, imaginary) with the other channels' mean, the channel's
                           * power and the others' */
    int32_t* own;         /* per channel M2: 1 where the channel goes its own way at the bin
                           * (with two channels the first's serve both) */
    float* others;        /* M2 coefficients: the other channels' mean, for three or more */
    int32_t* refWays;     /* M2: 1 where no channel reads the reference (reference_ways) */
    int32_t first;        /* the slot of frame k-2 in anaPhase, and in mag for the sum: linked,
                           * frame j of k-2 ... k lies in slot (first + j) % 3 */
    int32_t tgradFirst;   /* and in tgrad and the reference's tgrad: frame j of k-2, k-1 in
                           * slot (tgradFirst + j) % 2 */
    int32_t sumPhasesDue; /* 1 while the sum's synthesis phases are still to be made from the
                           * output's sum in sum */
} orvel_rtpghilink_s;

/* orvel_rtpghiupdate_execute_s, without its checks, for a frame of stream 0 ... W (unlinked,
 * channel w is stream w; linked, the reference is stream 0 and channel w stream w + 1): with
 * continues set, s's previous frame is the current frame of the stream's last call, whose
 * sort then serves again. Stream W + 1 is none. */
void orvel_rtpghiupdate_stream_s(orvel_rtpghiupdate_state_s* p, const float* s, const float* tgrad,
                                 const float* fgrad, const float* phasePrev, float* phaseOut,
                                 int stream, int continues);

struct orvel_rtpghi_state_s {
    orvel_rtpghiupdate_state_s* update;
    int32_t M;
    int32_t a;            /* synthesis hop */
    int32_t W;
    /* mag, anaPhase and phase hold one channel more than W: the channels' sum, kept in
     * linked mode only, where the analysis phases and the sum's magnitudes take their slots
     * in turn (link.first). */
    float* mag;           /* per channel 3 frames of M2: k-2, k-1, k (newest) */
    float* tgrad;         /* per channel 2 frames of M2: k-2, k-1 (linked, in turn) */
    float* fgrad;         /* per channel M2, frame k-1 */
    float* phase;         /* per channel M2, synthesis phases of the frame output last */
    float* anaPhase;      /* same layout as mag */
    double prevStretch;   /* stretch of the most recent call; 1.0 after creation */
    int32_t linked;       /* 1: the channels' phases come from one reference per bin */
    int32_t started;      /* 1 once a frame has been processed */
    int32_t integrated;   /* 1 when the last frame's phases were integrated (stretch not 1) */
    int32_t keepIntegrating; /* 1: once a frame was integrated, frames at stretch 1 are too */
    orvel_rtpghilink_s link;
    const orvel_rtpghi_bins_s* bins; /* the per-bin arithmetic: the widest lanes there are */
};

#ifdef __cplusplus
}
#endif

#endif
