/*
 * Builds stereo test signals in memory and loads WAV files into the same two float buffers. The
 * synthesisers zero the buffers, then let small generators add sounds into them at a start time in
 * seconds, so sounds overlap freely and whatever runs past the end is cut. Order matters at the
 * close of a mix: noise or reverb goes in after the notes, and the level is set last, because each
 * of those steps changes the peak. The song starts from the finished music signal and layers more
 * parts on it. The noise seeds are fixed, so the same arguments give the same signal again.
 */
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
        // Unsigned arithmetic wraps at 32 bits, which serves as the generator's modulus.
        state = state * 1664525u + 1013904223u;
        // The low bits of such a generator repeat soonest, so they are dropped. The 24 bits kept
        // fit a float exactly: 0 gives -1, 8388608 gives 0, and the largest value stays just below
        // 1.
        return static_cast<float>(state >> 8) / 8388608.0f - 1.0f;
    }
};

// Equal temperament around note 69 at 440 Hz; twelve steps down, note 57 gives 220 Hz.
double midiToHz(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

// Adds a note of harmonics with an attack-decay envelope; pan 0 is left, 1 right.
void addNote(StereoAudio& a, double start, double length, int note, int harmonics,
             double level, double pan, double vibratoDepth)
{
    const std::size_t first = static_cast<std::size_t>(start * a.rate);
    const std::size_t count = static_cast<std::size_t>(length * a.rate);
    const double f0 = midiToHz(note);
    // A quarter circle keeps the summed power of the two channels constant over the pan: 0.5 gives
    // about 0.707 on each side, not 0.5.
    const double gains[2] = {level * std::cos(pan * kTwoPi / 4), level * std::sin(pan * kTwoPi / 4)};
    double phase = 0.0;
    for (std::size_t i = 0; i < count && first + i < a.frames(); ++i) {
        const double t = static_cast<double>(i) / a.rate;
        const double attack = std::min(1.0, t / 0.01);
        // Fades the last 50 ms to zero, so that the note does not end in a click while the
        // exponential decay is still audible.
        const double release = std::min(1.0, (length - t) / 0.05);
        const double env = attack * std::max(0.0, release) * std::exp(-1.5 * t);
        // The phase is accumulated rather than computed from t, so the vibrato bends the pitch
        // without jumps in the waveform. A depth of 0.006 swings the frequency by 0.6% either way.
        phase += kTwoPi * f0 * (1.0 + vibratoDepth * std::sin(kTwoPi * 5.5 * t)) / a.rate;
        double v = 0.0;
        // Harmonics share one phase and so stay locked together through the vibrato. Their weights
        // fall quickly: 1, 0.4, 0.2 for the first three.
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
        // The pitch drops from 165 Hz towards 45 Hz and is near 51 Hz after 0.1 s.
        phase += kTwoPi * (45.0 + 120.0 * std::exp(-t * 30.0)) / a.rate;
        const float v = static_cast<float>(0.5 * std::exp(-t * 12.0) * std::sin(phase));
        a.channels[0][first + i] += v;
        a.channels[1][first + i] += v;
    }
}

// The generator is passed by reference and moves on with each burst, so successive hits differ; a
// copy would repeat the same noise.
void addNoiseBurst(StereoAudio& a, Lcg& noise, double start, double length, double level, double pan)
{
    const std::size_t first = static_cast<std::size_t>(start * a.rate);
    float previous = 0.0f;
    for (std::size_t i = 0; i < static_cast<std::size_t>(length * a.rate) && first + i < a.frames(); ++i) {
        const double t = static_cast<double>(i) / a.rate;
        const float white = noise.next();
        const float bright = white - previous;  // a first difference tilts the noise upwards
        previous = white;
        // The decay is scaled to the length and is down to exp(-5), under 1%, at the end, so no
        // separate release is needed.
        const double env = level * std::exp(-t / (0.2 * length));
        a.channels[0][first + i] += static_cast<float>(env * (1.0 - pan) * bright);
        a.channels[1][first + i] += static_cast<float>(env * pan * bright);
    }
}

// A note of harmonics with vibrato at its own gain in each channel, the right channel
// `delay` samples late (the left one for a negative delay): the same gains and no delay
// give a source exactly in the centre.
void addPannedNote(StereoAudio& a, double start, double length, double hz, int harmonics,
                   const double gains[2], int delay, double vibratoDepth)
{
    const std::size_t first = static_cast<std::size_t>(start * a.rate);
    const std::size_t count = static_cast<std::size_t>(length * a.rate);
    double phase = 0.0;
    // The frame limit is not tested here, because the two channels may write at different
    // positions; each write is checked on its own below.
    for (std::size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / a.rate;
        const double attack = std::min(1.0, t / 0.03);
        const double release = std::min(1.0, (length - t) / 0.08);
        const double env = attack * std::max(0.0, release) * (0.6 + 0.4 * std::exp(-3.0 * t));
        phase += kTwoPi * hz * (1.0 + vibratoDepth * std::sin(kTwoPi * 5.0 * t)) / a.rate;
        double v = 0.0;
        for (int h = 1; h <= harmonics; ++h)
            v += std::sin(h * phase) / h;
        for (int c = 0; c < 2; ++c) {
            // Only one channel is held back. With a delay of -18 the left is 18 samples late and
            // the right is on time; with 18 it is the reverse.
            const int late = c == 1 ? std::max(delay, 0) : std::max(-delay, 0);
            const std::size_t at = first + i + static_cast<std::size_t>(late);
            if (at < a.frames())
                a.channels[c][at] += static_cast<float>(gains[c] * env * v);
        }
    }
}

// Noise of its own in each channel, smoothed by a one-pole low-pass: a part of the scene
// with no correlation between the channels, like rain or a crowd.
void addDecorrelatedNoise(StereoAudio& a, double level)
{
    Lcg noise[2];
    // With the default seed in both, the channels would carry identical noise, which is a centred
    // source.
    noise[1].state = 98765u;
    for (int c = 0; c < 2; ++c) {
        double smooth = 0.0;
        for (float& v : a.channels[c]) {
            smooth += 0.2 * (noise[c].next() - smooth);
            v += static_cast<float>(level * smooth);
        }
    }
}

// A small Schroeder reverberator per channel, with different delays in each, fed by the
// mix's mid: tails that decorrelate the channels, as a stereo room does.
void addStereoReverb(StereoAudio& a, double wet)
{
    // Delays are in samples and do not follow the rate: 1557 is about 35 ms at 44.1 kHz and
    // shorter at higher rates.
    static const int combs[2][4] = {{1557, 1617, 1491, 1422}, {1277, 1356, 1188, 1116}};
    static const int allpasses[2][2] = {{225, 556}, {341, 441}};
    const std::size_t n = a.frames();
    // The mid is copied before either channel is changed; otherwise the left channel's tail would
    // feed the right one's reverb.
    std::vector<float> mid(n);
    for (std::size_t i = 0; i < n; ++i)
        mid[i] = 0.5f * (a.channels[0][i] + a.channels[1][i]);
    for (int c = 0; c < 2; ++c) {
        std::vector<float> out(n, 0.0f);
        // The four combs run in parallel, each reading the mid and adding a quarter of its output.
        for (int d : combs[c]) {
            std::vector<float> line(static_cast<std::size_t>(d), 0.0f);
            for (std::size_t i = 0; i < n; ++i) {
                // A ring of d samples: the slot about to be overwritten holds what was stored d
                // samples ago, so it must be read first.
                float& slot = line[i % static_cast<std::size_t>(d)];
                const float y = slot;
                // The feedback has to stay below 1 for the tail to die away.
                slot = mid[i] + 0.84f * y;
                out[i] += 0.25f * y;
            }
        }
        // The all-passes run in series, each rewriting the output in place. An impulse of 1 comes
        // out as -0.5 at once and 0.75 after d samples.
        for (int d : allpasses[c]) {
            std::vector<float> line(static_cast<std::size_t>(d), 0.0f);
            for (std::size_t i = 0; i < n; ++i) {
                float& slot = line[i % static_cast<std::size_t>(d)];
                const float delayed = slot;
                slot = out[i] + 0.5f * delayed;
                out[i] = delayed - 0.5f * slot;
            }
        }
        for (std::size_t i = 0; i < n; ++i)
            a.channels[c][i] += static_cast<float>(wet) * out[i];
    }
}

// One gain, from the louder channel's peak, serves both, so the stereo balance is kept. Quiet
// signals are raised as well as loud ones lowered; silence is left alone, which avoids a division
// by zero.
void normalise(StereoAudio& a, float peakWanted)
{
    float peak = 0.0f;
    for (const auto& c : a.channels)
        for (float v : c)
            peak = std::max(peak, std::fabs(v));
    if (peak > 0.0f)
        for (auto& c : a.channels)
            for (float& v : c)
                v *= peakWanted / peak;
}

// Assembles a little-endian number of at most four bytes, whatever the host's byte order: 44 AC 00
// 00 in hex gives 44100. The caller must have checked that the bytes are there.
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
    // One generator runs through all the bursts of the piece.
    Lcg noise;
    // A bar lasts 2 s. The last one may start just before the end; the generators cut it off.
    for (int bar = 0; bar * 4 * beat < seconds; ++bar) {
        const double t0 = bar * 4 * beat;
        const int* chord = chords[bar % 4];
        for (int n = 0; n < 3; ++n)
            addNote(a, t0, 4 * beat, chord[n], 8, 0.08, 0.3 + 0.2 * n, 0.0);
        // The bass plays the chord's lowest note two octaves down, then the fifth above that: 57
        // gives 33, then 40.
        addNote(a, t0, 2 * beat, chord[0] - 24, 5, 0.25, 0.5, 0.0);
        addNote(a, t0 + 2 * beat, 2 * beat, chord[0] - 17, 5, 0.25, 0.5, 0.0);
        for (int b = 0; b < 4; ++b) {
            // The eight melody notes span two bars and the chords four, so the harmony and tune
            // repeat after 8 s.
            addNote(a, t0 + b * beat, beat, melody[(bar * 4 + b) % 8], 6, 0.12, 0.7, 0.006);
            if (b % 2 == 0)
                addKick(a, t0 + b * beat);
            else
                addNoiseBurst(a, noise, t0 + b * beat, 0.15, 0.25, 0.5);
            addNoiseBurst(a, noise, t0 + (b + 0.5) * beat, 0.05, 0.12, 0.8);
        }
    }

    normalise(a, 0.5f);
    return a;
}

