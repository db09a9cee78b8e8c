/*
 * Turns the measurements of a finished run into Markdown text and into a gnuplot data file with
 * its script; it measures nothing itself. Figures are indexed by engine and then stretch, and
 * engine 0 is the one judged against the rest. Costs are compared repetition by repetition and
 * summed up by their median, while block times are judged by their maximum. The cost and stereo
 * targets look for the worst case and print whether it keeps the bound. The plot script names data
 * columns by number, so the order of writing and the column sums must change together.
 */
#include "report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

// Sorts its own copy, so the caller's repetitions keep the order that the paired ratios rely on.
// Needs at least one value.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

// Like maximum below, needs a non-empty vector, since it dereferences the iterator it finds.
double minimum(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }
double maximum(const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); }

std::string format(const char* f, double a)
{
    // f must take exactly one double. Text beyond 63 characters is cut off, not written past the
    // buffer.
    char text[64];
    std::snprintf(text, sizeof text, f, a);
    return text;
}

std::string formatStretch(double s) { return format("%g", s); }

// Median over the repetitions of the engine's cost divided by the peer's in the same one:
// the two ran back to back, so a machine slowing down for a minute cancels out.
double costRatio(const Results& r, std::size_t peer, std::size_t s)
{
    const Measurement& own = r.at[0][s];
    const Measurement& other = r.at[peer][s];
    std::vector<double> ratios;
    // Pairs by index, so the peer needs at least as many repetitions as the engine. With 10, 12,
    // 30 ms against 40, 24, 60 ms the ratios are 0.25, 0.5, 0.5 and the result is 0.5, whereas
    // dividing the medians would give 12 / 40 = 0.3.
    for (std::size_t k = 0; k < own.msPerOutputSecond.size(); ++k)
        ratios.push_back(own.msPerOutputSecond[k] / other.msPerOutputSecond[k]);
    return median(ratios);
}

double floorRatio(const Results& r, std::size_t s)
{
    std::vector<double> ratios;
    // Repetition k is set against the floor taken in the same repetition, so engine 0 needs a cost
    // for each floor value.
    for (std::size_t k = 0; k < r.fftFloorMs.size(); ++k)
        ratios.push_back(r.at[0][s].msPerOutputSecond[k] / r.fftFloorMs[k]);
    return median(ratios);
}

int engineIndex(const Results& r, Engine e)
{
    for (std::size_t i = 0; i < r.engines.size(); ++i)
        if (r.engines[i].engine == e)
            return static_cast<int>(i);
    // Negative, so that costTarget can tell a peer that is not in the run from index 0.
    return -1;
}

// Both ends count, so 0.5 and 2 are judged while a stretch of 4 appears in the tables but not in
// the cost targets.
bool inCostRange(double s) { return s >= 0.5 && s <= 2.0; }

std::string header(const Results& r, const std::string& first, const std::vector<std::string>& extra)
{
    std::ostringstream o;
    o << "| " << first << " |";
    for (const EngineInfo& e : r.engines)
        o << ' ' << e.name << " |";
    for (const std::string& x : extra)
        o << ' ' << x << " |";
    o << "\n|---|";
    // One right-aligned column for each engine and each extra; the left-aligned first column is
    // already written. Rows below must have the same number of cells.
    for (std::size_t i = 0; i < r.engines.size() + extra.size(); ++i)
        o << "---:|";
    o << '\n';
    return o.str();
}

