/* Helpers shared by the library's sources; not part of the public interface. */
#ifndef ORVEL_INTERNAL_H
#define ORVEL_INTERNAL_H

#include "status.h"

/* Marks the functions that run on the audio thread. Clang checks them under
 * RealtimeSanitizer (-fsanitize=realtime): any allocation, lock or system call inside one,
 * or in anything it calls, stops the program with a report. Other compilers see nothing. */
#if defined(__has_attribute)
#if __has_attribute(nonblocking)
#define ORVEL_NONBLOCKING __attribute__((nonblocking))
#endif
#endif
#ifndef ORVEL_NONBLOCKING
#define ORVEL_NONBLOCKING
#endif

/* A function the compiler must copy into each caller, for the hot loops whose callers fix
 * a parameter that every iteration would otherwise test. */
#if defined(__GNUC__)
#define ORVEL_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define ORVEL_ALWAYS_INLINE inline
#endif

/* pi and the multiples of it the library uses. A multiple by a power of two is exact, so
 * each is the double nearest its value. */
#define ORVEL_PI 3.14159265358979323846
#define ORVEL_HALF_PI (0.5 * ORVEL_PI)
#define ORVEL_TWO_PI (2.0 * ORVEL_PI)

/* The non-negative remainder of v modulo m (m > 0); never overflows. */
static inline int orvel_positive_mod(int v, int m)
{
    const int r = v % m;
    return r < 0 ? r + m : r;
}

/* Reports a failed check with the caller's file, line and function name. */
#define ORVEL_REPORT(code, ...) orvel_report_error((code), __FILE__, __LINE__, __func__, __VA_ARGS__)

/* Returns ORVEL_E_NULL_ARGUMENT from the calling function when ptr is null. */
#define ORVEL_CHECK_NULL(ptr, name)                                              \
    do {                                                                         \
        if ((ptr) == NULL) {                                                     \
            ORVEL_REPORT(ORVEL_E_NULL_ARGUMENT, "%s is a null-pointer.", (name)); \
            return ORVEL_E_NULL_ARGUMENT;                                        \
        }                                                                        \
    } while (0)

/* Returns code from the calling function, with the report, when cond holds. */
#define ORVEL_CHECK(cond, code, ...)        \
    do {                                    \
        if (cond) {                         \
            ORVEL_REPORT((code), __VA_ARGS__); \
            return (code);                  \
        }                                   \
    } while (0)

/* Allocation in an init function, the same everywhere: the record first (ORVEL_CHECK on it,
 * as nothing needs releasing yet), then every block it holds and one check of them all, and
 * the parts other init functions make (each reporting its own failure) chained by their
 * status. Whatever fails leaves through one path, the matching done function, which takes a
 * partly built record. The report is made in init itself, never in a helper, so that it
 * names init. */

#endif
