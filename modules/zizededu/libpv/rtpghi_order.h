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

/* Sorted orders of earlier frames, kept for the frame after: one frame's current frame is
 * the next one's previous frame, so its sort serves again. A slot is found by the address of
 * the magnitudes and used only when they are the same bits. */
typedef struct orvel_rtpghiorder_slot_s {
    const float* key;  /* the s of the call that filled the slot, or null */
    float* values;     /* its current-frame magnitudes, M2 */
    int32_t* byValue;  /* their bins by decreasing magnitude, M2 */
} orvel_rtpghiorder_slot_s;

typedef struct orvel_rtpghiorder_s {
    int32_t M2;
    uint32_t* keys;      /* the sort's keys: M2 and as many again for its other half-pass */
    int32_t* indices;    /* the bins alongside the keys, also twice */
    int32_t* seeds;      /* previous-frame bins by decreasing magnitude */
    int32_t seedCount;
    int32_t nextSeed;
    int32_t* byRank;     /* current-frame bins by decreasing magnitude: bin of rank r */
    int32_t* rankOf;     /* and the rank of each bin */
    uint64_t* frontBits; /* the front, current-frame bins whose phase is known: bit r of */
    uint64_t* frontWords;/* word r / 64 stands for rank r; a set bit here, for a word not 0 */
    int32_t wordCount, summaryCount;
    int32_t frontSize;
    int32_t frontTop;    /* the smallest rank in the front, while it is not empty */
    float* phase;        /* the phases the walk integrates, M2 */
    orvel_rtpghiorder_slot_s* slots;
    int32_t slotCount, nextSlot;
    int32_t count[3][1 << 11]; /* the sort's digit counts */
} orvel_rtpghiorder_s;

/* Scratch for M2 bins per frame, keeping the sorts of W channels, or null when memory runs
 * out. */
orvel_rtpghiorder_s* orvel_rtpghiorder_init_s(int M2, int W);
void orvel_rtpghiorder_done_s(orvel_rtpghiorder_s* o);

/* Sorts the previous-frame values s[m] of the bins with mask[m] == 0 into the seeds, ranks
 * all current-frame values s[M2 + m] for the front, and empties the front. Returns 0,
 * leaving the order unusable, when a candidate magnitude of either frame is NaN: the heap's
 * comparisons are no order then. */
int orvel_rtpghiorder_prepare_s(orvel_rtpghiorder_s* o, const float* s, const int32_t* mask);

/* The bin at the front's top: its smallest rank, the largest value. The front must not be
 * empty. */
static inline int32_t orvel_rtpghiorder_frontbin_s(const orvel_rtpghiorder_s* o)
{
    return o->byRank[o->frontTop];
}

/* The smallest rank in the front above rank r, or -1 when there is none. */
int32_t orvel_rtpghiorder_nextrank_s(const orvel_rtpghiorder_s* o, int32_t r);

/* Removes the front's top and returns its index (M2 + bin). */
int orvel_rtpghiorder_popfront_s(orvel_rtpghiorder_s* o);
/* Adds current-frame index i (M2 + bin) to the front. */
void orvel_rtpghiorder_pushfront_s(orvel_rtpghiorder_s* o, int i);

#ifdef __cplusplus
}
#endif

#endif
