/*
 * Streams one stereo sound block by block through the phase vocoder, times the processing calls
 * and prints the results as Markdown tables; it also compares two saved outputs. Both tables and
 * the saved files come from one streaming routine, which makes and releases its own engine on each
 * call, so no engine state passes from run to run. The first table varies the per-bin build and
 * checks by digest that the outputs agree, the second varies block length and frame splitting.
 * Saved files hold raw floats, which the comparison reads back sample by sample.
 */
#include "engine_figures.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "cpu_clock.h"
#include "pv_state.h"
#include "rtpghi_state.h"

#ifndef ORVEL_COMPARE_FFT
// Used here only as a label in the printed heading; changing it does not change which FFT runs.
#define ORVEL_COMPARE_FFT "kiss"
#endif

namespace {

struct Run {
    double msPerOutputSecond = 0.0;
    double worstBlockMs = 0.0;
    std::uint64_t digest = 1469598103934665603ull;
    std::vector<float> interleaved;
};

// The sound through the phase vocoder as the scaling source drives it, in blocks of
// `block` output samples, with the given build of the per-bin arithmetic, frames split or not.
Run streamEngine(const StereoAudio& audio, double stretch, int block, int lanes, int split, bool keep)
{
    orvel_pv_state_s* pv = nullptr;
    orvel_pv_init_s(2, block, 10.0, &pv);
    orvel_pv_setsplit_s(pv, split);
    // Set before the first block, so that one build does the arithmetic of the whole run.
    pv->pghi->bins = orvel_rtpghi_bins_get(lanes);
    const std::size_t frames = audio.frames();
    // Rounds down to whole blocks: 1000 input frames at stretch 1.25 in blocks of 512 give 1250 /
    // 512, so 2 blocks, and the last 226 samples are not produced.
    const std::size_t blocks = static_cast<std::size_t>(stretch * frames / block);
    std::vector<float> in[2], out[2] = {std::vector<float>(block), std::vector<float>(block)};
    for (int c = 0; c < 2; ++c) {
        in[c] = audio.channels[c];
        // Silence after the sound lets the engine ask for input past the end. As position stops at
        // frames, one request may reach 65536 samples before it would leave the buffer.
        in[c].resize(frames + 65536, 0.0f);
    }
    Run r;
    std::size_t position = 0;
    double total = 0.0;
    for (std::size_t b = 0; b < blocks; ++b) {
        const int need = orvel_pv_nextinlen_s(pv, block);
        const float* inp[2] = {in[0].data() + position, in[1].data() + position};
        float* outp[2] = {out[0].data(), out[1].data()};
        const double t0 = threadCpuSeconds();
        orvel_pv_execute_s(pv, inp, need, 2, block, outp, stretch);
        // Only the execute call lies between the two clock readings; the length query, the digest
        // and the copying for keep stay out of the figure.
        const double dt = threadCpuSeconds() - t0;
        position = std::min(position + static_cast<std::size_t>(need), frames);
        total += dt;
        r.worstBlockMs = std::max(r.worstBlockMs, 1000.0 * dt);
        for (int c = 0; c < 2; ++c) {
            // Works on bytes, not values, so 0 and -0 count as different. Each block adds channel
            // 0 and then channel 1, so digests compare only between runs with the same block
            // length.
            const unsigned char* bytes = reinterpret_cast<const unsigned char*>(out[c].data());
            for (std::size_t i = 0; i < out[c].size() * sizeof(float); ++i)
                r.digest = (r.digest ^ bytes[i]) * 1099511628211ull;
        }
        if (keep)
            for (int i = 0; i < block; ++i) {
                r.interleaved.push_back(out[0][i]);
                r.interleaved.push_back(out[1][i]);
            }
    }
    orvel_pv_done_s(&pv);
    // Divides by output time, not input time: 860 blocks of 512 at 44100 Hz last 9.98 s, so a
    // total of 50 ms gives 5.01. At least one block is needed for a divisor above zero.
    r.msPerOutputSecond = 1000.0 * total / (static_cast<double>(blocks * block) / audio.rate);
    return r;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : 0.5 * (v[v.size() / 2 - 1] + v[v.size() / 2]);
}

}  // namespace

