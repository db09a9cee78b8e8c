// The figures of one comparison run, and the tables, targets and plot made from them.
#ifndef ORVEL_COMPARE_REPORT_H
#define ORVEL_COMPARE_REPORT_H

#include <string>
#include <vector>

#include "stretchers.h"

// One engine at one stretch.
struct Measurement {
    std::vector<double> msPerOutputSecond;  // one per repetition
    std::vector<double> worstBlockMs;       // one per repetition
    double convergenceDb = 0.0;             // from the first repetition's output
    long alignment = 0;                     // output position of input sample 0
};

struct Results {
    std::string source;  // what was streamed
    double seconds = 0.0;
    int rate = 44100;
    int repetitions = 0;
    std::vector<EngineInfo> engines;           // the phase vocoder first
    std::vector<double> stretches;
    std::vector<std::vector<Measurement>> at;  // [engine][stretch]
    std::vector<double> fftFloorMs;            // one per repetition

    double deadlineMs() const { return 1000.0 * kBlockLength / rate; }
};

// Markdown: the four tables and the targets, each marked as holding or missed.
std::string markdownReport(const Results& results);

// Columns for gnuplot, and the script that draws cost and quality against stretch.
void writePlot(const Results& results, const std::string& dataPath, const std::string& scriptPath,
               const std::string& pngPath);

#endif
