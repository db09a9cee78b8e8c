/* A max-heap of coefficient indices ordered by an external array of values. */
#ifndef ORVEL_HEAP_H
#define ORVEL_HEAP_H

#include <stdint.h>
#include "status.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct orvel_heap_s {
    int32_t* items;       /* indices, heap-ordered by values[items[i]] */
    int32_t size;         /* entries in use */
    int32_t capacity;     /* entries allocated */
    const float* values;  /* the values the indices point into; not owned */
} orvel_heap_s;

/* A heap with room for capacity indices, or null (also for capacity <= 0). */
orvel_heap_s* orvel_heap_init_s(int capacity);
/* Empties the heap and orders it by values from now on. */
void orvel_heap_reset_s(orvel_heap_s* h, const float* values);
void orvel_heap_insert_s(orvel_heap_s* h, int index);
/* Removes and returns the index of the largest value, or ORVEL_E_UNDERFLOW when empty. */
int orvel_heap_delete_s(orvel_heap_s* h);
/* Doubles the capacity. */
void orvel_heap_grow_s(orvel_heap_s* h);
void orvel_heap_done_s(orvel_heap_s* h);

#ifdef __cplusplus
}
#endif

#endif
