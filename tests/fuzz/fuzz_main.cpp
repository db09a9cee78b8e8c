// libFuzzer entry point for liborvel. The first byte of an input (less 'A', so that text
// seeds can name groups) picks a group of functions, the rest drives it. Around every input the allocation hooks count the
// library's live blocks (all must be released again) and fail one chosen allocation, so
// that the constructors' clean-up paths run as well; the error hook records reports.
#include "fuzz_support.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace razuzidtest {
namespace {

struct Entry {
    const char* name;
    Group group;
};

std::vector<Entry>& groups()
{
    static std::vector<Entry> all;
    return all;
}

// Blocks above this size are refused as the system allocator would refuse an impossible
// request; the library must turn that into a reported failure, not a crash.
constexpr std::size_t largestBlock = std::size_t(64) << 20;

long liveBlocks = 0;
long allocationNumber = 0;
long failAt = 0;

struct Reported {
    int count = 0;
    int lastCode = 0;
    bool sawCode[16] = {};
} reported;

void* fuzzAlloc(std::size_t n)
{
    ++allocationNumber;
    if (n > largestBlock || (failAt != 0 && allocationNumber == failAt))
        return nullptr;
    void* block = nullptr;
    if (posix_memalign(&block, 64, n == 0 ? 1 : n) != 0)
        return nullptr;
    ++liveBlocks;
    return block;
}

void fuzzFree(void* p)
{
    if (p == nullptr)
        return;
    --liveBlocks;
    std::free(p);
}

void recordReport(int code, const char* file, int line, const char* funcname, const char* msg)
{
    if (file == nullptr || funcname == nullptr || msg == nullptr || line <= 0)
        fail("a report without its file, line, function or message", code);
    if (std::strlen(msg) > 499)
        fail("a report longer than 499 characters", code);
    if (code >= 0)
        fail("a report with a non-negative code", code);
    ++reported.count;
    reported.lastCode = code;
    if (-code < 16)
        reported.sawCode[-code] = true;
}

}  // namespace

void fail(const char* what, int status)
{
    std::fprintf(stderr, "orvel_fuzz: %s (status %d)\n", what, status);
    std::abort();
}

bool isShortfall(int status)
{
    return status == ORVEL_E_OVERFLOW || status == ORVEL_E_UNDERFLOW;
}

void clearReports() { reported = Reported{}; }
int reportCount() { return reported.count; }

void expectReported(int status, const char* what)
{
    if (status >= 0 || isShortfall(status)) {
        if (reported.count != 0)
            fail(what, reported.lastCode);
    } else if (-status >= 16 || !reported.sawCode[-status]) {
        fail(what, status);
    }
    clearReports();
}

int pickInt(FuzzedDataProvider& in, int lo, int hi)
{
    switch (in.ConsumeIntegralInRange<int>(0, 15)) {
    case 0: return 0;
    case 1: return -1;
    case 2: return 1;
    case 3: return INT_MIN;
    case 4: return INT_MAX;
    default: return in.ConsumeIntegralInRange<int>(lo, hi);
    }
}

double pickDouble(FuzzedDataProvider& in, double lo, double hi)
{
    switch (in.ConsumeIntegralInRange<int>(0, 15)) {
    case 0: return 0.0;
    case 1: return -in.ConsumeFloatingPointInRange<double>(0.0, hi);
    case 2: return std::numeric_limits<double>::quiet_NaN();
    case 3: return std::numeric_limits<double>::infinity();
    case 4: return -std::numeric_limits<double>::infinity();
    case 5: return std::numeric_limits<double>::denorm_min();
    case 6: return 1e300;
    default: return in.ConsumeFloatingPointInRange<double>(lo, hi);
    }
}

bool fillSamples(FuzzedDataProvider& in, float* data, std::size_t count)
{
    const std::uint32_t seed = in.ConsumeIntegral<std::uint32_t>();
    const int oddities = in.ConsumeIntegralInRange<int>(0, 3);
    std::uint32_t state = seed | 1u;
    for (std::size_t i = 0; i < count; ++i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        data[i] = static_cast<float>(static_cast<std::int32_t>(state)) / 2147483648.0f;
    }
    for (int k = 0; k < oddities && count > 0; ++k) {
        const std::size_t at = in.ConsumeIntegralInRange<std::size_t>(0, count - 1);
        switch (in.ConsumeIntegralInRange<int>(0, 3)) {
        case 0: data[at] = std::numeric_limits<float>::quiet_NaN(); break;
        case 1: data[at] = std::numeric_limits<float>::infinity(); break;
        case 2: data[at] = -std::numeric_limits<float>::max(); break;
        default: data[at] = std::numeric_limits<float>::denorm_min(); break;
        }
    }
    return oddities == 0 || count == 0;
}

Registrar::Registrar(const char* name, Group group) { groups().push_back({name, group}); }

}  // namespace razuzidtest

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace razuzidtest;
    if (size < 2 || groups().empty())
        return 0;
    const Entry& entry = groups()[static_cast<std::uint8_t>(data[0] - 'A') % groups().size()];
    FuzzedDataProvider in(data + 1, size - 1);
    // Every fourth input fails one of its first allocations.
    const int failChoice = in.ConsumeIntegralInRange<int>(0, 15);
    failAt = failChoice < 4 ? in.ConsumeIntegralInRange<int>(1, 12) : 0;

    orvel_alloc_hook = &fuzzAlloc;
    orvel_free_hook = &fuzzFree;
    orvel_error_hook = &recordReport;
    allocationNumber = 0;
    clearReports();

    entry.group(in);

    if (reported.count != 0)
        fail("a report no call answered for", reported.lastCode);
    if (liveBlocks != 0)
        fail("blocks still held after every state was released", static_cast<int>(liveBlocks));
    orvel_alloc_hook = nullptr;
    orvel_free_hook = nullptr;
    orvel_error_hook = nullptr;
    return 0;
}