// A cost bound on the phase vocoder at every stretch from 0.5 to 2: cost ratio at most `bound`.
std::string costTarget(const Results& r, const std::string& what, double bound,
                       double (*ratio)(const Results&, std::size_t, std::size_t), int peer)
{
    std::ostringstream o;
    // Must come before the cast to size_t below, which would turn -1 into a huge index.
    if (peer < 0)
        return "- not measured: " + what + " (peer not built in)\n";
    double worst = 0.0, worstAt = 0.0;
    for (std::size_t s = 0; s < r.stretches.size(); ++s) {
        if (!inCostRange(r.stretches[s]))
            continue;
        const double x = ratio(r, static_cast<std::size_t>(peer), s);
        // Keeps the largest ratio, because the bound has to hold at each stretch in the range.
        // Ratios of 0.42, 0.51 and 0.47 against a bound of 0.5 are missed, with 0.510 reported at
        // the second stretch. On a tie the earlier stretch is named.
        if (x > worst) {
            worst = x;
            worstAt = r.stretches[s];
        }
    }
    o << (worst <= bound ? "- **holds**: " : "- **missed**: ") << what << " — largest ratio "
      << format("%.3f", worst) << " (bound " << format("%.3g", bound) << ") at stretch "
      << formatStretch(worstAt) << '\n';
    return o.str();
}

// This and ownFloorRatio give the two kinds of ratio one signature, so that costTarget can take
// either through its function pointer.
double peerRatio(const Results& r, std::size_t peer, std::size_t s) { return costRatio(r, peer, s); }
// The peer index is ignored; the caller passes 0 just to get past the test for a negative one.
double ownFloorRatio(const Results& r, std::size_t, std::size_t s) { return floorRatio(r, s); }

}  // namespace

