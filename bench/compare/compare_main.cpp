// Streams one sound through the phase vocoder and its peers at six stretches, interleaved,
// and reports cost, worst block, the FFT floor and the spectral convergence of each.
//
//   orvel_compare [--seconds S] [--repetitions N] [--out DIR] [--voice voice.wav]
//                 [--music music.wav]... [--profile STRETCH [--linked]] [--stereo-only]
//                 [--lanes scalar|sse2|avx] [file.wav]
//   orvel_compare --engine [--save-output FILE] [--seconds S] [--repetitions N] [file.wav]
//   orvel_compare --snr A B
//
// Without a file a music-like signal is synthesised. With --out the Markdown report, the plot
// data and a gnuplot script are written to DIR as well. --profile streams the phase vocoder
// alone, once, at one stretch (with --linked, its channels linked): a deterministic run to
// watch under a profiler, ending with a digest of the output that shows whether an
// optimisation changed any result bit. --engine prints the phase vocoder's own figures (each
// build of its per-bin arithmetic, the worst block at small device blocks) and can save its
// output, whose SNR against another build's (KISS FFT against FFTW) --snr gives.
//
// The stereo figures follow the comparison, at four stretches, on a synthesised scene, on two
// independent noises and on a song: the file, or else a song synthesised around the voice (a
// mono WAV at the same rate); then on each recording given with --music (a stereo WAV at the
// same rate). With --stereo-only they alone are measured and reported.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "audio_input.h"
#include "cpu_clock.h"
#include "engine_figures.h"
#include "fft_floor.h"
#include "report.h"
#include "spectral.h"
#include "stereo.h"
#include "stretchers.h"

namespace {

const double kStretches[] = {0.5, 0.8, 1.0, 1.25, 2.0, 4.0};
const double kStereoStretches[] = {0.5, 0.8, 1.25, 2.0};

// Output kept after the stretched input's end, so that the delayed tail can be compared.
constexpr std::size_t kOutputTail = 24576;

struct Options {
    double seconds = 30.0;
    int repetitions = 5;
    std::string outDir;
    std::string file;
    std::string voice;
    std::vector<std::string> music;  // recordings measured after the song
    double profileStretch = 0.0;  // 0: the full comparison
    bool engine = false;
    std::string savePath;
    bool profileLinked = false;
    bool stereoOnly = false;  // the stereo figures alone
};

void usage()
{
    std::cerr << "usage: orvel_compare [--seconds S] [--repetitions N] [--out DIR] [--voice voice.wav]"
                 " [--music music.wav]... [--profile STRETCH [--linked]] [--stereo-only] [--lanes scalar|sse2|avx]"
                 " [file.wav]\n"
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
        } else if (a == "--linked") {
            o.profileLinked = true;
        } else if (a == "--stereo-only") {
            o.stereoOnly = true;
        } else if ((a == "--seconds" || a == "--repetitions" || a == "--out" || a == "--profile" ||
                    a == "--lanes" || a == "--save-output" || a == "--voice" || a == "--music") && i + 1 < argc) {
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
            else if (a == "--voice")
                o.voice = v;
            else if (a == "--music")
                o.music.push_back(v);
            else
                o.outDir = v;
        } else if (!a.empty() && a[0] != '-' && o.file.empty()) {
            o.file = a;
        } else {
            usage();
        }
    }
    const bool profileValid = o.profileStretch == 0.0 || (o.profileStretch >= 0.1 && o.profileStretch <= 10.0);
    if (!(o.seconds > 1.0) || o.repetitions < 1 || !profileValid || (o.profileLinked && o.profileStretch == 0.0))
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

// The sound with silence after it: enough for the largest request of any engine.
Channels padded(const StereoAudio& audio)
{
    Channels p = audio.channels;
    for (auto& c : p)
        c.resize(c.size() + 4 * kOutputTail + 65536, 0.0f);
    return p;
}

