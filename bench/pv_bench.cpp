// Cost of the phase vocoder on the audio thread: two channels in blocks of 512 output
// samples at 44.1 kHz, at several stretches. Reports the CPU time per frame, the real-time
// factor (output seconds per CPU second) and the slowest single block against its deadline.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <vector>

#include "zizededu.h"

namespace {

constexpr int kChannels = 2;
constexpr int kBlock = 512;
constexpr double kRate = 44100.0;
constexpr double kDeadline = kBlock / kRate;  // seconds of output in one block

struct Result {
    double usPerFrame;
    double realtimeFactor;
    double worstBlock;  // seconds
};
std::map<double, Result> results;  // the last run of each stretch

double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

void pvExecute(benchmark::State& state, double stretch)
{
    orvel_pv_state_s* pv = nullptr;
    if (orvel_pv_init_s(kChannels, kBlock, 10.0, &pv) != ORVEL_OK) {
        state.SkipWithError("orvel_pv_init_s failed");
        return;
    }
    const int largestInput = orvel_pv_maxinlen_s(pv);
    const int synthesisHop = orvel_pv_synhop_s(pv);  // output samples per frame
    std::vector<std::vector<float>> in(kChannels, std::vector<float>(largestInput));
    std::vector<std::vector<float>> out(kChannels, std::vector<float>(kBlock));
    for (int c = 0; c < kChannels; ++c)
        for (int n = 0; n < largestInput; ++n)
            in[c][n] = static_cast<float>(0.3 * std::sin(0.05 * n * (c + 1)) + 0.1 * std::sin(0.9 * n));
    const float* inPtr[kChannels] = {in[0].data(), in[1].data()};
    float* outPtr[kChannels] = {out[0].data(), out[1].data()};

    auto block = [&] {
        const int inLen = orvel_pv_nextinlen_s(pv, kBlock);
        orvel_pv_execute_s(pv, inPtr, inLen, kChannels, kBlock, outPtr, stretch);
    };
    // Past the start-up, so that every block runs at the stretch measured.
    for (int i = 0; i < 200; ++i)
        block();

    double worst = 0.0;
    long blocks = 0;
    const double cpuStart = threadCpuSeconds();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        block();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        worst = std::max(worst, took.count());
        benchmark::DoNotOptimize(out[0][0]);
        ++blocks;
    }
    const double cpu = threadCpuSeconds() - cpuStart;
    orvel_pv_done_s(&pv);

    const double outputSamples = static_cast<double>(blocks) * kBlock;
    const Result r{cpu * 1e6 / (outputSamples / synthesisHop), outputSamples / kRate / cpu, worst};
    results[stretch] = r;
    state.counters["us_per_frame"] = r.usPerFrame;
    state.counters["realtime_factor"] = r.realtimeFactor;
    state.counters["worst_of_deadline"] = r.worstBlock / kDeadline;
}

}  // namespace

int main(int argc, char** argv)
{
    for (double stretch : {0.5, 1.0, 1.5, 2.0}) {
        char name[64];
        std::snprintf(name, sizeof name, "pv_execute/2ch/512/stretch:%.1f", stretch);
        benchmark::RegisterBenchmark(name, pvExecute, stretch)->Unit(benchmark::kMicrosecond);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("\n%8s %14s %16s %16s %14s\n", "stretch", "us per frame", "realtime factor",
                "worst block ms", "of deadline");
    for (const auto& [stretch, r] : results)
        std::printf("%8.1f %14.1f %16.1f %16.3f %13.1f%%\n", stretch, r.usPerFrame, r.realtimeFactor,
                    r.worstBlock * 1e3, 100.0 * r.worstBlock / kDeadline);
    std::printf("(deadline of one block: %.3f ms)\n", kDeadline * 1e3);
    return 0;
}
