// Counts the heap allocations made by chosen threads. The test binary that links
// allocation_counter.cpp replaces malloc, calloc, realloc, free, the aligned allocations
// and every operator new and delete, so nothing escapes the count; it must be built with
// -fno-builtin, or the compiler may drop a malloc/free pair and the count would lie.
#pragma once

#include <cstddef>

namespace razuzidtest {

// From now on every allocation made by the calling thread is counted.
void trackThisThread(bool on);
// Allocations made by tracked threads since the last reset.
long trackedAllocations();
void resetTracked();
// Size and caller of the first tracked allocation since the last reset (0 and null when
// there was none), to find where it came from.
std::size_t firstTrackedSize();
void* firstTrackedCaller();

}  // namespace razuzidtest