// One input of the stereo figures: every engine at every stretch, the phase vocoder's
// forms timed in every repetition (interleaved), everything else from the first.
StereoInput compareStereo(const std::string& name, const StereoAudio& audio,
                          const std::vector<EngineInfo>& engines, int repetitions)
{
    StereoAudio mono = audio;
    mono.channels = monoOf(audio.channels);
    const Channels input = padded(audio), monoInput = padded(mono);
    const std::size_t E = engines.size();
    StereoInput r;
    r.name = name;
    r.at.assign(E, std::vector<StereoRun>(std::size(kStereoStretches)));
    for (int rep = 0; rep < repetitions; ++rep) {
        for (std::size_t s = 0; s < std::size(kStereoStretches); ++s) {
            const double stretch = kStereoStretches[s];
            for (std::size_t k = 0; k < E; ++k) {
                const std::size_t e = (k + static_cast<std::size_t>(rep)) % E;
                const Engine engine = engines[e].engine;
                const bool own = engine == Engine::orvel || engine == Engine::orvelLinked;
                if (rep > 0 && !own)
                    continue;
                StereoRun& run = r.at[e][s];
                Channels output;
                run.msPerOutputSecond.push_back(
                    stream(engine, stretch, audio, input, rep == 0 ? &output : nullptr).msPerOutputSecond);
                if (rep > 0)
                    continue;
                const double applied = appliedStretch(engine, stretch);
                const long latency = alignOutput(audio.channels, output, applied);
                run.image = measureImage(audio.channels, output, applied, latency);
                for (int c = 0; c < 2; ++c)
                    run.convergenceDb[c] = spectralConvergenceDb({audio.channels[c], audio.channels[c]},
                                                                 {output[c], output[c]}, applied, latency);
                stream(engine, stretch, mono, monoInput, &output);
                run.monoDifference = channelDifference(output);
                std::fprintf(stderr, "stereo, %s: stretch %-5g %-26s %8.2f ms/s\n", name.c_str(), stretch,
                             engines[e].name.c_str(), run.msPerOutputSecond.back());
            }
        }
    }
    return r;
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

    const Channels input = padded(audio);

    // The recordings are read before anything is measured, so that a bad one stops the run at once.
    std::vector<StereoAudio> music(options.music.size());
    for (std::size_t k = 0; k < music.size(); ++k) {
        std::string error;
        if (!readWav(options.music[k], music[k], error)) {
            std::cerr << "orvel_compare: " << error << '\n';
            return 1;
        }
        if (music[k].rate != audio.rate) {
            std::cerr << "orvel_compare: " << options.music[k] << " is not at " << audio.rate << " Hz\n";
            return 1;
        }
        keepExcerpt(music[k], options.seconds);
    }

    if (options.engine) {
        printEngineFigures(audio, options.repetitions, options.savePath);
        return 0;
    }

    if (options.profileStretch > 0.0) {
        Channels output;
        const Engine engine = options.profileLinked ? Engine::orvelLinked : Engine::orvel;
        const RunFigures f = stream(engine, options.profileStretch, audio, input, &output);
        std::printf("phase vocoder%s at stretch %g: %.2f ms per output second, worst block %.3f ms, "
                    "output digest %016llx\n",
                    options.profileLinked ? " (linked)" : "", options.profileStretch,
                    f.msPerOutputSecond, f.worstBlockMs, static_cast<unsigned long long>(digest(output)));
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
    for (int rep = 0; rep < (options.stereoOnly ? 0 : options.repetitions); ++rep) {
        r.fftFloorMs.push_back(fftFloorMsPerOutputSecond(400, audio.rate));
        for (std::size_t s = 0; s < r.stretches.size(); ++s) {
            // Each repetition starts with a different engine, so none always runs first.
            for (std::size_t k = 0; k < E; ++k) {
                const std::size_t e = (k + static_cast<std::size_t>(rep)) % E;
                Measurement& m = r.at[e][s];
                Channels output;
                const RunFigures f = stream(r.engines[e].engine, r.stretches[s], audio, input,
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

    StereoResults stereo;
    stereo.engines = stereoEngines();
    stereo.stretches.assign(std::begin(kStereoStretches), std::end(kStereoStretches));
    stereo.repetitions = options.repetitions;
    stereo.inputs.push_back(compareStereo("synthesised scene", synthesiseStereoScene(options.seconds, audio.rate),
                                          stereo.engines, options.repetitions));
    stereo.inputs.push_back(compareStereo("two independent noises", synthesiseIndependentNoises(options.seconds, audio.rate),
                                          stereo.engines, options.repetitions));
    if (options.file.empty()) {
        StereoAudio voice;
        std::string error;
        if (!options.voice.empty() && !readWav(options.voice, voice, error)) {
            std::cerr << "orvel_compare: " << error << '\n';
            return 1;
        }
        const std::string name = voice.frames() > 0 ? "synthesised song with a spoken voice" : "synthesised song";
        stereo.inputs.push_back(compareStereo(name, synthesiseSong(options.seconds, audio.rate, voice.channels[0]),
                                              stereo.engines, options.repetitions));
    } else {
        stereo.inputs.push_back(compareStereo(source, audio, stereo.engines, options.repetitions));
    }
    for (std::size_t k = 0; k < music.size(); ++k)
        stereo.inputs.push_back(compareStereo("recording " + options.music[k].substr(options.music[k].find_last_of('/') + 1),
                                              music[k], stereo.engines, options.repetitions));

    const std::string report = (options.stereoOnly ? std::string() : markdownReport(r)) + markdownStereoReport(stereo);
    std::cout << report;
    if (!options.outDir.empty()) {
        const std::string base = options.outDir + "/compare";
        if (!writeFile(base + ".md", report)) {
            std::cerr << "orvel_compare: cannot write " << base << ".md\n";
            return 1;
        }
        if (!options.stereoOnly)
            writePlot(r, base + ".dat", base + ".gp", base + ".png");
    }
    return 0;
}
