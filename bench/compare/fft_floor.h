// The engine's own floor: the four real FFTs of length 8192 each frame needs (two channels,
// forward and inverse), timed alone.
#ifndef ORVEL_COMPARE_FFT_FLOOR_H
#define ORVEL_COMPARE_FFT_FLOOR_H

// Thread CPU time of `frames` frames' FFTs, scaled to milliseconds per second of output
// (one frame per synthesis hop of 1024 samples at `rate`).
double fftFloorMsPerOutputSecond(int frames, int rate);

#endif
