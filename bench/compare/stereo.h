// How an engine keeps the stereo image: the phase and level relations between the channels
// where the input's are centred, the mono sum, the correlation of the channels, and whether
// two equal channels stay equal.
#ifndef ORVEL_COMPARE_STEREO_H
#define ORVEL_COMPARE_STEREO_H

#include "spectral.h"

struct StereoImage {
    // Over the input's centred bins (both channels within 1 dB and 10 degrees of each other
    // and within 50 dB of the frame's loudest bin, in three input frames running), the
    // change from input to output of the inter-channel phase (degrees) and level (dB)
    // differences: mean of the absolute changes, weighted by the product of the output
    // channels' magnitudes.
    double centrePhaseDeg = 0.0;
    double centreLevelDb = 0.0;
    double centredBinsPerFrame = 0.0;  // those bins, on average over the frames measured
    // The mono sum's level change less the channels' level change, input to output, in dB:
    // over the whole sound and the lowest over windows of 8192 output samples.
    double monoSumDb = 0.0;
    double worstMonoSumDb = 0.0;
    double correlationIn = 0.0, correlationOut = 0.0;  // of the left and right channels
};

// Whether the input has a centre to measure: at least one centred bin a frame on average.
// Below that the bins are as few as those where independent channels agree by chance (two
// independent noises, 30 s: up to 0.2 a frame, at stretch 2), and a few of them decide the
// figure (a recorded mix with nothing in its centre: 0.002 to 0.8 a frame, its centre
// phase from 3 to 170 degrees from one stretch to the next).
inline bool hasCentre(const StereoImage& f)
{
    return f.centredBinsPerFrame >= 1.0;
}

// The output aligned as for the spectral convergence: input sample 0 at `latency`.
StereoImage measureImage(const Channels& input, const Channels& output, double stretch, long latency);

// Both channels replaced by their mean: an input whose channels are equal.
Channels monoOf(const Channels& x);

// The largest |L - R| of x against the larger channel's peak: 0 when they are equal.
double channelDifference(const Channels& x);

#endif
