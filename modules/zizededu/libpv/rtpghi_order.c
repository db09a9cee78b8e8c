/* Sorted order for the heap integration; see rtpghi_order.h. */
#include "rtpghi_order.h"

#include <math.h>
#include <stddef.h>
#include <string.h>

/* Three 11-bit digits cover a 32-bit key, the last holding only the 10 bits left. The digit width
   also fixes the size of the count table in the header, so the two must change together. */
#define ORVEL_RADIX_BITS 11
#define ORVEL_RADIX_SIZE (1 << ORVEL_RADIX_BITS)

/* Keys that sort as unsigned integers in the order of the floats they come from. */
static uint32_t sort_key(float v)
{
    uint32_t bits;
    memcpy(&bits, &v, sizeof bits);
    /* Inverting a negative float reverses its order by magnitude; setting the top bit puts the
       others above it. So -1.0f (0xBF800000) gives 0x407FFFFF and 1.0f (0x3F800000) gives
       0xBF800000. -0.0f lands just below 0.0f, though the two compare equal. */
    return bits & 0x80000000u ? ~bits : bits | 0x80000000u;
}

orvel_rtpghiorder_s* orvel_rtpghiorder_init_s(int M2, int W)
{
    orvel_rtpghiorder_s* o;
    const size_t n = (size_t)M2;
    int w, ok;

    if (M2 <= 0 || W <= 0)
        return NULL;
    o = (orvel_rtpghiorder_s*)orvel_calloc(1, sizeof *o);
    if (o == NULL)
        return NULL;
    o->M2 = M2;
    /* Both counts round up: 1025 bins take 17 words, and those 17 words take one summary word. */
    o->wordCount = (M2 + 63) / 64;
    o->summaryCount = (o->wordCount + 63) / 64;
    o->keys = (uint32_t*)orvel_malloc(2 * n * sizeof *o->keys);
    o->indices = (int32_t*)orvel_malloc(2 * n * sizeof *o->indices);
    o->seeds = (int32_t*)orvel_malloc(n * sizeof *o->seeds);
    o->rankOf = (int32_t*)orvel_malloc(n * sizeof *o->rankOf);
    o->frontBits = (uint64_t*)orvel_calloc((size_t)o->wordCount, sizeof *o->frontBits);
    o->frontWords = (uint64_t*)orvel_calloc((size_t)o->summaryCount, sizeof *o->frontWords);
    o->phase = (float*)orvel_malloc(n * sizeof *o->phase);
    o->slots = (orvel_rtpghiorder_slot_s*)orvel_calloc((size_t)W + 1, sizeof *o->slots);
    if (o->slots != NULL) {
        /* Set only once the slots exist, so that the cleanup after a failed allocation walks no
           missing array. */
        o->slotCount = W + 1;
        for (w = 0; w <= W; ++w)
            o->slots[w].byValue = (int32_t*)orvel_malloc(n * sizeof(int32_t));
    }
    ok = o->keys != NULL && o->indices != NULL && o->seeds != NULL && o->rankOf != NULL &&
         o->frontBits != NULL && o->frontWords != NULL && o->phase != NULL && o->slots != NULL;
    for (w = 0; ok && w <= W; ++w)
        ok = o->slots[w].byValue != NULL;
    if (!ok) {
        orvel_rtpghiorder_done_s(o);
        return NULL;
    }
    /* A borrowed pointer, which each successful prepare moves to its stream's slot; the slot owns
       the memory, so done never frees it by this name. */
    o->byRank = o->slots[0].byValue;
    return o;
}

void orvel_rtpghiorder_done_s(orvel_rtpghiorder_s* o)
{
    int w;

    if (o == NULL)
        return;
    if (o->slots != NULL)
        for (w = 0; w < o->slotCount; ++w)
            orvel_free(o->slots[w].byValue);
    orvel_free(o->slots);
    orvel_free(o->keys);
    orvel_free(o->indices);
    orvel_free(o->seeds);
    orvel_free(o->rankOf);
    orvel_free(o->frontBits);
    orvel_free(o->frontWords);
    orvel_free(o->phase);
    orvel_free(o);
}

/* The bins m < M2 (those with mask[m] == 0, or all without a mask) by decreasing v[m], into
 * out; returns their number. A radix sort of the keys, least significant digit first. */