std::string markdownReport(const Results& r)
{
    std::ostringstream o;
    const std::size_t E = r.engines.size();
    o << "# The phase vocoder compared with its peers\n\n"
      << "Input: " << r.source << ", " << format("%.1f", r.seconds) << " s at " << r.rate
      << " Hz, two channels, blocks of " << kBlockLength << " output samples, one thread. "
      << r.repetitions << " interleaved repetitions; CPU time is the thread's own clock.\n\n";

    o << "## CPU time per second of output (ms: median [min – max])\n\n"
      << header(r, "stretch", {"FFT floor"});
    for (std::size_t s = 0; s < r.stretches.size(); ++s) {
        o << "| " << formatStretch(r.stretches[s]) << " |";
        for (std::size_t e = 0; e < E; ++e) {
            const auto& v = r.at[e][s].msPerOutputSecond;
            o << ' ' << format("%.2f", median(v)) << " [" << format("%.2f", minimum(v)) << " – "
              << format("%.2f", maximum(v)) << "] |";
        }
        o << ' ' << format("%.2f", median(r.fftFloorMs)) << " |\n";
    }

    o << "\n## The phase vocoder's cost divided by each peer's and by its FFT floor "
         "(median of the per-repetition ratios)\n\n| stretch |";
    // Starts at 1 because engine 0 is the dividend. The shared header function lists engine 0 too,
    // so this heading is written by hand.
    for (std::size_t e = 1; e < E; ++e)
        o << " ÷ " << r.engines[e].shortName << " |";
    o << " ÷ FFT floor |\n|---|";
    // Counts from 0 although the peers start at 1: E - 1 peers and the floor make E numeric
    // columns.
    for (std::size_t e = 0; e < E; ++e)
        o << "---:|";
    o << '\n';
    for (std::size_t s = 0; s < r.stretches.size(); ++s) {
        o << "| " << formatStretch(r.stretches[s]) << " |";
        for (std::size_t e = 1; e < E; ++e)
            o << ' ' << format("%.3f", costRatio(r, e, s)) << " |";
        o << ' ' << format("%.2f", floorRatio(r, s)) << " |\n";
    }

    o << "\n## Worst single block (ms of CPU, worst of all repetitions; share of the "
      << format("%.2f", r.deadlineMs()) << " ms deadline)\n\n"
      << header(r, "stretch", {});
    for (std::size_t s = 0; s < r.stretches.size(); ++s) {
        o << "| " << formatStretch(r.stretches[s]) << " |";
        for (std::size_t e = 0; e < E; ++e) {
            // The maximum over repetitions of what is already each run's worst block. 1.161 ms at
            // 512 samples and 44100 Hz is 10.0 % of the 11.61 ms deadline.
            const double w = maximum(r.at[e][s].worstBlockMs);
            o << ' ' << format("%.3f", w) << " (" << format("%.1f", 100.0 * w / r.deadlineMs())
              << " %) |";
        }
        o << '\n';
    }

    o << "\n## Spectral convergence (dB, lower is closer; in brackets the output position of "
         "input sample 0)\n\n"
      << header(r, "stretch", {});
    for (std::size_t s = 0; s < r.stretches.size(); ++s) {
        o << "| " << formatStretch(r.stretches[s]) << " |";
        for (std::size_t e = 0; e < E; ++e)
            o << ' ' << format("%.2f", r.at[e][s].convergenceDb) << " [" << r.at[e][s].alignment
              << "] |";
        o << '\n';
    }

    o << "\n## Targets\n\n";
    o << costTarget(r, "at most half of Rubber Band R2 per output second, stretches 0.5 – 2", 0.5,
                    peerRatio, engineIndex(r, Engine::rubberbandR2));
    o << costTarget(r, "at most a tenth of Rubber Band R3 per output second, stretches 0.5 – 2", 0.1,
                    peerRatio, engineIndex(r, Engine::rubberbandR3));
    o << costTarget(r, "at most twice its own FFT floor, stretches 0.5 – 2", 2.0, ownFloorRatio, 0);

    double worstShare = 0.0, worstAt = 0.0;
    for (std::size_t s = 0; s < r.stretches.size(); ++s) {
        // A fraction, not a percentage: it is tested against 0.1 below and multiplied by 100 only
        // for printing.
        const double share = maximum(r.at[0][s].worstBlockMs) / r.deadlineMs();
        if (share > worstShare) {
            worstShare = share;
            worstAt = r.stretches[s];
        }
    }
    o << (worstShare < 0.1 ? "- **holds**: " : "- **missed**: ")
      << "worst block below 10 % of its deadline — largest " << format("%.1f", 100.0 * worstShare)
      << " % at stretch " << formatStretch(worstAt) << '\n';

    for (double target : {0.8, 1.25, 2.0}) {
        std::size_t s = 0;
        // Compares doubles exactly, so a target is found only if the run's list holds the very
        // same value.
        while (s < r.stretches.size() && r.stretches[s] != target)
            ++s;
        // With the stretch not in the run, or no peer to compare with, the target gets no line at
        // all, unlike a cost target, which reports that it was not measured.
        if (s == r.stretches.size() || E < 2)
            continue;
        // The peer closest to the input is the one to beat.
        std::size_t best = 1;
        for (std::size_t e = 2; e < E; ++e)
            if (r.at[e][s].convergenceDb < r.at[best][s].convergenceDb)
                best = e;
        // Being below the lowest peer means being below all of them. A tie counts as missed.
        const bool better = r.at[0][s].convergenceDb < r.at[best][s].convergenceDb;
        o << (better ? "- **holds**: " : "- **missed**: ")
          << "spectral convergence lower than every peer's at stretch " << formatStretch(target)
          << " — " << format("%.2f", r.at[0][s].convergenceDb) << " dB against "
          << format("%.2f", r.at[best][s].convergenceDb) << " dB of the closest peer ("
          << r.engines[best].shortName << ")\n";
    }
    return o.str();
}

