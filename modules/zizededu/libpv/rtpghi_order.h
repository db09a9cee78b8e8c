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

#include "status.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The sort of a stream's current frame, kept for the stream's next frame, whose previous
 * frame it is. */
typedef struct orvel_rtpghiorder_slot_s {
    int32_t* byValue;  /* the current frame's bins by decreasing magnitude, M2 */
    int32_t kept;      /* 1 when byValue holds the sort of the stream's last frame */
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
    orvel_rtpghiorder_slot_s* slots; /* one per stream, and one for calls of no stream */
    int32_t slotCount;
    int32_t count[3][1 << 11]; /* the sort's digit counts */
} orvel_rtpghiorder_s;

/* Scratch for M2 bins per frame, keeping the sorts of W streams (the channels, or a linked
 * reference), or null when memory runs out. */
orvel_rtpghiorder_s* orvel_rtpghiorder_init_s(int M2, int W);
void orvel_rtpghiorder_done_s(orvel_rtpghiorder_s* o);

/* Sorts the previous-frame values s[m] of the bins with mask[m] == 0 into the seeds, ranks
 * all current-frame values s[M2 + m] for the front, and empties the front. The frame belongs
 * to stream 0 ... W-1, or to none when stream is W. With continues set, s's previous frame is
 * the current frame of the stream's last call, and that call's sort serves for the seeds.
 * Returns 0, leaving the order unusable and the stream's sort unkept, when a candidate
 * magnitude of either frame is NaN: the heap's comparisons are no order then. */
int orvel_rtpghiorder_prepare_s(orvel_rtpghiorder_s* o, const float* s, const int32_t* mask,
                                int stream, int continues);

/* The bin at the front's top: its smallest rank, the largest value. The front must not be
 * empty. */
static inline int32_t orvel_rtpghiorder_frontbin_s(const orvel_rtpghiorder_s* o)
{
    return o->byRank[o->frontTop];
}

/* The front's operations are inline, since the walk calls them for nearly every bin.
 * The smallest rank at or after start in the front, or -1. */
static inline int32_t orvel_rtpghiorder_firstfrom_s(const orvel_rtpghiorder_s* o, int32_t start)
{
    int32_t w, sw;
    uint64_t bits;

    if (start >= o->M2)
        return -1;
    w = start >> 6;
    bits = o->frontBits[w] & (~0ull << (start & 63));
    if (bits != 0)
        return (w << 6) + __builtin_ctzll(bits);
    if (++w >= o->wordCount)
        return -1;
    sw = w >> 6;
    bits = o->frontWords[sw] & (~0ull << (w & 63));
    for (;;) {
        if (bits != 0) {
            w = (sw << 6) + __builtin_ctzll(bits);
            return (w << 6) + __builtin_ctzll(o->frontBits[w]);
        }
        if (++sw >= o->summaryCount)
            return -1;
        bits = o->frontWords[sw];
    }
}

/* The smallest rank in the front above rank r, or -1 when there is none. */
static inline int32_t orvel_rtpghiorder_nextrank_s(const orvel_rtpghiorder_s* o, int32_t r)
{
    return orvel_rtpghiorder_firstfrom_s(o, r + 1);
}

/* Removes the front's top and returns its index (M2 + bin). */
static inline int orvel_rtpghiorder_popfront_s(orvel_rtpghiorder_s* o)
{
    const int32_t r = o->frontTop, w = r >> 6;

    o->frontBits[w] &= ~(1ull << (r & 63));
    if (o->frontBits[w] == 0)
        o->frontWords[w >> 6] &= ~(1ull << (w & 63));
    if (--o->frontSize > 0)
        o->frontTop = orvel_rtpghiorder_firstfrom_s(o, r + 1);
    return o->M2 + o->byRank[r];
}

/* Adds current-frame index i (M2 + bin) to the front. */
static inline void orvel_rtpghiorder_pushfront_s(orvel_rtpghiorder_s* o, int i)
{
    const int32_t r = o->rankOf[i - o->M2], w = r >> 6;

    o->frontBits[w] |= 1ull << (r & 63);
    o->frontWords[w >> 6] |= 1ull << (w & 63);
    if (o->frontSize == 0 || r < o->frontTop)
        o->frontTop = r;
    o->frontSize++;
}

#ifdef __cplusplus
}
#endif

#endif
