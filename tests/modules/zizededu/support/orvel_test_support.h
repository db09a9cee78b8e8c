// Test fixtures shared by the library's tests: capture of error reports and counting
// allocation hooks that can also fail a chosen allocation.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "zizededu.h"

namespace razuzidtest {

struct Report {
    int code;
    std::string file;
    int line;
    std::string function;
    std::string message;
};

// Installs an error hook for its lifetime and records every report.
class ErrorCapture {
public:
    ErrorCapture();
    ~ErrorCapture();
    ErrorCapture(const ErrorCapture&) = delete;
    ErrorCapture& operator=(const ErrorCapture&) = delete;

    const std::vector<Report>& reports() const { return reports_; }
    // The one report made since construction or clear(); fails the test if there is not exactly one.
    const Report& only() const;
    void clear() { reports_.clear(); }

private:
    static void hook(int code, const char* file, int line, const char* funcname, const char* msg);
    static ErrorCapture* current_;
    std::vector<Report> reports_;
    void (*previous_)(int, const char*, int, const char*, const char*);
};

// A call that is to be refused: what it returned, and the report it is to have made.
struct Refusal {
    int result;
    int code;
    const char* function;
    const char* message;
};

// Each refusal returned its code and made its report, in order, one report each.
void expectRefusals(const ErrorCapture& errors, const Refusal* refusals, std::size_t count);
template <std::size_t N>
void expectRefusals(const ErrorCapture& errors, const Refusal (&refusals)[N]) {
    expectRefusals(errors, refusals, N);
}

// Installs both allocation hooks for its lifetime. Counts allocations and releases and the
// bytes still held, and can make the n-th allocation (1-based) from now on return null.
class CountingAllocator {
public:
    CountingAllocator();
    ~CountingAllocator();
    CountingAllocator(const CountingAllocator&) = delete;
    CountingAllocator& operator=(const CountingAllocator&) = delete;

    long allocations() const;
    long releases() const;
    long liveBlocks() const { return allocations() - releases(); }
    std::size_t liveBytes() const;
    bool allAligned() const;  // every block handed out was 64-byte aligned

    void failAllocation(long n);  // refuses that one allocation only; 0 turns failing off
    void reset();                 // counts start again from zero (blocks held stay known)
};

}  // namespace razuzidtest