void printEngineFigures(const StereoAudio& audio, int repetitions, const std::string& savePath)
{
    const double stretches[] = {0.5, 0.8, 1.0, 1.25, 2.0};
    const struct {
        int kind;
        const char* name;
    } lanes[] = {{ORVEL_BINS_SCALAR, "scalar"}, {ORVEL_BINS_SSE2, "SSE2"}, {ORVEL_BINS_AVX, "AVX"}};

    std::printf("## The phase vocoder on %s\n\nCPU ms per output second (median of %d), blocks of 512, "
                "by the per-bin arithmetic's build; the output digest is the same for every build.\n\n"
                "| stretch |", ORVEL_COMPARE_FFT, repetitions);
    // A build for which the lookup gives null gets no column. The heading, the rule line and the
    // runs repeat the same test, which keeps the cells under their headings.
    for (const auto& l : lanes)
        if (orvel_rtpghi_bins_get(l.kind) != nullptr)
            std::printf(" %s |", l.name);
    std::printf(" digest |\n|---:|");
    for (const auto& l : lanes)
        if (orvel_rtpghi_bins_get(l.kind) != nullptr)
            std::printf("---:|");
    std::printf("---|\n");
    for (double s : stretches) {
        std::printf("| %g |", s);
        // 0 stands for no digest yet: the first run sets the reference, and the later runs at this
        // stretch, of whatever build or repetition, are compared with it.
        std::uint64_t digest = 0;
        bool same = true;
        std::vector<std::vector<double>> ms(std::size(lanes));
        // Interleaved, so that a machine slowing down for a while affects every build alike.
        for (int rep = 0; rep < repetitions; ++rep)
            for (std::size_t k = 0; k < std::size(lanes); ++k) {
                if (orvel_rtpghi_bins_get(lanes[k].kind) == nullptr)
                    continue;
                const Run r = streamEngine(audio, s, 512, lanes[k].kind, 0, false);
                ms[k].push_back(r.msPerOutputSecond);
                if (digest == 0)
                    digest = r.digest;
                same = same && r.digest == digest;
            }
        for (std::size_t k = 0; k < std::size(lanes); ++k)
            if (!ms[k].empty())
                std::printf(" %.2f |", median(ms[k]));
        std::printf(" %016llx%s |\n", static_cast<unsigned long long>(digest), same ? "" : " DIFFERS");
    }

    std::printf("\nWorst single block (ms of CPU, worst of %d runs, widest lanes) and its share of "
                "the block's deadline, frames whole and split:\n\n"
                "| block | deadline ms | 1.25 whole | share | 1.25 split | share | 2 whole | share | 2 split | share |\n"
                "|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n", repetitions);
    for (int block : {64, 128, 256, 512}) {
        // The time a block lasts when played: 64 samples at 44100 Hz are 1.45 ms, 512 are 11.61
        // ms.
        const double deadline = 1000.0 * block / audio.rate;
        std::printf("| %d | %.2f |", block, deadline);
        for (double s : {1.25, 2.0})
            for (int split : {0, 1}) {
                double worst = 0.0;
                for (int rep = 0; rep < repetitions; ++rep)
                    worst = std::max(worst, streamEngine(audio, s, block, ORVEL_BINS_BEST, split, false).worstBlockMs);
                std::printf(" %.3f | %.0f %% |", worst, 100.0 * worst / deadline);
            }
        std::printf("\n");
    }

    for (double stretch : stretches) {
        if (savePath.empty())
            break;
        // A fresh run, since the timed ones keep no samples.
        const Run r = streamEngine(audio, stretch, 512, ORVEL_BINS_BEST, 0, true);
        char name[32];
        // %g drops trailing zeros, so a savePath of out gives out-0.5.f32 and out-1.f32.
        std::snprintf(name, sizeof name, "-%g.f32", stretch);
        std::ofstream f(savePath + name, std::ios::binary);
        f.write(reinterpret_cast<const char*>(r.interleaved.data()),
                static_cast<std::streamsize>(r.interleaved.size() * sizeof(float)));
    }
}

bool outputSnr(const std::string& a, const std::string& b, double& snrDb)
{
    auto read = [](const std::string& path, std::vector<float>& x) {
        std::ifstream f(path, std::ios::binary);
        const std::vector<char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        // Whole floats only: 10 bytes give 2 floats and the last 2 bytes are dropped.
        x.resize(bytes.size() / sizeof(float));
        std::copy(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(x.size() * sizeof(float)),
                  reinterpret_cast<char*>(x.data()));
        // A file that did not open has its fail flag set but not its end flag, so this gives
        // false.
        return static_cast<bool>(f) || f.eof();
    };
    std::vector<float> x, y;
    if (!read(a, x) || !read(b, y) || x.size() != y.size() || x.empty())
        return false;
    double signal = 0.0, noise = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        signal += double(x[i]) * x[i];
        noise += (double(x[i]) - y[i]) * (double(x[i]) - y[i]);
    }
    // Equal files with some sound in them have zero noise and give plus infinity. Only a counts as
    // signal, so swapping the files can change the figure.
    snrDb = 10.0 * std::log10(signal / noise);
    return true;
}
