/*
 * Puts functions of its own into the library's global error and allocation hooks for as long as a
 * helper object lives. The hooks are plain functions, so error reports find their capture through
 * a static pointer, and the allocation counts live in variables shared by the whole process. Hence
 * one CountingAllocator at a time, created before the library code it is to measure.
 */
#include "orvel_test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <unordered_map>

namespace razuzidtest {

ErrorCapture* ErrorCapture::current_ = nullptr;

ErrorCapture::ErrorCapture() : previous_(orvel_error_hook)
{
    current_ = this;
    orvel_error_hook = &ErrorCapture::hook;
}

ErrorCapture::~ErrorCapture()
{
    orvel_error_hook = previous_;
    current_ = nullptr;
}

// With no report it returns an empty static one, so the caller can still read the fields after the
// failure is recorded; with several it returns the first.
const Report& ErrorCapture::only() const
{
    static const Report none{0, "", 0, "", ""};
    EXPECT_EQ(reports_.size(), 1u) << "expected exactly one error report";
    return reports_.empty() ? none : reports_.front();
}

void expectRefusals(const ErrorCapture& errors, const Refusal* refusals, std::size_t count)
{
    // A wrong count leaves the function here, which keeps the indexing below within the reports.
    ASSERT_EQ(errors.reports().size(), count);
    for (std::size_t i = 0; i < count; ++i) {
        const Report& r = errors.reports()[i];
        EXPECT_EQ(refusals[i].result, refusals[i].code) << refusals[i].message;
        EXPECT_EQ(r.code, refusals[i].code) << refusals[i].message;
        EXPECT_EQ(r.function, refusals[i].function) << refusals[i].message;
        EXPECT_EQ(r.message, refusals[i].message);
    }
}

void ErrorCapture::hook(int code, const char* file, int line, const char* funcname, const char* msg)
{
    if (current_ != nullptr)
        current_->reports_.push_back({code, file ? file : "", line, funcname ? funcname : "",
                                      msg ? msg : ""});
}

namespace {

// Hook state is process-wide, as the hooks are; a mutex keeps the bookkeeping map safe
// when a test streams on several threads.
std::atomic<long> gAllocations{0};
std::atomic<long> gReleases{0};
std::atomic<long> gFailAt{0};
std::atomic<bool> gAllAligned{true};
std::mutex gMutex;
std::unordered_map<void*, std::size_t>* gSizes = nullptr;

void* countingAlloc(std::size_t n)
{
    const long number = ++gAllocations;
    if (gFailAt != 0 && number == gFailAt) {
        --gAllocations;  // a refused allocation holds nothing
        gFailAt = 0;     // only that one allocation is refused; the next one succeeds
        return nullptr;
    }
    void* block = nullptr;
    if (posix_memalign(&block, 64, n == 0 ? 1 : n) != 0)
        return nullptr;
    if ((reinterpret_cast<std::uintptr_t>(block) & 63u) != 0)
        gAllAligned = false;
    std::lock_guard<std::mutex> lock(gMutex);
    (*gSizes)[block] = n;
    return block;
}

void countingFree(void* p)
{
    if (p == nullptr)
        return;
    ++gReleases;
    {
        std::lock_guard<std::mutex> lock(gMutex);
        // The entry goes before the block is freed: once freed, the address could be handed to
        // another thread, whose new entry this would then erase.
        gSizes->erase(p);
    }
    std::free(p);
}

}  // namespace

CountingAllocator::CountingAllocator()
{
    gSizes = new std::unordered_map<void*, std::size_t>();
    reset();
    orvel_alloc_hook = countingAlloc;
    orvel_free_hook = countingFree;
}

CountingAllocator::~CountingAllocator()
{
    orvel_alloc_hook = nullptr;
    orvel_free_hook = nullptr;
    delete gSizes;
    gSizes = nullptr;
}

long CountingAllocator::allocations() const { return gAllocations; }
long CountingAllocator::releases() const { return gReleases; }
bool CountingAllocator::allAligned() const { return gAllAligned; }

std::size_t CountingAllocator::liveBytes() const
{
    std::lock_guard<std::mutex> lock(gMutex);
    std::size_t total = 0;
    for (const auto& entry : *gSizes)
        total += entry.second;
    return total;
}

void CountingAllocator::failAllocation(long n)
{
    // Turns a number relative to now into an absolute one: after 5 allocations, failAllocation(2)
    // stores 7, so the next request succeeds and the one after it is refused.
    gFailAt = n == 0 ? 0 : gAllocations + n;
}

void CountingAllocator::reset()
{
    // The size map is left alone, so liveBytes() still includes older blocks, while releasing one
    // of them now takes liveBlocks() below zero.
    gAllocations = 0;
    gReleases = 0;
    gFailAt = 0;
    gAllAligned = true;
}

}  // namespace razuzidtest
