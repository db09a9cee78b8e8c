// Replacement allocation functions forwarding to glibc's own entry points. A thread-local
// flag, in the initial-exec model so that reading it never allocates, says whether the
// calling thread is tracked.
#include "allocation_counter.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <new>

extern "C" {
// The replacements below must call these names; calling malloc or free from them would come
// straight back into the replacements.
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void __libc_free(void*);
}

namespace {

// Each thread has its own flag, false at first, while the count and the details of the first
// allocation are shared by all tracked threads.
__attribute__((tls_model("initial-exec"))) thread_local bool tracked = false;
std::atomic<long> trackedCount{0};
std::atomic<std::size_t> firstSize{0};
std::atomic<void*> firstCaller{nullptr};

}  // namespace

namespace razuzidtest {

// A debugger's breakpoint here stops at the first tracked allocation with the stack that
// made it: gdb -ex 'break razuzidtest::firstTrackedAllocation' ...
__attribute__((noinline)) void firstTrackedAllocation() { asm volatile(""); }

}  // namespace razuzidtest

namespace {

// The caller's address is passed in because it has to be taken in the public function itself;
// taken further down, it could name a function of this file instead.
inline void count(std::size_t n, void* caller)
{
    if (!tracked)
        return;
    // fetch_add returns the value before the addition, so just one thread sees 0 and records the
    // details, even when several allocate at once. The count rises before size and caller are
    // stored, so read those after the tracked threads have finished.
    if (trackedCount.fetch_add(1) == 0) {
        firstSize = n;
        firstCaller = caller;
        razuzidtest::firstTrackedAllocation();
    }
}

void* alignedBlock(std::size_t alignment, std::size_t n)
{
    // Raises small alignments to that of a pointer: where pointers take 8 bytes, a request for 4
    // gets 8 and one for 64 stays 64.
    return __libc_memalign(alignment < sizeof(void*) ? sizeof(void*) : alignment, n);
}

void* newBlock(std::size_t n, void* caller)
{
    // Counted before the attempt and with the size asked for, so a failed request counts too and a
    // request for 0 bytes is recorded as 0.
    count(n, caller);
    // operator new must give a real address even for 0 bytes, and malloc(0) may return null, which
    // would be taken for exhausted memory below.
    void* p = __libc_malloc(n == 0 ? 1 : n);
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}

void* newAlignedBlock(std::size_t n, std::align_val_t alignment, void* caller)
{
    count(n, caller);
    void* p = alignedBlock(static_cast<std::size_t>(alignment), n == 0 ? 1 : n);
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}

}  // namespace

namespace razuzidtest {

void trackThisThread(bool on) { tracked = on; }
long trackedAllocations() { return trackedCount.load(); }
void resetTracked()
{
    // With the count back at 0 the next tracked allocation becomes the first again. Call this
    // while no other tracked thread allocates, or its record may be wiped by the two lines that
    // follow.
    trackedCount = 0;
    firstSize = 0;
    firstCaller = nullptr;
}
std::size_t firstTrackedSize() { return firstSize.load(); }
void* firstTrackedCaller() { return firstCaller.load(); }

}  // namespace razuzidtest

extern "C" {

void* malloc(std::size_t n)
{
    count(n, __builtin_return_address(0));
    return __libc_malloc(n);
}

void* calloc(std::size_t count_, std::size_t size)
{
    count(count_ * size, __builtin_return_address(0));
    // Both factors are passed on unmultiplied, so the overflow check stays with the library; the
    // product above serves only as the recorded size.
    return __libc_calloc(count_, size);
}

void* realloc(void* p, std::size_t n)
{
    // Each call counts as one allocation of the new size, even if the block could be resized in
    // place.
    count(n, __builtin_return_address(0));
    return __libc_realloc(p, n);
}

// Releases are not counted, so the tracked count only rises between resets.
void free(void* p) { __libc_free(p); }

int posix_memalign(void** out, std::size_t alignment, std::size_t n)
{
    count(n, __builtin_return_address(0));
    void* p = alignedBlock(alignment, n);
    // Failure is told through the return value, and *out keeps what it held.
    if (p == nullptr)
        return ENOMEM;
    *out = p;
    return 0;
}

void* aligned_alloc(std::size_t alignment, std::size_t n)
{
    count(n, __builtin_return_address(0));
    return alignedBlock(alignment, n);
}

void* memalign(std::size_t alignment, std::size_t n)
{
    count(n, __builtin_return_address(0));
    return alignedBlock(alignment, n);
}

}  // extern "C"

void* operator new(std::size_t n) { return newBlock(n, __builtin_return_address(0)); }
void* operator new[](std::size_t n) { return newBlock(n, __builtin_return_address(0)); }
// Does not go through newBlock, because an exception leaving a noexcept function would end the
// program; null is returned to the caller instead.
void* operator new(std::size_t n, const std::nothrow_t&) noexcept
{
    count(n, __builtin_return_address(0));
    return __libc_malloc(n == 0 ? 1 : n);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept
{
    count(n, __builtin_return_address(0));
    return __libc_malloc(n == 0 ? 1 : n);
}
void* operator new(std::size_t n, std::align_val_t a) { return newAlignedBlock(n, a, __builtin_return_address(0)); }
void* operator new[](std::size_t n, std::align_val_t a) { return newAlignedBlock(n, a, __builtin_return_address(0)); }
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept
{
    count(n, __builtin_return_address(0));
    return alignedBlock(static_cast<std::size_t>(a), n == 0 ? 1 : n);
}
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept
{
    count(n, __builtin_return_address(0));
    return alignedBlock(static_cast<std::size_t>(a), n == 0 ? 1 : n);
}

// All forms of delete end in the same call, as blocks from __libc_malloc and __libc_memalign are
// both released by __libc_free, which needs neither size nor alignment.
void operator delete(void* p) noexcept { __libc_free(p); }
void operator delete[](void* p) noexcept { __libc_free(p); }
void operator delete(void* p, std::size_t) noexcept { __libc_free(p); }
void operator delete[](void* p, std::size_t) noexcept { __libc_free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { __libc_free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { __libc_free(p); }
void operator delete(void* p, std::align_val_t) noexcept { __libc_free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { __libc_free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { __libc_free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { __libc_free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { __libc_free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { __libc_free(p); }
