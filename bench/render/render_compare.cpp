// razuzid-render beside the command-line time-stretchers users run for the same job, each
// as a process of its own on one core, on the same sound at speeds 0.5, 0.8, 1.25 and 2:
// the CPU time of the whole run and the spectral convergence of the file it writes, with
// the engine table's measure. Then razuzid-render's --jobs on 1, 2, 4 and 8 copies of the
// sound on as many cores.
//
//   render_compare --render PATH [--seconds S] [--repetitions N] [--out DIR] [file.wav]
//
// Without a file a music-like signal is synthesised. A peer that is not installed is left
// out. With --out the Markdown report is written to DIR/render.md as well.
#include <sched.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "audio_input.h"
#include "spectral.h"

namespace {

// The targets at the end of main look figures up by exact comparison with 0.8, 1.25 and 2.0, so
// those literals must stay in this list or their lines find no figure.
const double kSpeeds[] = {0.5, 0.8, 1.25, 2.0};

struct Options {
    std::string render;
    double seconds = 30.0;
    int repetitions = 3;
    // Receives the scratch files as well as render.md. Nothing here creates it, so it must already
    // exist.
    std::string outDir = ".";
    std::string file;
};

// The name is the table label and also a key: the targets find our own figures by the text
// "razuzid-render". The two rubberband entries share one program and differ only in their command
// builder.
struct Tool {
    std::string name;
    std::string program;
    // The command for one speed, input and output (the program first).
    std::vector<std::string> (*command)(const Tool&, double speed, const std::string& in,
                                        const std::string& out);
};

// Fixed notation for both command arguments and report cells, cut at 63 characters. NAN and
// INFINITY come out as "nan" and "inf".
std::string number(double x, int digits)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", digits, x);
    return text;
}

// Asks for 32-bit output so that rounding to fewer bits does not enter the spectral measure. The
// address of this function also marks the tool in appliedStretch.
std::vector<std::string> razuzid(const Tool& t, double speed, const std::string& in, const std::string& out)
{
    return {t.program, "--quiet", "--force", "--bits", "32", "--speed", number(speed, 4), in, "-o", out};
}

// This program takes a time ratio instead of a speed, hence the reciprocal: speed 0.8 is passed as
// 1.250000.
std::vector<std::string> rubberbandR2(const Tool& t, double speed, const std::string& in, const std::string& out)
{
    return {t.program, "-2", "-q", "-t", number(1.0 / speed, 6), in, out};
}

std::vector<std::string> rubberbandR3(const Tool& t, double speed, const std::string& in, const std::string& out)
{
    return {t.program, "-3", "-q", "-t", number(1.0 / speed, 6), in, out};
}

// Format options apply to the file name that follows them, so they stand between input and output.
// The effect comes last and takes the speed itself.
std::vector<std::string> soxTempo(const Tool& t, double speed, const std::string& in, const std::string& out)
{
    return {t.program, in, "-e", "floating-point", "-b", "32", out, "tempo", number(speed, 4)};
}

// The child inherits this process's standard input, which -nostdin keeps ffmpeg from reading. Both
// thread options hold decoding, encoding and filtering to one thread, to match the single core.
std::vector<std::string> ffmpegAtempo(const Tool& t, double speed, const std::string& in, const std::string& out)
{
    return {t.program, "-nostdin", "-hide_banner", "-loglevel", "error", "-threads", "1",
            "-filter_threads", "1", "-i", in, "-filter:a", "atempo=" + number(speed, 4),
            "-c:a", "pcm_f32le", "-y", out};
}

// Follows the lookup execvp will do: a name with a slash is taken as a path, and other names are
// tried in each PATH directory. Empty PATH entries are skipped.
bool onPath(const std::string& program)
{
    if (program.find('/') != std::string::npos)
        return access(program.c_str(), X_OK) == 0;
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path != nullptr ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');)
        if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0)
            return true;
    return false;
}

// The CPUs this process may run on, in order.
std::vector<int> allowedCpus()
{
    // If the affinity call fails the list stays empty. main then falls back to CPU 0 for the
    // single-core runs and skips the --jobs section.
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<int> cpus;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        for (int c = 0; c < CPU_SETSIZE; ++c)
            if (CPU_ISSET(c, &set))
                cpus.push_back(c);
    return cpus;
}

struct Run {
    bool ok = false;
    double cpuSeconds = 0.0;   // user and system time of the process and its threads
    double wallSeconds = 0.0;
};

