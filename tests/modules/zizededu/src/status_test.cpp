// Error reporting (default line, hooks, silent hook) and the 64-byte-aligned allocator.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "orvel_test_support.h"

namespace {

// Returns what one report writes to stderr. The argument is always passed on, even when the format
// has no conversion for it; printf-style formatting ignores surplus arguments, so nullptr is fine
// there.
std::string reportToStderr(int code, const char* file, int line, const char* function,
                           const char* format, const char* argument)
{
    testing::internal::CaptureStderr();
    orvel_report_error(code, file, line, function, format, argument);
    return testing::internal::GetCapturedStderr();
}

TEST(ErrorReport, DefaultSinkWritesOneLineWithThePositiveCode)
{
    // With a hook installed the report would go to the hook and nothing would reach stderr, so the
    // default state is a precondition.
    ASSERT_EQ(orvel_error_hook, nullptr);
    EXPECT_EQ(reportToStderr(ORVEL_E_NULL_ARGUMENT, "src/ci_utils", 12, "orvel_circshift_s",
                             "%s is a null-pointer.", "in"),
              "[ERROR 4]: (src/ci_utils:12): [orvel_circshift_s]: in is a null-pointer.\n");
    EXPECT_EQ(reportToStderr(ORVEL_E_BAD_LENGTH, "f.c", 3, "fn", "L must be positive", nullptr),
              "[ERROR 12]: (f.c:3): [fn]: L must be positive\n");

    testing::internal::CaptureStderr();
    // Variadic arguments are not converted to the type that the format names. %td reads a
    // ptrdiff_t, so the casts are needed where int is narrower.
    orvel_report_error(ORVEL_E_BAD_LENGTH, "f.c", 4, "fn", "passed %td and %td", (ptrdiff_t)-3,
                       (ptrdiff_t)4096);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[ERROR 12]: (f.c:4): [fn]: passed -3 and 4096\n");
}

// A failed check of a library function, through the default sink: its source file, the line
// of the check and its own name.
TEST(ErrorReport, LibraryCheckWritesItsFileLineAndName)
{
    ASSERT_EQ(orvel_error_hook, nullptr);
    float out[4] = {};
    testing::internal::CaptureStderr();
    EXPECT_EQ(orvel_circshift_s(nullptr, 4, 1, out), ORVEL_E_NULL_ARGUMENT);
    const std::string line = testing::internal::GetCapturedStderr();
    // The pattern leaves the directory and the line number open, so moving code inside the library
    // doesn't break the test. regex_match must cover the whole text, which also rules out a second
    // line.
    EXPECT_TRUE(std::regex_match(line, std::regex(R"(\[ERROR 4\]: \(.*ci_utils\.c:[1-9][0-9]*\): )"
                                                  R"(\[orvel_circshift_s\]: in is a null-pointer\.\n)")))
        << line;
}

TEST(ErrorReport, InstalledHookReceivesTheNegativeCodeAndStderrStaysQuiet)
{
    razuzidtest::ErrorCapture errors;
    testing::internal::CaptureStderr();
    orvel_report_error(ORVEL_E_BAD_LENGTH, "src/x.c", 77, "orvel_x_s", "%s must be %d", "gl", 5);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    const auto& r = errors.only();
    // The literal pins the sign convention: the hook gets -12 where the default line prints 12 for
    // the same code.
    EXPECT_EQ(r.code, -12);
    EXPECT_EQ(r.file, "src/x.c");
    EXPECT_EQ(r.line, 77);
    EXPECT_EQ(r.function, "orvel_x_s");
    EXPECT_EQ(r.message, "gl must be 5");
}

// The 700 x's alone exceed the limit, so the cut falls inside the argument and the rest of the
// format text is lost.
TEST(ErrorReport, LongMessagesAreCutTo499Characters)
{
    const std::string longText(700, 'x');
    razuzidtest::ErrorCapture errors;
    orvel_report_error(ORVEL_E_NULL_ARGUMENT, "f.c", 1, "fn", "%s is a null-pointer.", longText.c_str());
    EXPECT_EQ(errors.only().message, std::string(499, 'x'));
}

TEST(ErrorReport, SilentHookFormatsAndWritesNothing)
{
    // The hook is global, so the earlier one is saved and put back. The check in between is a
    // non-fatal EXPECT, so the restoring line is reached even when it fails.
    auto* previous = orvel_error_hook;
    orvel_error_hook = orvel_error_hook_silent;
    testing::internal::CaptureStderr();
    // The argument is no valid string: formatting it at all would crash.
    orvel_report_error(ORVEL_E_NULL_ARGUMENT, "f.c", 1, "fn", "%s", reinterpret_cast<const char*>(8));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    orvel_error_hook = previous;
}

// The address of the underlying allocation is stored in the pointer-sized slot right before the
// block, and the bounds below follow from that. With 8-byte pointers, a raw address of 1000 leaves
// room up to 1008 and rounds up to 1024, a shift of 24 within the allowed 8 to 71.
TEST(Allocation, BlocksAreAlignedWithTheRawAddressJustBelow)
{
    ASSERT_EQ(orvel_alloc_hook, nullptr);
    ASSERT_EQ(orvel_free_hook, nullptr);
    const std::uintptr_t P = sizeof(void*);
    // The sizes lie around the 64-byte boundary, plus zero, which must still give a non-null
    // block.
    for (std::size_t n : {0u, 1u, 7u, 63u, 64u, 65u, 1000u, 1u << 20}) {
        SCOPED_TRACE(n);
        auto* block = static_cast<unsigned char*>(orvel_malloc(n));
        ASSERT_NE(block, nullptr);
        const auto address = reinterpret_cast<std::uintptr_t>(block);
        EXPECT_EQ(address % 64, 0u);
        const auto raw = reinterpret_cast<std::uintptr_t>(reinterpret_cast<void**>(block)[-1]);
        // The slot itself must lie inside the raw allocation, so the shift is at least one
        // pointer.
        EXPECT_LE(raw, address - P);
        // Rounding up adds at most 63 bytes on top of the slot; a larger shift would waste memory.
        EXPECT_GE(raw, address - (63 + P));
        std::memset(block, 0x5a, n);  // all n bytes are usable
        orvel_free(block);
    }
    // Adding room for the slot and the alignment to SIZE_MAX would wrap round to a tiny request,
    // so the call has to refuse it.
    EXPECT_EQ(orvel_malloc(SIZE_MAX), nullptr);
}

// An allocation hook that hands out dirty memory, so that zero filling can be seen.
int gDirtyCalls = 0;
void* dirtyAlloc(std::size_t n)
{
    ++gDirtyCalls;
    void* block = nullptr;
    // posix_memalign reports failure through its return value, and its blocks are released with
    // free. A zero size is raised to 1 so that success gives a real block.
    if (posix_memalign(&block, 64, n == 0 ? 1 : n) != 0)
        return nullptr;
    std::memset(block, 0xab, n);
    return block;
}

TEST(Allocation, CallocZeroesAndRefusesAnOverflowingProduct)
{
    // The two hooks belong together: blocks from dirtyAlloc must go back through std::free.
    orvel_alloc_hook = dirtyAlloc;
    orvel_free_hook = std::free;
    gDirtyCalls = 0;

    auto* block = static_cast<unsigned char*>(orvel_calloc(3, 4));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(std::vector<unsigned char>(block, block + 12), std::vector<unsigned char>(12, 0));
    orvel_free(block);
    EXPECT_EQ(gDirtyCalls, 1);

    // (SIZE_MAX / 2 + 1) * 2 wraps to exactly 0 and would look like a valid small request. Both
    // argument orders are tried, so a check on one factor alone is not enough.
    EXPECT_EQ(orvel_calloc(SIZE_MAX / 2 + 1, 2), nullptr);
    EXPECT_EQ(orvel_calloc(2, SIZE_MAX / 2 + 1), nullptr);
    EXPECT_EQ(gDirtyCalls, 1);  // refused before asking for memory

    // Other tests assert that no hook is installed, so both are cleared here.
    orvel_alloc_hook = nullptr;
    orvel_free_hook = nullptr;
}

TEST(Allocation, ReallocAlwaysMovesAndKeepsTheCommonPrefix)
{
    struct Case {
        std::size_t oldsize, newsize;
    };
    // Shrinking, growing and an unchanged size; even the last must give a new address.
    for (const Case c : {Case{100, 40}, Case{40, 100}, Case{64, 64}}) {
        SCOPED_TRACE(std::to_string(c.oldsize) + " -> " + std::to_string(c.newsize));
        auto* old = static_cast<unsigned char*>(orvel_malloc(c.oldsize));
        // The bytes run from 1 up to at most 100, distinct and nonzero, so shifted or zeroed data
        // would be noticed.
        for (std::size_t i = 0; i < c.oldsize; ++i)
            old[i] = static_cast<unsigned char>(i + 1);
        // The copy is taken before the realloc, because a successful one releases the old block.
        // For 100 -> 40 and for 40 -> 100 the common prefix is 40 bytes.
        const std::vector<unsigned char> expected(old, old + std::min(c.oldsize, c.newsize));

        auto* moved = static_cast<unsigned char*>(orvel_realloc(old, c.oldsize, c.newsize));
        ASSERT_NE(moved, nullptr);
        EXPECT_NE(moved, old);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(moved) % 64, 0u);
        EXPECT_EQ(std::vector<unsigned char>(moved, moved + expected.size()), expected);
        std::memset(moved, 0, c.newsize);
        orvel_free(moved);
    }

