// The quality figure: spectral convergence between the input's magnitudes, taken at the
// analysis hop 1024 / stretch, and the output's, taken at hop 1024 once the output is aligned.
#ifndef ORVEL_COMPARE_SPECTRAL_H
#define ORVEL_COMPARE_SPECTRAL_H

#include <array>
#include <vector>

using Channels = std::array<std::vector<float>, 2>;

// Output position of input sample 0, in output samples: the lag that best lines up the
// stretched input's loudness curve with the output's, refined on the spectra themselves.
long alignOutput(const Channels& input, const Channels& output, double stretch);

// 20 log10(||S_out| - |S_in|| / ||S_in||) over the frames both signals hold completely
// (Hann 4096, FFT 8192, both channels); lower is closer.
double spectralConvergenceDb(const Channels& input, const Channels& output, double stretch,
                             long latency);

#endif