// Runs the command on the given CPUs, its output to /dev/null.
Run run(const std::vector<std::string>& command, const std::vector<int>& cpus)
{
    // The pointers refer to the strings in command, which must outlive the exec. execvp needs the
    // closing null and does not modify the words.
    std::vector<char*> argv;
    for (const auto& word : command)
        argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);

    // What this process has buffered must not be written again by the child.
    std::cout.flush();
    std::fflush(nullptr);

    // Taken before the fork, so wall time includes creating the process and loading the program.
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        // Pinning happens in the child, before the exec: the mask survives the exec and passes to
        // the threads the program starts, while this process keeps its own.
        cpu_set_t set;
        CPU_ZERO(&set);
        for (int c : cpus)
            CPU_SET(c, &set);
        sched_setaffinity(0, sizeof set, &set);
        std::freopen("/dev/null", "w", stdout);
        std::freopen("/dev/null", "w", stderr);
        execvp(argv[0], argv.data());
        // Reached only when execvp fails. _exit skips the exit handlers and stream flushing copied
        // from the parent, and the non-zero code makes the run count as failed.
        _exit(127);
    }

    Run r;
    int status = 0;
    struct rusage usage {};
    // wait4 reports the usage of this one child, whereas getrusage for children would add up all
    // earlier runs. A failed fork or wait returns the default Run, with ok false.
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid)
        return r;
    r.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Seconds and microseconds are summed separately: 1.9 s user and 0.3 s system give 1 + 1e-6 *
    // 1200000 = 2.2.
    r.cpuSeconds = usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
                   1e-6 * (double)(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
    r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return r;
}

// WAV fields are little-endian and these helpers write the host's byte order, so the header relies
// on a little-endian host.
void put32(std::ofstream& f, uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); }
void put16(std::ofstream& f, uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); }

// Two channels of 32-bit float WAV.
bool writeWav(const std::string& path, const StereoAudio& a)
{
    std::ofstream f(path, std::ios::binary);
    // Eight bytes a frame: two channels of four bytes. 30 s at 44.1 kHz is 1323000 frames, or
    // 10584000 bytes.
    const uint32_t bytes = (uint32_t)(a.frames() * 8);
    f.write("RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 4 for "WAVE", 24 for the format chunk and 8
    // for the data chunk's header make 36.
    put32(f, 36 + bytes);
    f.write("WAVEfmt ", 8);
    put32(f, 16);
    // Format tag 3 is IEEE float; the next field is the channel count.
    put16(f, 3);
    put16(f, 2);
    put32(f, (uint32_t)a.rate);
    put32(f, (uint32_t)a.rate * 8);
    put16(f, 8);
    put16(f, 32);
    f.write("data", 4);
    put32(f, bytes);
    // Samples are interleaved, so the channel loop is the inner one.
    for (std::size_t n = 0; n < a.frames(); ++n)
        for (const auto& channel : a.channels)
            f.write(reinterpret_cast<const char*>(&channel[n]), 4);
    return bool(f);
}

// Takes a copy because it sorts. An even count gives the upper of the two middle values: {1, 2, 3,
// 4} gives 3.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// The stretch the phase vocoder really applies at a speed: its analysis hop is whole samples.
double appliedStretch(const Tool& t, double speed)
{
    // At speed 0.8 the hop 819.2 rounds to 819, so the stretch is 1024 / 819 = 1.2503 instead of
    // 1.25. Comparing against the nominal value would let the output drift from the input and
    // count that as spectral error. The other speeds in kSpeeds give whole hops.
    return t.command == razuzid ? 1024.0 / std::round(1024.0 * speed) : 1.0 / speed;
}

// An unknown option, a second file name or an option lacking its value all end in the usage
// message and exit code 2.
Options parse(int argc, char** argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool valued = a == "--render" || a == "--seconds" || a == "--repetitions" || a == "--out";
        if (valued && i + 1 < argc) {
            const std::string v = argv[++i];
            // At least one repetition is kept, also when the text is not a number and atoi gives
            // 0.
            if (a == "--render") o.render = v;
            else if (a == "--seconds") o.seconds = std::atof(v.c_str());
            else if (a == "--repetitions") o.repetitions = std::max(1, std::atoi(v.c_str()));
            else o.outDir = v;
        } else if (!a.empty() && a[0] != '-' && o.file.empty()) {
            o.file = a;
        } else {
            std::cerr << "usage: render_compare --render PATH [--seconds S] [--repetitions N] [--out DIR] [file.wav]\n";
            std::exit(2);
        }
    }
    if (o.render.empty()) {
        std::cerr << "render_compare: --render PATH names razuzid-render\n";
        std::exit(2);
    }
    return o;
}

}  // namespace

