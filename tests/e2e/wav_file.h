// Minimal WAV reading and writing for the end-to-end tools: 16-bit PCM and
// 32-bit float, any channel count, interleaved samples held as floats.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace razuzidtest
{
struct Sound
{
    int sampleRate = 44100;
    int channels = 2;
    std::vector<float> samples; // interleaved

    std::size_t frames() const { return channels > 0 ? samples.size() / (std::size_t) channels : 0; }
    float at (std::size_t frame, int channel) const { return samples[frame * (std::size_t) channels + (std::size_t) channel]; }
    double seconds() const { return (double) frames() / sampleRate; }
};

// Reads a WAV file (PCM 16 or 32 bit, or IEEE float 32 bit), or only its last
// `lastFrames` frames (the tests poll a growing capture many times a second,
// and reading all of it each time would load the machine). Returns false and
// leaves a reason in `error` when the file cannot be read.
bool readWav (const std::string& path, Sound& sound, std::string& error, std::size_t lastFrames = SIZE_MAX);

enum class SampleFormat { int16, float32 };

bool writeWav (const std::string& path, const Sound& sound, SampleFormat format);

// Writes a WAV header for float samples; `dataBytes` may be 0 and fixed later
// with finishFloatWav once the length is known.
void writeFloatWavHeader (std::FILE* file, int sampleRate, int channels, std::uint32_t dataBytes);
void finishFloatWav (std::FILE* file, std::uint32_t dataBytes);
} // namespace razuzidtest
