// Streams one sound through the phase vocoder and its peers at six stretches, interleaved,
// and reports cost, worst block, the FFT floor and the spectral convergence of each.
//
//   orvel_compare [--seconds S] [--repetitions N] [--out DIR] [--profile STRETCH]
//                 [--lanes scalar|sse2|avx] [file.wav]
//   orvel_compare --engine [--save-output FILE] [--seconds S] [--repetitions N] [file.wav]
//   orvel_compare --snr A B
//
// Without a file a music-like signal is synthesised. With --out the Markdown report, the plot
// data and a gnuplot script are written to DIR as well. --profile streams the phase vocoder
// alone, once, at one stretch: a deterministic run to watch under a profiler, ending with a
// digest of the output that shows whether an optimisation changed any result bit. --engine
// prints the phase vocoder's own figures (each build of its per-bin arithmetic, the worst
// block at small device blocks) and can save its output, whose SNR against another build's
// (KISS FFT against FFTW) --snr gives.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include "audio_input.h"
#include "cpu_clock.h"
#include "engine_figures.h"
#include "fft_floor.h"
#include "report.h"
#include "spectral.h"
#include "stretchers.h"

namespace {

const double kStretches[] = {0.5, 0.8, 1.0, 1.25, 2.0, 4.0};

// Output kept after the stretched input's end, so that the delayed tail can be compared.
constexpr std::size_t kOutputTail = 24576;

struct Options {
    double seconds = 30.0;
    int repetitions = 5;
    std::string outDir;
    std::string file;
    double profileStretch = 0.0;  // 0: the full comparison
    bool engine = false;
    std::string savePath;
};

void usage()
{
    std::cerr << "usage: orvel_compare [--seconds S] [--repetitions N] [--out DIR] [--profile STRETCH]"
                 " [--lanes scalar|sse2|avx] [file.wav]\n"
                 "       orvel_compare --engine [--save-output FILE] [--seconds S] [--repetitions N] [file.wav]\n"
                 "       orvel_compare --snr A B\n";
    std::exit(2);
}

Options parse(int argc, char** argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--snr" && i + 2 < argc) {
            double snr = 0.0;
            if (!outputSnr(argv[i + 1], argv[i + 2], snr)) {
                std::cerr << "orvel_compare: the two outputs cannot be compared\n";
                std::exit(1);
            }
            std::printf("SNR %.1f dB\n", snr);
            std::exit(0);
        } else if (a == "--engine") {
            o.engine = true;
        } else if ((a == "--seconds" || a == "--repetitions" || a == "--out" || a == "--profile" ||
                    a == "--lanes" || a == "--save-output") && i + 1 < argc) {
            const std::string v = argv[++i];
            if (a == "--save-output") {
                o.savePath = v;
            } else if (a == "--lanes") {
                if (!setOrvelLanes(v)) {
                    std::cerr << "orvel_compare: no " << v << " lanes here\n";
                    std::exit(2);
                }
            } else if (a == "--seconds")
                o.seconds = std::atof(v.c_str());
            else if (a == "--repetitions")
                o.repetitions = std::atoi(v.c_str());
            else if (a == "--profile")
                o.profileStretch = std::atof(v.c_str());
            else
                o.outDir = v;
        } else if (!a.empty() && a[0] != '-' && o.file.empty()) {
            o.file = a;
        } else {
            usage();
        }
    }
    const bool profileValid = o.profileStretch == 0.0 || (o.profileStretch >= 0.1 && o.profileStretch <= 10.0);
    if (!(o.seconds > 1.0) || o.repetitions < 1 || !profileValid)
        usage();
    return o;
}

struct RunFigures {
    double msPerOutputSecond = 0.0;
    double worstBlockMs = 0.0;
};

// One engine through the whole sound. Only blocks within the stretched length of the input
// are timed; with `output` the blocks, the tail included, are kept.
RunFigures stream(Engine engine, double stretch, const StereoAudio& audio, const Channels& padded,
                  Channels* output)
{
    std::unique_ptr<Stretcher> stretcher = makeStretcher(engine, stretch, audio.rate);
    InputCursor cursor(padded);
    const double applied = appliedStretch(engine, stretch);
    const std::size_t timedBlocks =
        static_cast<std::size_t>(std::ceil(applied * audio.frames() / kBlockLength));
    const std::size_t blocks = timedBlocks + (output ? kOutputTail / kBlockLength : 0);

    std::vector<float> scratch[2] = {std::vector<float>(kBlockLength), std::vector<float>(kBlockLength)};
    if (output)
        for (auto& c : *output)
            c.assign(blocks * kBlockLength, 0.0f);

    RunFigures f;
    double total = 0.0;
    for (std::size_t b = 0; b < blocks; ++b) {
        float* out[2] = {scratch[0].data(), scratch[1].data()};
        if (output)
            for (int c = 0; c < 2; ++c)
                out[c] = (*output)[c].data() + b * kBlockLength;
        const double t0 = threadCpuSeconds();
        stretcher->processBlock(cursor, out);
        const double dt = threadCpuSeconds() - t0;
        if (b < timedBlocks) {
            total += dt;
            f.worstBlockMs = std::max(f.worstBlockMs, 1000.0 * dt);
        }
    }
    f.msPerOutputSecond = 1000.0 * total / (static_cast<double>(timedBlocks * kBlockLength) / audio.rate);
    return f;
}

