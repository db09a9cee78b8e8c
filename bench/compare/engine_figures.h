// The phase vocoder's own figures, beside the comparison: its cost with each build of the
// per-bin arithmetic, its worst block at device blocks of 64 to 512 samples, and its output
// saved for a comparison between the FFT back ends.
#ifndef ORVEL_COMPARE_ENGINE_FIGURES_H
#define ORVEL_COMPARE_ENGINE_FIGURES_H

#include <string>

#include "audio_input.h"

// Prints the tables (Markdown) for this build's FFT back end, `repetitions` runs each; with
// `savePath`, writes the output at each stretch S of the table to savePath-S.f32 as raw
// interleaved floats.
void printEngineFigures(const StereoAudio& audio, int repetitions, const std::string& savePath);

// The signal-to-noise ratio in dB of raw float file b against a: 10 log10(sum a^2 / sum (a-b)^2).
// False when either cannot be read or their lengths differ.
bool outputSnr(const std::string& a, const std::string& b, double& snrDb);

#endif
