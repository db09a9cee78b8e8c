/* Sorted order for the heap integration; see rtpghi_order.h. */
#include "rtpghi_order.h"

#include <math.h>
#include <stddef.h>
#include <string.h>

#define ORVEL_RADIX_BITS 11
#define ORVEL_RADIX_SIZE (1 << ORVEL_RADIX_BITS)

/* Keys that sort as unsigned integers in the order of the floats they come from. */
static uint32_t sort_key(float v)
{
    uint32_t bits;
    memcpy(&bits, &v, sizeof bits);
    return bits & 0x80000000u ? ~bits : bits | 0x80000000u;
}

orvel_rtpghiorder_s* orvel_rtpghiorder_init_s(int M2)
{
    orvel_rtpghiorder_s* o;
    const size_t n = (size_t)M2;

    if (M2 <= 0)
        return NULL;
    o = (orvel_rtpghiorder_s*)orvel_calloc(1, sizeof *o);
    if (o == NULL)
        return NULL;
    o->M2 = M2;
    o->keys = (uint32_t*)orvel_malloc(2 * n * sizeof *o->keys);
    o->indices = (int32_t*)orvel_malloc(2 * n * sizeof *o->indices);
    o->seeds = (int32_t*)orvel_malloc(n * sizeof *o->seeds);
    o->frontValue = (float*)orvel_malloc(n * sizeof *o->frontValue);
    o->frontIndex = (int32_t*)orvel_malloc(n * sizeof *o->frontIndex);
    o->phase = (float*)orvel_malloc(n * sizeof *o->phase);
    if (o->keys == NULL || o->indices == NULL || o->seeds == NULL || o->frontValue == NULL ||
        o->frontIndex == NULL || o->phase == NULL) {
        orvel_rtpghiorder_done_s(o);
        return NULL;
    }
    return o;
}

void orvel_rtpghiorder_done_s(orvel_rtpghiorder_s* o)
{
    if (o == NULL)
        return;
    orvel_free(o->keys);
    orvel_free(o->indices);
    orvel_free(o->seeds);
    orvel_free(o->frontValue);
    orvel_free(o->frontIndex);
    orvel_free(o->phase);
    orvel_free(o);
}

int orvel_rtpghiorder_prepare_s(orvel_rtpghiorder_s* o, const float* s, const int32_t* mask)
{
    const int32_t M2 = o->M2;
    uint32_t* keys = o->keys;
    int32_t* indices = o->indices;
    uint32_t* otherKeys = o->keys + M2;
    int32_t* otherIndices = o->indices + M2;
    int32_t (*count)[ORVEL_RADIX_SIZE] = o->count;
    int32_t n = 0, m, i, pass;

    memset(o->count, 0, sizeof o->count);
    for (m = 0; m < M2; ++m) {
        uint32_t key;
        if (mask[m] != 0)
            continue;
        if (isnan(s[m]) || isnan(s[M2 + m]))
            return 0;
        key = sort_key(s[m]);
        keys[n] = key;
        indices[n++] = m;
        count[0][key & (ORVEL_RADIX_SIZE - 1)]++;
        count[1][(key >> ORVEL_RADIX_BITS) & (ORVEL_RADIX_SIZE - 1)]++;
        count[2][key >> (2 * ORVEL_RADIX_BITS)]++;
    }

    /* Least significant digit first; a digit all keys share needs no pass. */
    for (pass = 0; pass < 3 && n > 0; ++pass) {
        const int shift = ORVEL_RADIX_BITS * pass;
        int32_t* c = count[pass];
        int32_t start = 0;
        uint32_t* swapKeys;
        int32_t* swapIndices;

        if (c[(keys[0] >> shift) & (ORVEL_RADIX_SIZE - 1)] == n)
            continue;
        for (i = 0; i < ORVEL_RADIX_SIZE; ++i) {
            const int32_t k = c[i];
            c[i] = start;
            start += k;
        }
        for (i = 0; i < n; ++i) {
            const int32_t to = c[(keys[i] >> shift) & (ORVEL_RADIX_SIZE - 1)]++;
            otherKeys[to] = keys[i];
            otherIndices[to] = indices[i];
        }
        swapKeys = keys, keys = otherKeys, otherKeys = swapKeys;
        swapIndices = indices, indices = otherIndices, otherIndices = swapIndices;
    }

    for (i = 0; i < n; ++i)
        o->seeds[i] = indices[n - 1 - i];
    o->seedCount = n;
    o->nextSeed = 0;
    o->frontSize = 0;
    return 1;
}

int orvel_rtpghiorder_popfront_s(orvel_rtpghiorder_s* o)
{
    float* const value = o->frontValue;
    int32_t* const index = o->frontIndex;
    const int32_t top = index[0];
    const int32_t size = --o->frontSize;
    const float x = value[size];
    const int32_t last = index[size];
    int32_t hole = 0, child = 1;

    while (child < size) {
        if (child + 1 < size && value[child + 1] > value[child])
            child++;
        if (!(value[child] > x))
            break;
        value[hole] = value[child];
        index[hole] = index[child];
        hole = child;
        child = 2 * child + 1;
    }
    value[hole] = x;
    index[hole] = last;
    return top;
}

void orvel_rtpghiorder_pushfront_s(orvel_rtpghiorder_s* o, int i, float v)
{
    float* const value = o->frontValue;
    int32_t* const index = o->frontIndex;
    int32_t hole = o->frontSize++;

    while (hole > 0) {
        const int32_t parent = (hole - 1) / 2;
        if (!(v > value[parent]))
            break;
        value[hole] = value[parent];
        index[hole] = index[parent];
        hole = parent;
    }
    value[hole] = v;
    index[hole] = i;
}