// A tool that fails gets a "failed" row and the run goes on. The exit code stays 0 even when a
// target is missed; only bad arguments or an unusable input change it.
int main(int argc, char** argv)
{
    const Options o = parse(argc, argv);

    StereoAudio input;
    if (o.file.empty()) {
        input = synthesiseMusic(o.seconds, 44100);
    } else {
        std::string error;
        if (!readWav(o.file, input, error)) {
            std::cerr << "render_compare: " << o.file << ": " << error << "\n";
            return 1;
        }
        keepExcerpt(input, o.seconds);
    }
    const double inputSeconds = (double)input.frames() / input.rate;
    // Every tool reads this same float file, even when the user named one, so all of them decode
    // the same format and length.
    const std::string inPath = o.outDir + "/render-input.wav";
    if (!writeWav(inPath, input)) {
        std::cerr << "render_compare: cannot write " << inPath << "\n";
        return 1;
    }

    const std::vector<Tool> all = {
        {"razuzid-render", o.render, razuzid},
        {"rubberband -2 (R2)", "rubberband", rubberbandR2},
        {"rubberband -3 (R3)", "rubberband", rubberbandR3},
        {"sox tempo", "sox", soxTempo},
        {"ffmpeg atempo", "ffmpeg", ffmpegAtempo},
    };
    std::vector<Tool> tools;
    for (const auto& t : all) {
        if (onPath(t.program))
            tools.push_back(t);
        else
            std::cerr << "render_compare: " << t.program << " not found, " << t.name << " left out\n";
    }

    const auto cpus = allowedCpus();
    const std::vector<int> oneCpu = {cpus.empty() ? 0 : cpus.back()};

    std::ostringstream md;
    md << "# razuzid-render beside the command-line time-stretchers\n\n"
       << "Input: " << (o.file.empty() ? std::string("synthesised music-like signal") : o.file) << ", "
       << number(inputSeconds, 1) << " s, 44.1 kHz stereo. Each tool is a process of its own on one core"
       << " (CPU " << oneCpu[0] << "), writing a float WAV file; CPU time is the process's user and system"
       << " time (start-up, decoding and writing included), the median of " << o.repetitions
       << " runs. Real time = seconds of output sound per CPU second. Spectral convergence in dB"
       << " (lower is closer), measured as in the engine's table.\n\n"
       << "| speed | tool | CPU s | x real time | spectral convergence dB |\n"
       << "|---|---|---|---|---|\n";

    // Keeps the numbers for the targets section, since the table rows are already text. A failed
    // tool adds no entry.
    struct Figure {
        double speed, realTime, convergence;
        std::string tool;
    };
    std::vector<Figure> figures;

    for (double speed : kSpeeds) {
        for (const auto& t : tools) {
            const std::string outPath = o.outDir + "/render-out.wav";
            std::vector<double> cpu;
            bool ok = true;
            for (int r = 0; r < o.repetitions && ok; ++r) {
                // Without this, a run that wrote nothing could be judged by the file an earlier
                // run or another tool left behind.
                std::remove(outPath.c_str());
                const Run result = run(t.command(t, speed, inPath, outPath), oneCpu);
                ok = result.ok;
                cpu.push_back(result.cpuSeconds);
            }

            StereoAudio output;
            std::string error;
            // Only the last repetition's file is still there, and it is the one measured. The CPU
            // time is the median of them all.
            if (!ok || !readWav(outPath, output, error)) {
                md << "| " << speed << " | " << t.name << " | failed | | |\n";
                continue;
            }

            const double stretch = appliedStretch(t, speed);
            // Each tool may delay its output differently, so the offset is found per file and
            // handed to the measure.
            const long latency = alignOutput(input.channels, output.channels, stretch);
            const double convergence = spectralConvergenceDb(input.channels, output.channels, stretch, latency);
            const double outSeconds = (double)output.frames() / output.rate;
            // The floor keeps a CPU time of zero from dividing by zero. Example: 30 s at speed 0.8
            // gives 37.5 s of sound, and 1.5 CPU seconds make that 25x.
            const double realTime = outSeconds / std::max(median(cpu), 1e-6);
            figures.push_back({speed, realTime, convergence, t.name});
            md << "| " << speed << " | " << t.name << " | " << number(median(cpu), 3) << " | "
               << number(realTime, 1) << " | " << number(convergence, 2) << " |\n";
            std::cout << "speed " << speed << "  " << t.name << ": " << number(median(cpu), 3) << " s CPU, "
                      << number(realTime, 1) << "x real time, " << number(convergence, 2) << " dB\n";
        }
    }

    // --jobs: k copies of the sound with --jobs k on k cores, against one on one core.
    md << "\n## razuzid-render --jobs, speed 0.8\n\n"
       << "k copies of the input rendered into a directory with --jobs k on k cores; wall time,"
       << " the median of " << o.repetitions << " runs. Scaling = k x (time for one) / (time for k);"
       << " k is the ideal.\n\n| k | wall s | scaling |\n|---|---|---|\n";
    // Set by the pass with k = 1, which must come first because every later scaling is computed
    // from it.
    double single = 0.0;
    for (int k : {1, 2, 4, 8}) {
        // The counts ascend, so the first one too large ends the loop. This also guarantees that
        // cpus.end() - k below stays inside the list.
        if (k > (int)cpus.size())
            break;
        std::vector<std::string> command = {o.render, "--quiet", "--force", "--speed", "0.8",
                                            "--jobs", std::to_string(k), "--format", "wav"};
        for (int i = 0; i < k; ++i) {
            const std::string copy = o.outDir + "/render-copy" + std::to_string(i) + ".wav";
            // Making a link fails if the name exists, so one left by an interrupted run is cleared
            // first.
            std::remove(copy.c_str());
            if (link(inPath.c_str(), copy.c_str()) != 0 && symlink(inPath.c_str(), copy.c_str()) != 0)
                std::cerr << "render_compare: cannot make " << copy << "\n";
            command.push_back(copy);
        }
        const std::string jobsDir = o.outDir + "/render-jobs";
        command.push_back("-o");
        command.push_back(jobsDir);
        std::vector<double> wall;
        for (int r = 0; r < o.repetitions; ++r) {
            // Each repetition starts with an empty output directory, and this work lies outside
            // the time that run measures.
            std::system(("rm -rf '" + jobsDir + "' && mkdir -p '" + jobsDir + "'").c_str());
            // Takes the last k allowed CPUs: with 0 to 7 allowed and k = 2, these are 6 and 7.
            const Run result = run(command, std::vector<int>(cpus.end() - k, cpus.end()));
            wall.push_back(result.ok ? result.wallSeconds : NAN);
        }
        const double t = median(wall);
        if (k == 1)
            single = t;
        // If one copy takes 3.0 s and four take 3.75 s, the scaling is 4 * 3.0 / 3.75 = 3.2.
        md << "| " << k << " | " << number(t, 2) << " | " << number(k * single / t, 2) << " |\n";
        std::cout << "--jobs " << k << ": " << number(t, 2) << " s wall, scaling " << number(k * single / t, 2) << "\n";
        for (int i = 0; i < k; ++i)
            std::remove((o.outDir + "/render-copy" + std::to_string(i) + ".wav").c_str());
        std::system(("rm -rf '" + jobsDir + "'").c_str());
    }

    // The targets, reported rather than enforced.
    md << "\n## Targets\n\n";
    for (const auto& f : figures)
        if (f.tool == "razuzid-render" && f.speed == 0.8)
            md << "- One core renders at least 20x real time at speed 0.8: " << number(f.realTime, 1) << "x, "
               << (f.realTime >= 20.0 ? "met" : "NOT met") << ".\n";
    for (double speed : {0.8, 1.25, 2.0}) {
        // The starting values settle missing figures: NAN compares false, so without a figure of
        // our own the target is "NOT met", while INFINITY lets the first finite peer take the
        // lead.
        double ours = NAN, best = INFINITY;
        std::string bestName;
        for (const auto& f : figures) {
            if (f.speed != speed)
                continue;
            if (f.tool == "razuzid-render")
                ours = f.convergence;
            else if (f.convergence < best) {
                best = f.convergence;
                bestName = f.tool;
            }
        }
        md << "- Spectral convergence at speed " << speed << " at most the best peer's: " << number(ours, 2)
           << " dB against " << number(best, 2) << " dB (" << bestName << "), "
           << (ours <= best ? "met" : "NOT met") << ".\n";
    }

    // Only now may the input go, since both the speed runs and the --jobs copies depend on it.
    std::remove(inPath.c_str());
    std::remove((o.outDir + "/render-out.wav").c_str());
    // The temporary stream closes at the end of this statement, so the report file is finished
    // before the same text is printed.
    std::ofstream(o.outDir + "/render.md") << md.str();
    std::cout << "\n" << md.str();
    return 0;
}