void writePlot(const Results& r, const std::string& dataPath, const std::string& scriptPath,
               const std::string& pngPath)
{
    // The columns follow from E: stretch is 1, each engine then takes three for its cost, next
    // comes the floor, then one convergence figure per engine. With 3 engines the costs fill 2 to
    // 10, the floor is 11 and convergence is 12 to 14.
    const std::size_t E = r.engines.size();
    std::ofstream data(dataPath);
    data << "# stretch";
    for (const EngineInfo& e : r.engines)
        data << " cost_" << e.shortName << " min_" << e.shortName << " max_" << e.shortName;
    data << " fft_floor";
    for (const EngineInfo& e : r.engines)
        data << " sc_" << e.shortName;
    data << '\n';
    for (std::size_t s = 0; s < r.stretches.size(); ++s) {
        data << r.stretches[s];
        for (std::size_t e = 0; e < E; ++e) {
            const auto& v = r.at[e][s].msPerOutputSecond;
            // The order median, minimum, maximum is the y, low, high order that yerrorlines
            // expects.
            data << ' ' << median(v) << ' ' << minimum(v) << ' ' << maximum(v);
        }
        data << ' ' << median(r.fftFloorMs);
        for (std::size_t e = 0; e < E; ++e)
            data << ' ' << r.at[e][s].convergenceDb;
        data << '\n';
    }

    std::ofstream gp(scriptPath);
    // The paths go between single quotes as they are, so a quote inside one would end the gnuplot
    // string early. Relative paths are looked up from the directory gnuplot is run in.
    gp << "set terminal pngcairo size 1200,520 font 'sans,10'\n"
       << "set output '" << pngPath << "'\n"
       << "set multiplot layout 1,2 title 'Phase vocoder and peers, " << r.repetitions
       << " interleaved repetitions'\n"
       << "set logscale x 2\nset xtics (0.5, 0.8, 1, 1.25, 2, 4)\nset xlabel 'stretch'\n"
       << "set grid\nset key top left\n"
       << "set logscale y\nset ylabel 'CPU ms per output second (median, min–max)'\n"
       << "plot ";
    for (std::size_t e = 0; e < E; ++e) {
        // First of the engine's three cost columns: engine 0 has 2 to 4, engine 1 has 5 to 7.
        const std::size_t c = 2 + 3 * e;
        gp << "'" << dataPath << "' using 1:" << c << ":" << c + 1 << ":" << c + 2
           << " with yerrorlines lw 2 title '" << r.engines[e].name << "', ";
    }
    // Completes the list begun above, whose entries each end in a comma. The log scale must be
    // unset before the next plot, because settings carry over inside a multiplot and decibels here
    // go below zero.
    gp << "'" << dataPath << "' using 1:" << 2 + 3 * E
       << " with lines dt 2 lc rgb 'black' title 'FFT floor'\n"
       << "unset logscale y\nset ylabel 'spectral convergence, dB (lower is closer)'\n"
       << "set key bottom right\n";
    // At stretch 1 every engine nearly passes its input through, far below the others'
    // figures: the scale is set by the other stretches, and stretch 1 runs off its bottom.
    double lowest = 0.0;
    bool offScale = false;
    for (std::size_t s = 0; s < r.stretches.size(); ++s)
        for (std::size_t e = 0; e < E; ++e)
            if (r.stretches[s] != 1.0)
                lowest = std::min(lowest, r.at[e][s].convergenceDb);
    // Rounds down to a multiple of 5 and adds 5 more, leaving at least 5 dB of room below the
    // lowest point: -23.4 becomes -25 and then -30.
    const double bottom = 5.0 * std::floor(lowest / 5.0) - 5.0;
    // Looks at stretch 1 as well this time. The other stretches cannot fall below bottom, which
    // was derived from them, so only stretch 1 can bring up the label.
    for (std::size_t s = 0; s < r.stretches.size(); ++s)
        for (std::size_t e = 0; e < E; ++e)
            offScale = offScale || r.at[e][s].convergenceDb < bottom;
    gp << "set yrange [" << bottom << ":0]\n";
    if (offScale)
        gp << "set label 'values below the scale (stretch 1: near pass-through) are in the table' "
              "at graph 0.02, graph 0.96 font 'sans,9'\n";
    gp << "plot ";
    // Convergence columns start right after the floor's 2 + 3E. Here the comma goes before each
    // entry but the first, as nothing follows the last.
    for (std::size_t e = 0; e < E; ++e)
        gp << (e ? ", " : "") << "'" << dataPath << "' using 1:" << 3 + 3 * E + e
           << " with linespoints lw 2 title '" << r.engines[e].name << "'";
    gp << "\nunset multiplot\n";
}

