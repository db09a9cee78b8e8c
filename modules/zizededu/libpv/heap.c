/* A max-heap of indices into an external array of values. Ties keep the order in which
 * the phase integration expects to visit equal magnitudes: an inserted entry equal to its
 * parent stays below it, the left child wins between equal children, and an equal child
 * stops a sinking entry. */
#include "heap.h"

#include <stddef.h>

#include "../src/internal.h"

orvel_heap_s* orvel_heap_init_s(int capacity)
{
    orvel_heap_s* h;

    /* A capacity of 0 would double to 0 and the first insert would write past the end. */
    if (capacity <= 0)
        return NULL;
    h = (orvel_heap_s*)orvel_malloc(sizeof *h);
    if (h == NULL)
        return NULL;
    h->items = (int32_t*)orvel_malloc((size_t)capacity * sizeof *h->items);
    if (h->items == NULL) {
        orvel_heap_done_s(h);
        return NULL;
    }
    h->size = 0;
    h->capacity = capacity;
    h->values = NULL;
    return h;
}

void orvel_heap_reset_s(orvel_heap_s* h, const float* values)
{
    h->values = values;
    h->size = 0;
}

void orvel_heap_grow_s(orvel_heap_s* h)
{
    const size_t oldBytes = (size_t)h->capacity * sizeof *h->items;
    int32_t* items;

    /* Doubling past the largest int32 capacity is refused like a failed allocation; the heap
     * stays as it is, and the report tells that the entry being inserted is lost. */
    items = h->capacity > INT32_MAX / 2
                ? NULL
                : (int32_t*)orvel_realloc(h->items, oldBytes, 2 * oldBytes);
    if (items == NULL) {
        ORVEL_REPORT(ORVEL_E_OUT_OF_MEMORY, "Out of memory.");
        return;
    }
    h->items = items;
    h->capacity *= 2;
}

void orvel_heap_insert_s(orvel_heap_s* h, int index)
{
    int32_t hole;
    float x;

    if (h->size == h->capacity) {
        orvel_heap_grow_s(h);
        /* Growth failed: the index is dropped rather than written past the end. */
        if (h->size == h->capacity)
            return;
    }
    hole = h->size++;
    x = h->values[index];
    while (hole > 0) {
        const int32_t parent = (hole - 1) / 2;
        if (!(x > h->values[h->items[parent]]))
            break;
        h->items[hole] = h->items[parent];
        hole = parent;
    }
    h->items[hole] = index;
}

int orvel_heap_delete_s(orvel_heap_s* h)
{
    int32_t top, last, hole, child;
    float x;

    if (h->size == 0)
        return ORVEL_E_UNDERFLOW;
    top = h->items[0];
    last = h->items[h->size - 1];
    h->size--;
    x = h->values[last];
    hole = 0;
    child = 1;
    while (child < h->size) {
        if (child + 1 < h->size && !(h->values[h->items[child]] >= h->values[h->items[child + 1]]))
            child++;
        if (!(h->values[h->items[child]] > x))
            break;
        h->items[hole] = h->items[child];
        hole = child;
        child = 2 * child + 1;
    }
    h->items[hole] = last;
    return top;
}

void orvel_heap_done_s(orvel_heap_s* h)
{
    if (h == NULL)
        return;
    orvel_free(h->items);
    orvel_free(h);
}