// On failure only the error text is set; the audio is not touched until the format has been
// accepted.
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
        // A chunk may claim more bytes than the file holds. The reads below go by what is really
        // there, so a cut-off data chunk still yields its remaining samples.
        const std::size_t available = std::min<std::size_t>(size, bytes.size() - pos - 8);
        if (std::memcmp(&bytes[pos], "fmt ", 4) == 0 && available >= 16) {
            format = static_cast<int>(readLe(body, 2));
            channels = static_cast<int>(readLe(body + 2, 2));
            rate = readLe(body + 4, 4);
            bits = static_cast<int>(readLe(body + 14, 2));
            // The real format code is the first two bytes of the sub-format at offset 24. If the
            // chunk is too short for it, the format stays 0xFFFE and is refused below.
            if (format == 0xFFFE && available >= 26)
                format = static_cast<int>(readLe(body + 24, 2));  // the extensible sub-format
        } else if (std::memcmp(&bytes[pos], "data", 4) == 0) {
            data = body;
            dataSize = available;
        }
        pos += 8 + size + (size & 1u);
    }

    // Checked after the walk over the chunks, so their order in the file does not matter.
    const bool pcm = format == 1 && (bits == 16 || bits == 24 || bits == 32);
    const bool ieee = format == 3 && bits == 32;
    if (data == nullptr || channels < 1 || rate == 0 || !(pcm || ieee)) {
        error = path + ": only 16/24/32-bit integer or 32-bit float PCM WAV is read";
        return false;
    }

    const int width = bits / 8;
    // The division drops an incomplete last frame: 10 bytes of 16-bit stereo give 2 frames.
    const std::size_t frames = dataSize / (static_cast<std::size_t>(width) * channels);
    audio.rate = static_cast<int>(rate);
    for (auto& c : audio.channels)
        c.assign(frames, 0.0f);
    for (std::size_t i = 0; i < frames; ++i) {
        // Channels past the second are ignored, though the stride still counts them. Mono fills
        // only the left here and is copied afterwards.
        for (int c = 0; c < std::min(channels, 2); ++c) {
            const unsigned char* s = data + (i * channels + c) * width;
            float v;
            if (ieee) {
                std::uint32_t raw = readLe(s, 4);
                std::memcpy(&v, &raw, sizeof v);
            } else {
                // Shifting the sample to the top puts its sign bit at bit 31, so one cast and one
                // divisor serve all three widths: 16-bit 0x4000 becomes 0x40000000, which is 0.5.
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

StereoAudio synthesiseStereoScene(double seconds, int rate)
{
    StereoAudio a;
    a.rate = rate;
    for (auto& c : a.channels)
        c.assign(static_cast<std::size_t>(seconds * rate), 0.0f);

    const double left[2] = {0.3, 0.0}, right[2] = {0.0, 0.3}, centre[2] = {0.3, 0.3};
    const int leftNotes[4] = {64, 67, 71, 69}, rightNotes[4] = {48, 55, 52, 50};
    const int centreNotes[6] = {60, 62, 64, 65, 67, 64};
    // Steps of half a second: the left part plays on each, the right on every second, the centre
    // voice on every third and the kick on every fourth, so all four start together once in 6 s.
    // Dividing k by the same number moves each part on by one note per note played.
    for (int k = 0; k * 0.5 < seconds; ++k) {
        addPannedNote(a, k * 0.5, 0.45, midiToHz(leftNotes[k % 4]), 6, left, 0, 0.0);
        if (k % 2 == 0)
            addPannedNote(a, k * 0.5, 0.95, midiToHz(rightNotes[(k / 2) % 4]), 8, right, 0, 0.0);
        if (k % 3 == 0)
            addPannedNote(a, k * 0.5, 1.4, midiToHz(centreNotes[(k / 3) % 6]), 10, centre, 0, 0.006);
        if (k % 4 == 0)
            addKick(a, k * 0.5);
    }
    addDecorrelatedNoise(a, 0.05);
    normalise(a, 0.5f);
    return a;
}

StereoAudio synthesiseIndependentNoises(double seconds, int rate)
{
    StereoAudio a;
    a.rate = rate;
    for (auto& c : a.channels)
        c.assign(static_cast<std::size_t>(seconds * rate), 0.0f);
    // The level has no lasting effect, since the peak is set straight after.
    addDecorrelatedNoise(a, 1.0);
    normalise(a, 0.5f);
    return a;
}

// The voice is mixed in sample by sample without resampling, so it has to be at the given rate
// already. It loops if shorter than the song, and an empty one is skipped.
StereoAudio synthesiseSong(double seconds, int rate, const std::vector<float>& voice)
{
    // This arrives with a peak of 0.5; the scaling below takes it to 0.3 to leave room for the
    // other parts.
    StereoAudio a = synthesiseMusic(seconds, rate);
    for (auto& c : a.channels)
        for (float& v : c)
            v *= 0.6f;

    // The voice in the centre, again whenever it ends, from the second beat on.
    if (!voice.empty())
        for (std::size_t i = static_cast<std::size_t>(0.5 * rate), k = 0; i < a.frames(); ++i, ++k)
            for (auto& c : a.channels)
                c[i] += 0.5f * voice[k % voice.size()];

    // Two takes of a guitar part, hard left and hard right, a little apart in time and tune.
    const int riff[8] = {52, 59, 64, 59, 55, 62, 67, 62};
    const double leftTake[2] = {0.12, 0.0}, rightTake[2] = {0.0, 0.12};
    for (int k = 0; k * 0.25 < seconds; ++k) {
        const double hz = midiToHz(riff[k % 8]);
        addPannedNote(a, k * 0.25, 0.22, hz, 9, leftTake, 0, 0.0);
        // 11 ms late and 0.3% sharp, about 5 cents: enough to keep the takes from being copies of
        // each other, which would merge into a centred source.
        addPannedNote(a, k * 0.25 + 0.011, 0.22, hz * 1.003, 9, rightTake, 0, 0.0);
    }
    // A shaker placed right of centre by time alone: the right channel 0.4 ms early.
    const double shaker[2] = {0.05, 0.05};
    // Eight short hits a second with equal gains, so only the delay places them. It is 18 samples,
    // so the 0.4 ms holds at 44.1 kHz.
    for (int k = 0; k * 0.125 < seconds; ++k)
        addPannedNote(a, k * 0.125, 0.05, 6000.0 + 100.0 * (k % 3), 3, shaker, -18, 0.0);
    // Comes after all the parts because it is fed by the mix as it stands; anything added later
    // would stay dry.
    addStereoReverb(a, 0.3);
    normalise(a, 0.5f);
    return a;
}
