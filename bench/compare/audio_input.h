// The sound the comparison streams: a WAV file, or a music-like signal made on the spot.
#ifndef ORVEL_COMPARE_AUDIO_INPUT_H
#define ORVEL_COMPARE_AUDIO_INPUT_H

#include <array>
#include <cstddef>
#include <string>
#include <vector>

struct StereoAudio {
    int rate = 44100;
    std::array<std::vector<float>, 2> channels;  // left, right; mono files are doubled

    std::size_t frames() const { return channels[0].size(); }
};

// Chords, a bass line, a vibrato melody, drums and cymbal noise, panned across the stereo
// field: steady partials, glides and transients, which is what time-stretchers find hard.
StereoAudio synthesiseMusic(double seconds, int rate);

// The stereo scene: a melody hard left, a bass part hard right, a singing voice and a kick
// drum exactly in the centre, and noise of its own in each channel.
StereoAudio synthesiseStereoScene(double seconds, int rate);

// Noise of its own in each channel, nothing else: the widest image there is, whose L/R
// correlation of 0 a stretcher should keep.
StereoAudio synthesiseIndependentNoises(double seconds, int rate);

// A song as a stereo mix makes one: the music-like signal at a lower level, a voice (mono,
// at the same rate; may be empty) in the centre, a guitar part taken twice hard left and
// right, a shaker placed by time difference, and a stereo reverb over all of it.
StereoAudio synthesiseSong(double seconds, int rate, const std::vector<float>& voice);

// Reads 16-, 24- or 32-bit integer or 32-bit float PCM WAV; false with a reason otherwise.
bool readWav(const std::string& path, StereoAudio& audio, std::string& error);

// Keeps at most the first `seconds` of the sound.
void keepExcerpt(StereoAudio& audio, double seconds);

#endif
