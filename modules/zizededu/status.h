/* Status codes, error reporting and aligned memory shared by every liborvel function.
 *
 * Every function returns an int status: ORVEL_OK or a negative code below. Each failed
 * check writes one line through orvel_report_error. All memory comes from orvel_malloc
 * and friends: blocks aligned to 64 bytes. */
#ifndef ORVEL_STATUS_H
#define ORVEL_STATUS_H

#include <stddef.h>

#ifdef __cplusplus
#include <complex>
typedef std::complex<float> orvel_complex_s;
extern "C" {
#else
#include <complex.h>
/* Two floats, real part first. */
typedef float _Complex orvel_complex_s;
#endif

enum {
    ORVEL_OK = 0,
    ORVEL_E_OUT_OF_MEMORY = -2,
    ORVEL_E_PLAN_FAILED = -3,
    ORVEL_E_NULL_ARGUMENT = -4,
    ORVEL_E_TOO_SMALL = -6,
    ORVEL_E_NOT_POSITIVE = -7,
    ORVEL_E_OUT_OF_RANGE = -8,
    ORVEL_E_OVERFLOW = -9,
    ORVEL_E_UNDERFLOW = -10,
    ORVEL_E_UNKNOWN_OPTION = -11,
    ORVEL_E_BAD_LENGTH = -12
};

/* Process-wide hooks, null at start. The two allocation hooks are installed together
 * or not at all: the default release reads a slot that only the default allocation writes. */
extern void* (*orvel_alloc_hook)(size_t n);
extern void (*orvel_free_hook)(void* p);
extern void (*orvel_error_hook)(int code, const char* file, int line, const char* funcname,
                                const char* msg);

/* An error hook that does nothing; recognised by identity, so nothing is even formatted. */
void orvel_error_hook_silent(int code, const char* file, int line, const char* funcname,
                             const char* msg);

/* Formats the message (at most 499 characters) and hands it to orvel_error_hook, or writes
 * "[ERROR %d]: (%s:%d): [%s]: %s\n" with -code to stderr. Never allocates. */
void orvel_report_error(int code, const char* file, int line, const char* funcname,
                        const char* format, ...);

/* n uninitialised bytes aligned to 64, or null. n = 0 gives a valid block. */
void* orvel_malloc(size_t n);
/* nmemb * size zero bytes aligned to 64, or null (also when the product overflows). */
void* orvel_calloc(size_t nmemb, size_t size);
/* A new block of newsize bytes holding the first min(oldsize, newsize) bytes of p, or null
 * with p untouched. Always moves the data; p may be null. */
void* orvel_realloc(void* p, size_t oldsize, size_t newsize);
/* Releases a block of the three functions above; null does nothing. */
void orvel_free(void* p);

#ifdef __cplusplus
}
#endif

#endif
