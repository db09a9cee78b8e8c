#include "audio_input.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>

namespace {

constexpr double kTwoPi = 6.283185307179586;

// A small fixed generator, so that every run streams the same noise.
struct Lcg {
    std::uint32_t state = 12345u;
    float next()  // uniform in [-1, 1)
    {
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(state >> 8) / 8388608.0f - 1.0f;
    }
};

double midiToHz(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

// Adds a note of harmonics with an attack-decay envelope; pan 0 is left, 1 right.
void addNote(StereoAudio& a, double start, double length, int note, int harmonics,
             double level, double pan, double vibratoDepth)
{
    const std::size_t first = static_cast<std::size_t>(start * a.rate);
    const std::size_t count = static_cast<std::size_t>(length * a.rate);
    const double f0 = midiToHz(note);
    const double gains[2] = {level * std::cos(pan * kTwoPi / 4), level * std::sin(pan * kTwoPi / 4)};
    double phase = 0.0;
    for (std::size_t i = 0; i < count && first + i < a.frames(); ++i) {
        const double t = static_cast<double>(i) / a.rate;
        const double attack = std::min(1.0, t / 0.01);
        const double release = std::min(1.0, (length - t) / 0.05);
        const double env = attack * std::max(0.0, release) * std::exp(-1.5 * t);
        phase += kTwoPi * f0 * (1.0 + vibratoDepth * std::sin(kTwoPi * 5.5 * t)) / a.rate;
        double v = 0.0;
        for (int h = 1; h <= harmonics; ++h)
            v += std::sin(h * phase) / (h * h * 0.5 + 0.5);
        for (int c = 0; c < 2; ++c)
            a.channels[c][first + i] += static_cast<float>(gains[c] * env * v);
    }
}

void addKick(StereoAudio& a, double start)
{
    const std::size_t first = static_cast<std::size_t>(start * a.rate);
    double phase = 0.0;
    for (std::size_t i = 0; i < static_cast<std::size_t>(0.25 * a.rate) && first + i < a.frames(); ++i) {
        const double t = static_cast<double>(i) / a.rate;
        phase += kTwoPi * (45.0 + 120.0 * std::exp(-t * 30.0)) / a.rate;
        const float v = static_cast<float>(0.5 * std::exp(-t * 12.0) * std::sin(phase));
        a.channels[0][first + i] += v;
        a.channels[1][first + i] += v;
    }
}

void addNoiseBurst(StereoAudio& a, Lcg& noise, double start, double length, double level, double pan)
{
    const std::size_t first = static_cast<std::size_t>(start * a.rate);
    float previous = 0.0f;
    for (std::size_t i = 0; i < static_cast<std::size_t>(length * a.rate) && first + i < a.frames(); ++i) {
        const double t = static_cast<double>(i) / a.rate;
        const float white = noise.next();
        const float bright = white - previous;  // a first difference tilts the noise upwards
        previous = white;
        const double env = level * std::exp(-t / (0.2 * length));
        a.channels[0][first + i] += static_cast<float>(env * (1.0 - pan) * bright);
        a.channels[1][first + i] += static_cast<float>(env * pan * bright);
    }
}

std::uint32_t readLe(const unsigned char* p, int bytes)
{
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

}  // namespace

StereoAudio synthesiseMusic(double seconds, int rate)
{
    StereoAudio a;
    a.rate = rate;
    const std::size_t frames = static_cast<std::size_t>(seconds * rate);
    for (auto& c : a.channels)
        c.assign(frames, 0.0f);

    const double beat = 0.5;  // 120 beats per minute
    const int chords[4][3] = {{57, 60, 64}, {53, 57, 60}, {48, 52, 55}, {55, 59, 62}};
    const int melody[8] = {76, 74, 72, 71, 72, 74, 76, 79};
    Lcg noise;
    for (int bar = 0; bar * 4 * beat < seconds; ++bar) {
        const double t0 = bar * 4 * beat;
        const int* chord = chords[bar % 4];
        for (int n = 0; n < 3; ++n)
            addNote(a, t0, 4 * beat, chord[n], 8, 0.08, 0.3 + 0.2 * n, 0.0);
        addNote(a, t0, 2 * beat, chord[0] - 24, 5, 0.25, 0.5, 0.0);
        addNote(a, t0 + 2 * beat, 2 * beat, chord[0] - 17, 5, 0.25, 0.5, 0.0);
        for (int b = 0; b < 4; ++b) {
            addNote(a, t0 + b * beat, beat, melody[(bar * 4 + b) % 8], 6, 0.12, 0.7, 0.006);
            if (b % 2 == 0)
                addKick(a, t0 + b * beat);
            else
                addNoiseBurst(a, noise, t0 + b * beat, 0.15, 0.25, 0.5);
            addNoiseBurst(a, noise, t0 + (b + 0.5) * beat, 0.05, 0.12, 0.8);
        }
    }

    float peak = 0.0f;
    for (const auto& c : a.channels)
        for (float v : c)
            peak = std::max(peak, std::fabs(v));
    if (peak > 0.0f)
        for (auto& c : a.channels)
            for (float& v : c)
                v *= 0.5f / peak;
    return a;
}

bool readWav(const std::string& path, StereoAudio& audio, std::string& error)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = "cannot open " + path;
        return false;
    }
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(file)),
                                           std::istreambuf_iterator<char>());
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
        std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
        error = path + " is not a RIFF WAVE file";
        return false;
    }

    int format = 0, channels = 0, bits = 0;
    std::uint32_t rate = 0;
    const unsigned char* data = nullptr;
    std::size_t dataSize = 0;
    for (std::size_t pos = 12; pos + 8 <= bytes.size();) {
        const std::uint32_t size = readLe(&bytes[pos + 4], 4);
        const unsigned char* body = &bytes[pos + 8];
        const std::size_t available = std::min<std::size_t>(size, bytes.size() - pos - 8);
        if (std::memcmp(&bytes[pos], "fmt ", 4) == 0 && available >= 16) {
            format = static_cast<int>(readLe(body, 2));
            channels = static_cast<int>(readLe(body + 2, 2));
            rate = readLe(body + 4, 4);
            bits = static_cast<int>(readLe(body + 14, 2));
            if (format == 0xFFFE && available >= 26)
                format = static_cast<int>(readLe(body + 24, 2));  // the extensible sub-format
        } else if (std::memcmp(&bytes[pos], "data", 4) == 0) {
            data = body;
            dataSize = available;
        }
        pos += 8 + size + (size & 1u);
    }

    const bool pcm = format == 1 && (bits == 16 || bits == 24 || bits == 32);
    const bool ieee = format == 3 && bits == 32;
    if (data == nullptr || channels < 1 || rate == 0 || !(pcm || ieee)) {
        error = path + ": only 16/24/32-bit integer or 32-bit float PCM WAV is read";
        return false;
    }

    const int width = bits / 8;
    const std::size_t frames = dataSize / (static_cast<std::size_t>(width) * channels);
    audio.rate = static_cast<int>(rate);
    for (auto& c : audio.channels)
        c.assign(frames, 0.0f);
    for (std::size_t i = 0; i < frames; ++i) {
        for (int c = 0; c < std::min(channels, 2); ++c) {
            const unsigned char* s = data + (i * channels + c) * width;
            float v;
            if (ieee) {
                std::uint32_t raw = readLe(s, 4);
                std::memcpy(&v, &raw, sizeof v);
            } else {
                const std::uint32_t raw = readLe(s, width) << (32 - bits);
                v = static_cast<float>(static_cast<std::int32_t>(raw) / 2147483648.0);
            }
            audio.channels[c][i] = v;
        }
    }
    if (channels == 1)
        audio.channels[1] = audio.channels[0];
    return true;
}

void keepExcerpt(StereoAudio& audio, double seconds)
{
    const std::size_t keep = static_cast<std::size_t>(seconds * audio.rate);
    for (auto& c : audio.channels)
        if (c.size() > keep)
            c.resize(keep);
}