// FNV-1a over the bytes of both channels.
std::uint64_t digest(const Channels& x)
{
    std::uint64_t h = 1469598103934665603ull;
    for (const auto& c : x) {
        const unsigned char* bytes = reinterpret_cast<const unsigned char*>(c.data());
        for (std::size_t i = 0; i < c.size() * sizeof(float); ++i)
            h = (h ^ bytes[i]) * 1099511628211ull;
    }
    return h;
}

bool writeFile(const std::string& path, const std::string& text)
{
    std::ofstream f(path);
    f << text;
    return static_cast<bool>(f);
}

}  // namespace

int main(int argc, char** argv)
{
    const Options options = parse(argc, argv);

    StereoAudio audio;
    std::string source;
    if (options.file.empty()) {
        audio = synthesiseMusic(options.seconds, 44100);
        source = "synthesised music-like signal";
    } else {
        std::string error;
        if (!readWav(options.file, audio, error)) {
            std::cerr << "orvel_compare: " << error << '\n';
            return 1;
        }
        keepExcerpt(audio, options.seconds);
        source = options.file;
    }
    if (audio.frames() < 8 * 4096) {
        std::cerr << "orvel_compare: the sound is too short to compare\n";
        return 1;
    }

    // The sound with silence after it: enough for the largest request of any engine.
    Channels padded = audio.channels;
    for (auto& c : padded)
        c.resize(c.size() + 4 * kOutputTail + 65536, 0.0f);

    if (options.engine) {
        printEngineFigures(audio, options.repetitions, options.savePath);
        return 0;
    }

    if (options.profileStretch > 0.0) {
        Channels output;
        const RunFigures f = stream(Engine::orvel, options.profileStretch, audio, padded, &output);
        std::printf("phase vocoder at stretch %g: %.2f ms per output second, worst block %.3f ms, "
                    "output digest %016llx\n",
                    options.profileStretch, f.msPerOutputSecond, f.worstBlockMs,
                    static_cast<unsigned long long>(digest(output)));
        return 0;
    }

    Results r;
    r.source = source;
    r.seconds = static_cast<double>(audio.frames()) / audio.rate;
    r.rate = audio.rate;
    r.repetitions = options.repetitions;
    r.engines = availableEngines();
    r.stretches.assign(std::begin(kStretches), std::end(kStretches));
    r.at.assign(r.engines.size(), std::vector<Measurement>(r.stretches.size()));
    for (const std::string& missing : missingPeers())
        std::cerr << "orvel_compare: built without " << missing << "; compared without it\n";

    const std::size_t E = r.engines.size();
    for (int rep = 0; rep < options.repetitions; ++rep) {
        r.fftFloorMs.push_back(fftFloorMsPerOutputSecond(400, audio.rate));
        for (std::size_t s = 0; s < r.stretches.size(); ++s) {
            // Each repetition starts with a different engine, so none always runs first.
            for (std::size_t k = 0; k < E; ++k) {
                const std::size_t e = (k + static_cast<std::size_t>(rep)) % E;
                Measurement& m = r.at[e][s];
                Channels output;
                const RunFigures f = stream(r.engines[e].engine, r.stretches[s], audio, padded,
                                            rep == 0 ? &output : nullptr);
                m.msPerOutputSecond.push_back(f.msPerOutputSecond);
                m.worstBlockMs.push_back(f.worstBlockMs);
                if (rep == 0) {
                    const double applied = appliedStretch(r.engines[e].engine, r.stretches[s]);
                    m.alignment = alignOutput(audio.channels, output, applied);
                    m.convergenceDb = spectralConvergenceDb(audio.channels, output, applied, m.alignment);
                }
                std::fprintf(stderr, "repetition %d/%d  stretch %-5g %-26s %8.2f ms/s\n", rep + 1,
                             options.repetitions, r.stretches[s], r.engines[e].name.c_str(),
                             f.msPerOutputSecond);
            }
        }
    }

    const std::string report = markdownReport(r);
    std::cout << report;
    if (!options.outDir.empty()) {
        const std::string base = options.outDir + "/compare";
        if (!writeFile(base + ".md", report)) {
            std::cerr << "orvel_compare: cannot write " << base << ".md\n";
            return 1;
        }
        writePlot(r, base + ".dat", base + ".gp", base + ".png");
    }
    return 0;
}