static int32_t sort_decreasing(orvel_rtpghiorder_s* o, const float* v, const int32_t* mask,
                               int32_t* out)
{
    const int32_t M2 = o->M2;
    uint32_t* keys = o->keys;
    int32_t* indices = o->indices;
    uint32_t* otherKeys = o->keys + M2;
    int32_t* otherIndices = o->indices + M2;
    int32_t (*count)[ORVEL_RADIX_SIZE] = o->count;
    int32_t n = 0, m, i, pass;

    /* One scan fills all three histograms, since reordering the keys between passes doesn't change
       how often a digit occurs. */
    memset(o->count, 0, sizeof o->count);
    for (m = 0; m < M2; ++m) {
        uint32_t key;
        if (mask != NULL && mask[m] != 0)
            continue;
        key = sort_key(v[m]);
        keys[n] = key;
        indices[n++] = m;
        count[0][key & (ORVEL_RADIX_SIZE - 1)]++;
        count[1][(key >> ORVEL_RADIX_BITS) & (ORVEL_RADIX_SIZE - 1)]++;
        count[2][key >> (2 * ORVEL_RADIX_BITS)]++;
    }

    /* A digit all keys share needs no pass. */
    for (pass = 0; pass < 3 && n > 0; ++pass) {
        const int shift = ORVEL_RADIX_BITS * pass;
        int32_t* c = count[pass];
        int32_t start = 0;
        uint32_t* swapKeys;
        int32_t* swapIndices;

        /* Skipping leaves the data in its present half, which is why the halves are swapped only
           after a real pass. */
        if (c[(keys[0] >> shift) & (ORVEL_RADIX_SIZE - 1)] == n)
            continue;
        /* Turns counts into first positions: 2, 0, 3 become 0, 2, 2. */
        for (i = 0; i < ORVEL_RADIX_SIZE; ++i) {
            const int32_t k = c[i];
            c[i] = start;
            start += k;
        }
        /* Going forwards keeps keys with equal digits in their earlier order, on which the later
           passes rely. */
        for (i = 0; i < n; ++i) {
            const int32_t to = c[(keys[i] >> shift) & (ORVEL_RADIX_SIZE - 1)]++;
            otherKeys[to] = keys[i];
            otherIndices[to] = indices[i];
        }
        swapKeys = keys, keys = otherKeys, otherKeys = swapKeys;
        swapIndices = indices, indices = otherIndices, otherIndices = swapIndices;
    }

    /* The passes sort upwards, so reading backwards gives decreasing values; bins with equal keys
       come out with the higher bin first. */
    for (i = 0; i < n; ++i)
        out[i] = indices[n - 1 - i];
    return n;
}

int orvel_rtpghiorder_prepare_s(orvel_rtpghiorder_s* o, const float* s, const int32_t* mask,
                                int stream, int continues)
{
    const int32_t M2 = o->M2;
    orvel_rtpghiorder_slot_s* slot = &o->slots[stream];
    int32_t m, r, n;

    /* Looked at all at once, without a branch a bin. */
    for (m = 0, n = 0; m < M2; ++m)
        n |= (mask[m] == 0) & ((s[m] != s[m]) | (s[M2 + m] != s[M2 + m]));
    /* Here n is only a flag. A NaN in a masked bin doesn't set it, and that bin is still ranked
       below by its bits. */
    if (n != 0) {
        slot->kept = 0;
        return 0;
    }

    /* The seeds: the last frame's order, filtered, when these are its magnitudes; sorted
     * afresh otherwise. */
    if (continues && slot->kept) {
        const int32_t* byValue = slot->byValue;
        n = 0;
        for (r = 0; r < M2; ++r) {
            /* Written every time but kept only if n advances: order 3, 1, 2 with bin 1 masked
               leaves 3, 2. As n never passes r, the write stays within M2. */
            o->seeds[n] = byValue[r];
            n += mask[byValue[r]] == 0;
        }
    } else {
        n = sort_decreasing(o, s, mask, o->seeds);
    }
    o->seedCount = n;
    o->nextSeed = 0;

    /* The current frame ranked, every bin, and kept for the stream's next frame. */
    o->byRank = slot->byValue;
    /* No mask here, because the next frame may have a different one and filters this order by it. */
    sort_decreasing(o, s + M2, NULL, o->byRank);
    slot->kept = 1;
    /* The inverse permutation: byRank 2, 0, 1 gives bin 2 rank 0, bin 0 rank 1 and bin 1 rank 2. */
    for (r = 0; r < M2; ++r)
        o->rankOf[o->byRank[r]] = r;

    /* Both bit levels are cleared together, since the search trusts a set summary bit to mean a
       nonzero word. */
    memset(o->frontBits, 0, (size_t)o->wordCount * sizeof *o->frontBits);
    memset(o->frontWords, 0, (size_t)o->summaryCount * sizeof *o->frontWords);
    o->frontSize = 0;
    o->frontTop = 0;
    return 1;
}
