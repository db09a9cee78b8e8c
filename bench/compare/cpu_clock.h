// The clock every figure is taken with: CPU time of the calling thread, so that other
// processes on a shared machine do not count.
#ifndef ORVEL_COMPARE_CPU_CLOCK_H
#define ORVEL_COMPARE_CPU_CLOCK_H

#include <time.h>

inline double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

#endif
