/* Compiled, never run: the library's headers must stay valid strict C99, so that C callers
 * and foreign-function interfaces can use them as they are. */
#include "zizededu.h"

/* A use of the types C callers see, so that they are complete enough to be used. */
int orvel_c99_header_check(orvel_heap_s* heap, orvel_complex_s* c);

int orvel_c99_header_check(orvel_heap_s* heap, orvel_complex_s* c)
{
    *c = 0.0f;
    return heap->size + heap->capacity + ORVEL_TRANSFORM_INVERSE + (int)ORVEL_TRUNCGAUSS005;
}
