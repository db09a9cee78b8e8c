// Allocation and reporting: random sizes through the default aligned allocator and the
// hooks, reallocation chains, products that overflow, and over-long messages.
#include "fuzz_support.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace {

// Runs one input as up to 16 allocate, resize, release and report steps, with the allocation hooks
// either left in place or cleared for the whole run. One block and its length, held, pass from
// step to step, so a resize or release acts on what earlier steps left; the other allocations end
// within their own step. Blocks that come back must start on a 64-byte boundary. The hooks are
// global, so they are saved first and put back last.
bool aligned(const void* p) { return (reinterpret_cast<std::uintptr_t>(p) & 63u) == 0; }

}  // namespace

ORVEL_FUZZ_GROUP(status)
{
    using namespace razuzidtest;
    // Half of the inputs go through the default allocator rather than the hooks.
    const bool useDefault = in.ConsumeBool();
    void* (*savedAlloc)(std::size_t) = orvel_alloc_hook;
    void (*savedFree)(void*) = orvel_free_hook;
    if (useDefault) {
        orvel_alloc_hook = nullptr;
        orvel_free_hook = nullptr;
    }

    void* block = nullptr;
    std::size_t held = 0;
    const int steps = in.ConsumeIntegralInRange<int>(1, 16);
    for (int s = 0; s < steps && in.remaining_bytes() > 0; ++s) {
        const std::size_t n = in.ConsumeIntegralInRange<std::size_t>(0, 1 << 14);
        switch (in.ConsumeIntegralInRange<int>(0, 4)) {
        case 0: {
            void* p = orvel_malloc(n);
            if (p != nullptr) {
                if (!aligned(p))
                    fail("orvel_malloc gave an unaligned block", 0);
                // Touching all n bytes lets a memory checker notice a block shorter than asked
                // for.
                std::memset(p, 0xa5, n);
            }
            orvel_free(p);
            break;
        }
        case 1: {
            // For size 16 and a 64-bit size_t the large count is 2^60, whose product wraps to 0.
            // For size 1 the count itself wraps to 0, which is just an empty request.
            const std::size_t size = in.ConsumeIntegralInRange<std::size_t>(0, 16);
            // Now and then a count whose product with the size wraps around.
            const std::size_t count = size != 0 && in.ConsumeBool() ? SIZE_MAX / size + 1 : n;
            unsigned char* p = static_cast<unsigned char*>(orvel_calloc(count, size));
            if (p != nullptr) {
                if (!aligned(p) || (size != 0 && count > SIZE_MAX / size))
                    fail("orvel_calloc gave an unaligned block or a wrapped product", 0);
                for (std::size_t i = 0; i < count * size; ++i)
                    if (p[i] != 0)
                        fail("orvel_calloc gave a block that is not zero", 0);
            }
            orvel_free(p);
            break;
        }
        case 2: {
            // block and held change only together and only when a pointer comes back; after a null
            // the old pair stays in use.
            void* grown = orvel_realloc(block, held, n);
            if (grown != nullptr) {
                if (!aligned(grown))
                    fail("orvel_realloc gave an unaligned block", 0);
                if (n > held)
                    std::memset(static_cast<unsigned char*>(grown) + held, 0x5a, n - held);
                block = grown;
                held = n;
            }
            break;
        }
        case 3: {
            orvel_free(block);
            block = nullptr;
            held = 0;
            break;
        }
        default: {
            const std::string text = in.ConsumeRandomLengthString(2000);
            // The text goes through "%s" so that percent signs in it are not read as conversions;
            // c_str() also ends it at the first zero byte.
            orvel_report_error(ORVEL_E_BAD_LENGTH, __FILE__, __LINE__, "fuzz", "%s", text.c_str());
            if (reportCount() != 1)
                fail("orvel_report_error did not reach the error hook once", reportCount());
            clearReports();
            break;
        }
        }
    }
    // This comes before the hooks are restored, so the block is released under the same hooks that
    // allocated it.
    orvel_free(block);

    orvel_alloc_hook = savedAlloc;
    orvel_free_hook = savedFree;
}
