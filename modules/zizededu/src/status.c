/* Error reporting and 64-byte-aligned allocation for the whole library. */
#include "status.h"

#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define ORVEL_ALIGNMENT 64
#define ORVEL_MESSAGE_SIZE 500

void* (*orvel_alloc_hook)(size_t n) = NULL;
void (*orvel_free_hook)(void* p) = NULL;
void (*orvel_error_hook)(int code, const char* file, int line, const char* funcname,
                         const char* msg) = NULL;

void orvel_error_hook_silent(int code, const char* file, int line, const char* funcname,
                             const char* msg)
{
    (void)code;
    (void)file;
    (void)line;
    (void)funcname;
    (void)msg;
}

void orvel_report_error(int code, const char* file, int line, const char* funcname,
                        const char* format, ...)
{
    char message[ORVEL_MESSAGE_SIZE];
    va_list args;

    if (orvel_error_hook == orvel_error_hook_silent)
        return;

    va_start(args, format);
    vsnprintf(message, sizeof message, format, args);
    va_end(args);

    if (orvel_error_hook != NULL) {
        orvel_error_hook(code, file, line, funcname, message);
        return;
    }
    fprintf(stderr, "[ERROR %d]: (%s:%d): [%s]: %s\n", -code, file, line, funcname, message);
    fflush(stderr);
}

/* The raw block is n + 63 + sizeof(void*) bytes; the aligned address lies at least one
 * pointer above the raw one, and the raw address is kept in the slot just below it. */
void* orvel_malloc(size_t n)
{
    const size_t extra = ORVEL_ALIGNMENT - 1 + sizeof(void*);
    unsigned char* raw;
    uintptr_t aligned;

    if (orvel_alloc_hook != NULL)
        return orvel_alloc_hook(n);
    if (n > SIZE_MAX - extra)
        return NULL;
    raw = (unsigned char*)malloc(n + extra);
    if (raw == NULL)
        return NULL;
    aligned = ((uintptr_t)raw + extra) & ~(uintptr_t)(ORVEL_ALIGNMENT - 1);
    ((void**)aligned)[-1] = raw;
    return (void*)aligned;
}

void* orvel_calloc(size_t nmemb, size_t size)
{
    void* block;

    /* A product that wraps around would hand out a block smaller than asked for. */
    if (size != 0 && nmemb > SIZE_MAX / size)
        return NULL;
    block = orvel_malloc(nmemb * size);
    if (block != NULL)
        memset(block, 0, nmemb * size);
    return block;
}

void* orvel_realloc(void* p, size_t oldsize, size_t newsize)
{
    void* block = orvel_malloc(newsize);

    if (block == NULL)
        return NULL;
    if (p != NULL) {
        memcpy(block, p, oldsize < newsize ? oldsize : newsize);
        orvel_free(p);
    }
    return block;
}

void orvel_free(void* p)
{
    if (p == NULL)
        return;
    if (orvel_free_hook != NULL) {
        orvel_free_hook(p);
        return;
    }
    free(((void**)p)[-1]);
}
