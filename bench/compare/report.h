// The figures of one comparison run, and the tables, targets and plot made from them.
#ifndef ORVEL_COMPARE_REPORT_H
#define ORVEL_COMPARE_REPORT_H

#include <string>
#include <vector>

#include "stereo.h"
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

// One engine at one stretch on one input of the stereo figures.
struct StereoRun {
    StereoImage image;
    double convergenceDb[2] = {0.0, 0.0};   // per channel
    double monoDifference = 0.0;            // largest |L - R| / peak for the input's mono form
    std::vector<double> msPerOutputSecond;  // one per repetition for the phase vocoder
};

struct StereoInput {
    std::string name;
    std::vector<std::vector<StereoRun>> at;  // [engine][stretch]
};

struct StereoResults {
    std::vector<EngineInfo> engines;  // unlinked, linked, the peers
    std::vector<double> stretches;
    int repetitions = 0;
    std::vector<StereoInput> inputs;
};

// Markdown: the four tables and the targets, each marked as holding or missed.
std::string markdownReport(const Results& results);

// Markdown: per input a table of the stereo figures, then the linked mode's targets.
std::string markdownStereoReport(const StereoResults& results);

// Columns for gnuplot, and the script that draws cost and quality against stretch.
void writePlot(const Results& results, const std::string& dataPath, const std::string& scriptPath,
               const std::string& pngPath);

#endif
