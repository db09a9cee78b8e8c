/* The order in which the heap integration takes its candidates, found without the heap.
 *
 * The heap always deletes its largest entry; only among equal magnitudes do its tie rules,
 * and so its layout, decide. The previous frame's bins are all inserted before the first
 * deletion, so they can be sorted once instead, and the current frame's bins, which join
 * one by one, need only a small heap of their own (the front). Taking the larger of the
 * next sorted bin and the front's top gives the heap's order as long as no two candidates
 * that can still change a phase are equal; the walk checks that at every step, and where
 * it fails the caller runs the heap itself. Private to the PGHI. */
#ifndef ORVEL_RTPGHI_ORDER_H
#define ORVEL_RTPGHI_ORDER_H

#include <stdint.h>

#include "../src/status.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct orvel_rtpghiorder_s {
    int32_t M2;
    uint32_t* keys;      /* the sort's keys: M2 and as many again for its other half-pass */
    int32_t* indices;    /* the bins alongside the keys, also twice */
    int32_t* seeds;      /* previous-frame bins by decreasing magnitude */
    int32_t seedCount;
    int32_t nextSeed;
    float* frontValue;   /* max-heap of current-frame bins whose phase is known, */
    int32_t* frontIndex; /* the magnitudes kept next to the indices */
    int32_t frontSize;
    float* phase;        /* the phases the walk integrates, M2 */
    int32_t count[3][1 << 11]; /* the sort's digit counts */
} orvel_rtpghiorder_s;

/* Scratch for M2 bins per frame, or null when memory runs out. */
orvel_rtpghiorder_s* orvel_rtpghiorder_init_s(int M2);
void orvel_rtpghiorder_done_s(orvel_rtpghiorder_s* o);

/* Sorts the previous-frame values s[m] of the bins with mask[m] == 0 and empties the front.
 * Returns 0, leaving the order unusable, when a candidate magnitude of either frame is NaN:
 * the heap's comparisons are no order then. */
int orvel_rtpghiorder_prepare_s(orvel_rtpghiorder_s* o, const float* s, const int32_t* mask);

/* Removes the front's top and returns its index. */
int orvel_rtpghiorder_popfront_s(orvel_rtpghiorder_s* o);
/* Adds current-frame index i, of magnitude value, to the front. */
void orvel_rtpghiorder_pushfront_s(orvel_rtpghiorder_s* o, int i, float value);

#ifdef __cplusplus
}
#endif

#endif