namespace {

std::string formatDifference(double x)
{
    // Zero is kept apart because its logarithm is minus infinity. Other values are amplitude
    // ratios: 0.001 gives -60.0 dB.
    return x == 0.0 ? "0 (equal)" : format("%.1f dB", 20.0 * std::log10(x));
}

// Median over the repetitions of the linked cost divided by the unlinked one.
double linkedCostRatio(const StereoRun& linked, const StereoRun& unlinked)
{
    std::vector<double> ratios;
    // Stops at the shorter list, so that only repetitions both modes have are paired.
    for (std::size_t k = 0; k < linked.msPerOutputSecond.size() && k < unlinked.msPerOutputSecond.size(); ++k)
        ratios.push_back(linked.msPerOutputSecond[k] / unlinked.msPerOutputSecond[k]);
    // median cannot take an empty list, so no pairs at all gives 0.
    return ratios.empty() ? 0.0 : median(ratios);
}

// The worst value of a figure of the linked mode over every input and stretch, and whether
// it keeps within the bound.
struct Worst {
    double value = 0.0;
    std::string where;
    bool set = false;
    // The caller decides what worse means, by comparing with the current value, since some figures
    // count by size and others by sign. The first figure is taken regardless: a convergence change
    // of -0.2 would not beat the starting 0, yet it is the worst if the rest are lower still.
    void take(double x, bool worse, const std::string& at)
    {
        if (!set || worse) {
            value = x;
            where = at;
            set = true;
        }
    }
};

// Only words the result; the caller has already tested the bound. w supplies just the place where
// the worst value occurred.
std::string target(bool holds, const std::string& what, const std::string& figure, const Worst& w)
{
    return std::string(holds ? "- **holds**: " : "- **missed**: ") + what + " — " + figure + " (" +
           w.where + ")\n";
}

}  // namespace

