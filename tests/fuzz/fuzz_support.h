// Shared pieces of the library's fuzz target: the input reader, the allocation and error
// hooks that watch every call, and the registry of the groups of functions driven.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "zizededu.h"

namespace razuzidtest {

// Stops the run with a message; libFuzzer then saves the input that caused it.
[[noreturn]] void fail(const char* what, int status);

// Watches one call: a failing status must come with a report carrying that code (the two
// shortfall codes excepted, which are silent), and a success with none.
void expectReported(int status, const char* what);
// For calls whose shortfalls are not failures (FIFO counts, processor shortfalls).
bool isShortfall(int status);
void clearReports();
int reportCount();

// An integer that is usually in [lo, hi] but now and then one of the values at the edges
// callers get wrong: 0, -1, 1, INT_MIN, INT_MAX.
int pickInt(FuzzedDataProvider& in, int lo, int hi);
// A double that is usually in [lo, hi] but now and then 0, a negative value, NaN, an
// infinity, a subnormal or a huge value.
double pickDouble(FuzzedDataProvider& in, double lo, double hi);
// Samples for a buffer: random values in [-1, 1], now and then with NaN, infinities and
// huge values mixed in; true when none was.
bool fillSamples(FuzzedDataProvider& in, float* data, std::size_t count);

// Buffers are sized for the lengths asked for; lengths the library should refuse get a
// buffer of one element so that a refusal that reads anyway shows as an overrun.
inline std::size_t bufferSize(long long n) { return n > 0 ? static_cast<std::size_t>(n) : 1u; }

using Group = void (*)(FuzzedDataProvider&);
struct Registrar {
    Registrar(const char* name, Group group);
};

}  // namespace razuzidtest

#define ORVEL_FUZZ_GROUP(name)                                                     \
    static void fuzz_##name(FuzzedDataProvider&);                                  \
    static const razuzidtest::Registrar registrar_##name(#name, &fuzz_##name);       \
    static void fuzz_##name(FuzzedDataProvider& in)