    // With a null block the call acts as a plain allocation, and the old size of 123 must not
    // cause a read.
    auto* fresh = static_cast<unsigned char*>(orvel_realloc(nullptr, 123, 16));
    ASSERT_NE(fresh, nullptr);
    std::memset(fresh, 1, 16);
    orvel_free(fresh);
}

TEST(Allocation, HooksSeeEveryBlockAndAFailedReallocKeepsTheOldOne)
{
    razuzidtest::CountingAllocator memory;
    auto* p = static_cast<unsigned char*>(orvel_malloc(32));
    ASSERT_NE(p, nullptr);
    std::memset(p, 7, 32);

    memory.failAllocation(1);
    // After a failure the caller still owns p, with its contents intact, and has to release it
    // later.
    EXPECT_EQ(orvel_realloc(p, 32, 64), nullptr);
    EXPECT_EQ(std::vector<unsigned char>(p, p + 32), std::vector<unsigned char>(32, 7));
    EXPECT_EQ(memory.liveBlocks(), 1);

    memory.failAllocation(1);
    EXPECT_EQ(orvel_malloc(8), nullptr);
    memory.failAllocation(1);
    EXPECT_EQ(orvel_calloc(2, 8), nullptr);

    // Nothing is disarmed before this call, so it also shows that an armed failure is used up by
    // the one allocation it hits.
    void* q = orvel_realloc(p, 32, 64);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(memory.liveBlocks(), 1);
    orvel_free(q);
    orvel_free(nullptr);
    EXPECT_EQ(memory.liveBlocks(), 0);
    EXPECT_EQ(memory.releases(), 2);  // the old block and q; null is not passed on
    EXPECT_TRUE(memory.allAligned());
}

}  // namespace