std::string markdownStereoReport(const StereoResults& r)
{
    std::ostringstream o;
    const std::size_t E = r.engines.size(), S = r.stretches.size();
    o << "\n# Stereo\n\n"
      << "Each input streamed as it is and with both channels replaced by their mean (an L = R "
         "input). Centre: the change of the phase and level differences between the channels "
         "over the input's centred bins (within 1 dB and 10 degrees), weighted means of the "
         "absolute changes; — where the input has fewer than one such bin a frame, as few as "
         "independent channels agree by chance. Mono sum: its level change less the channels' "
         "level change, over the whole sound and the lowest over windows of 8192 output "
         "samples. Spectral convergence per channel as above. CPU: median of "
      << r.repetitions << " repetitions for the phase vocoder, one run for the peers.\n";
    for (const StereoInput& in : r.inputs) {
        // The bars in the heading are escaped for Markdown, where a plain one would start a new
        // column.
        o << "\n## " << in.name << "\n\n"
          << "| stretch | engine | max \\|L − R\\| for L = R in | centre phase (°) | centre level (dB) "
             "| mono sum (dB): whole, worst | correlation out (in) | SC left, right (dB) | CPU ms/s |\n"
          << "|---|---|---:|---:|---:|---:|---:|---:|---:|\n";
        for (std::size_t s = 0; s < S; ++s)
            for (std::size_t e = 0; e < E; ++e) {
                // Centre figures print as a dash where hasCentre says no, so that a missing figure
                // is not read as a change of zero. The CPU cell takes a median, so each run needs
                // at least one time, even a peer measured once.
                const StereoRun& x = in.at[e][s];
                o << "| " << formatStretch(r.stretches[s]) << " | " << r.engines[e].name << " | "
                  << formatDifference(x.monoDifference) << " | "
                  << (hasCentre(x.image) ? format("%.2f", x.image.centrePhaseDeg) : std::string("—")) << " | "
                  << (hasCentre(x.image) ? format("%.2f", x.image.centreLevelDb) : std::string("—")) << " | "
                  << format("%+.2f", x.image.monoSumDb) << ", " << format("%+.2f", x.image.worstMonoSumDb)
                  << " | " << format("%+.3f", x.image.correlationOut) << " ("
                  << format("%+.3f", x.image.correlationIn) << ") | " << format("%.2f", x.convergenceDb[0])
                  << ", " << format("%.2f", x.convergenceDb[1]) << " | "
                  << format("%.2f", median(x.msPerOutputSecond)) << " |\n";
            }
    }

    // The linked form is engine 1, the unlinked engine 0.
    o << "\n## Linked against unlinked\n\n"
      << "| input | stretch | SC left, right: linked − unlinked (dB) | CPU: linked ÷ unlinked |\n"
      << "|---|---|---:|---:|\n";
    // One tracker per target, filled over all inputs and stretches in the loop below and read only
    // after it, when the worst values are final.
    Worst equal, phase, mono, correlation, convergence, cost;
    for (const StereoInput& in : r.inputs)
        for (std::size_t s = 0; s < S; ++s) {
            const StereoRun& l = in.at[1][s];
            const StereoRun& u = in.at[0][s];
            const std::string at = in.name + ", stretch " + formatStretch(r.stretches[s]);
            // Positive means the linked mode is further from the input: -20.1 dB linked against
            // -20.5 unlinked is +0.40.
            const double dl = l.convergenceDb[0] - u.convergenceDb[0], dr = l.convergenceDb[1] - u.convergenceDb[1];
            const double ratio = linkedCostRatio(l, u);
            o << "| " << in.name << " | " << formatStretch(r.stretches[s]) << " | " << format("%+.2f", dl)
              << ", " << format("%+.2f", dr) << " | " << format("%.3f", ratio) << " |\n";
            // Starts from 0 and looks for anything larger, so a single unequal input at one
            // stretch is enough to miss the exact target.
            equal.take(l.monoDifference, l.monoDifference > equal.value, at);
            // Inputs without a centre are left out, so their figures cannot decide the phase
            // target.
            if (hasCentre(l.image))
                phase.take(l.image.centrePhaseDeg, l.image.centrePhaseDeg > phase.value, at);
            // Compared by size but stored with its sign: -0.7 replaces +0.4 and is printed as
            // -0.70.
            mono.take(l.image.monoSumDb, std::abs(l.image.monoSumDb) > std::abs(mono.value), at);
            // The change against the input, not the output's correlation itself, so a wide input
            // is not marked down for being wide.
            const double dc = l.image.correlationOut - l.image.correlationIn;
            correlation.take(dc, std::abs(dc) > std::abs(correlation.value), at);
            // The worse channel counts, so a gain on the left cannot hide a loss on the right:
            // -0.30 and +0.40 enter as +0.40.
            convergence.take(std::max(dl, dr), std::max(dl, dr) > convergence.value, at);
            cost.take(ratio, ratio > cost.value, at);
        }

    // Signed figures are tested by absolute value where a change in either direction counts.
    // Convergence is tested as it is, so getting closer to the input by however much still holds.
    // Cost must be strictly below 1, so an equal cost is missed.
    o << "\n## Stereo targets of the linked mode\n\n"
      << target(equal.value == 0.0, "L = R in gives L = R out exactly, every input and stretch",
                "largest |L − R| " + formatDifference(equal.value), equal)
      << target(phase.value <= 2.0, "centre phase difference at most 2 degrees",
                "largest " + format("%.2f", phase.value) + " degrees", phase)
      << target(std::abs(mono.value) <= 0.5, "mono sum within 0.5 dB of the input's",
                "largest change " + format("%+.2f", mono.value) + " dB", mono)
      << target(std::abs(correlation.value) <= 0.05, "L/R correlation within 0.05 of the input's",
                "largest change " + format("%+.3f", correlation.value), correlation)
      << target(convergence.value <= 0.3, "spectral convergence per channel at most 0.3 dB worse than unlinked",
                "largest " + format("%+.2f", convergence.value) + " dB", convergence)
      << target(cost.value < 1.0, "CPU time per output second lower than unlinked",
                "largest ratio " + format("%.3f", cost.value), cost);
    return o.str();
}
