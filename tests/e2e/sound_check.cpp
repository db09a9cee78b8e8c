// Makes the sounds the end-to-end tests play, and checks what was captured.
//
//   e2e_sound tone <out.wav> <seconds> <frequency>
//       a stereo 44100 Hz 16-bit sine of amplitude 0.5
//   e2e_sound staircase <out.wav> <seconds per step> <frequency> ...
//       a tone whose frequency steps through the list, its phase continuous
//   e2e_sound noise <out.wav> <seconds> <seed>
//       stereo 44100 Hz 16-bit noise, a different sequence on each channel
//   e2e_sound match <capture.wav> <file.wav>
//       the capture holds the whole file, sample for sample, after some delay
//   e2e_sound chord <out.wav> <seconds> <channels>
//       a 44100 Hz 16-bit chord of plucked notes with a little noise, the same
//       in each of 1 or 2 channels
//   e2e_sound stereo <out.wav> <seconds>
//       a 44100 Hz 16-bit stereo mix: notes hard left and hard right, a voice
//       in the centre, a part placed by time difference and noise of its own
//       in each channel
//   e2e_sound channels <capture.wav> <runs> <seconds> <file.wav>...
//       the capture's channels are equal sample for sample in at least that
//       many seconds of sound and differ in exactly that many runs, each with
//       an L/R correlation within 0.1 of its file's: the files in turn, the
//       first run the first file's
//   e2e_sound bytes <out> <count> <seed>
//       pseudo-random bytes that never hold the byte 0xff, so that no run of
//       them can pass for the frame sync of an MP3 stream
//   e2e_sound hears <capture.wav> <frequency>|sound|silence
//       the last quarter second of the capture is that tone, any sound, or
//       silence
//   e2e_sound steady <capture.wav> <seconds>
//       the capture's sound (apart from silence before and after it), less
//       that many seconds at either end, keeps the level of every 10 ms of
//       each channel within 1 dB of that channel's median, the two channels'
//       levels within 0.5 dB of each other
//   e2e_sound tones <capture.wav> <frequency>[@<seconds>] ...
//       the capture is, apart from silence, exactly this sequence of tones,
//       each of the given frequency (within 2%) and, where given, duration
//       (within 0.2 s)
//
// Every command prints what it measured; a failed check exits with status 1.

#include "wav_file.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
constexpr int rate = 44100;
constexpr double pi = 3.14159265358979323846;

int fail (const std::string& message)
{
    std::fprintf (stderr, "e2e_sound: %s\n", message.c_str());
    return 1;
}

bool load (const std::string& path, razuzidtest::Sound& sound)
{
    std::string error;
    if (razuzidtest::readWav (path, sound, error))
        return true;
    std::fprintf (stderr, "e2e_sound: %s\n", error.c_str());
    return false;
}

int makeTone (const std::string& path, double seconds, double frequency)
{
    razuzidtest::Sound sound;
    const auto frames = (std::size_t) std::lround (seconds * rate);
    sound.samples.resize (frames * 2);
    for (std::size_t i = 0; i < frames; ++i)
        sound.samples[2 * i] = sound.samples[2 * i + 1] = (float) (0.5 * std::sin (2 * pi * frequency * (double) i / rate));
    return razuzidtest::writeWav (path, sound, razuzidtest::SampleFormat::int16) ? 0 : fail ("cannot write " + path);
}

int makeStaircase (const std::string& path, double stepSeconds, const std::vector<std::string>& frequencies)
{
    razuzidtest::Sound sound;
    const auto stepFrames = (std::size_t) std::lround (stepSeconds * rate);
    sound.samples.resize (stepFrames * frequencies.size() * 2);
    double phase = 0.0;
    for (std::size_t i = 0; i < stepFrames * frequencies.size(); ++i)
    {
        phase += 2 * pi * std::atof (frequencies[i / stepFrames].c_str()) / rate;
        sound.samples[2 * i] = sound.samples[2 * i + 1] = (float) (0.5 * std::sin (phase));
    }
    return razuzidtest::writeWav (path, sound, razuzidtest::SampleFormat::int16) ? 0 : fail ("cannot write " + path);
}

int makeNoise (const std::string& path, double seconds, unsigned seed)
{
    razuzidtest::Sound sound;
    sound.samples.resize ((std::size_t) std::lround (seconds * rate) * 2);
    std::uint32_t state = seed * 2654435761u + 1;
    for (float& s : sound.samples)
    {
        state = state * 1664525u + 1013904223u;
        s = (float) (0.25 * ((double) (state >> 8) / (double) (1u << 24) * 2 - 1));
    }
    return razuzidtest::writeWav (path, sound, razuzidtest::SampleFormat::int16) ? 0 : fail ("cannot write " + path);
}

// Adds a plucked note of a few harmonics at gains (left, right), the right
// channel `delay` frames late.
void addNote (razuzidtest::Sound& sound, double start, double length, double frequency, float left, float right, int delay)
{
    const auto first = (std::size_t) std::lround (start * rate);
    for (std::size_t i = 0; i < (std::size_t) std::lround (length * rate); ++i)
    {
        const double t = (double) i / rate;
        double v = 0;
        for (int h = 1; h <= 5; ++h)
            v += std::sin (2 * pi * h * frequency * t) / h;
        v *= std::exp (-3 * t) * std::min (1.0, t / 0.005);
        if (first + i < sound.frames())
            sound.samples[(first + i) * (std::size_t) sound.channels] += (float) (left * v);
        if (first + i + (std::size_t) delay < sound.frames())
            sound.samples[(first + i + (std::size_t) delay) * (std::size_t) sound.channels + (std::size_t) sound.channels - 1]
                += (float) (right * v);
    }
}

// Quiet noise, the same in every channel or (`own`) a sequence for each.
void addNoise (razuzidtest::Sound& sound, float level, bool own)
{
    std::uint32_t state[2] = { 12345u, 67890u };
    for (std::size_t i = 0; i < sound.frames(); ++i)
        for (int c = 0; c < sound.channels; ++c)
        {
            std::uint32_t& x = state[own ? c : 0];
            if (c == 0 || own)
                x = x * 1664525u + 1013904223u;
            sound.samples[i * (std::size_t) sound.channels + (std::size_t) c] += level * ((float) (x >> 8) / (float) (1u << 23) - 1.0f);
        }
}

int makeChord (const std::string& path, double seconds, int channels)
{
    razuzidtest::Sound sound;
    sound.channels = channels;
    sound.samples.assign ((std::size_t) std::lround (seconds * rate) * (std::size_t) channels, 0.0f);
    const double notes[] = { 220.0, 277.2, 329.6, 440.0 };
    for (int k = 0; k * 0.25 < seconds; ++k)
        addNote (sound, k * 0.25, 1.0, notes[k % 4], 0.2f, channels == 2 ? 0.2f : 0.0f, 0);
    addNoise (sound, 0.02f, false);
    return razuzidtest::writeWav (path, sound, razuzidtest::SampleFormat::int16) ? 0 : fail ("cannot write " + path);
}

int makeStereo (const std::string& path, double seconds)
{
    razuzidtest::Sound sound;
    sound.samples.assign ((std::size_t) std::lround (seconds * rate) * 2, 0.0f);
    for (int k = 0; k * 0.5 < seconds; ++k)
    {
        addNote (sound, k * 0.5, 0.5, 330.0 * (1 + k % 3) / 2, 0.25f, 0.0f, 0);     // hard left
        addNote (sound, k * 0.5 + 0.25, 0.5, 196.0 + 20 * (k % 4), 0.0f, 0.25f, 0); // hard right
        addNote (sound, k * 0.5, 0.9, 261.6, 0.2f, 0.2f, 0);                        // the centre
        addNote (sound, k * 0.5 + 0.125, 0.3, 880.0, 0.1f, 0.1f, 13);               // by time alone
    }
    addNoise (sound, 0.03f, true);
    return razuzidtest::writeWav (path, sound, razuzidtest::SampleFormat::int16) ? 0 : fail ("cannot write " + path);
}

// The L/R correlation of frames [from, to) of a stereo sound.
double channelCorrelation (const razuzidtest::Sound& sound, std::size_t from, std::size_t to)
{
    double ll = 0, rr = 0, lr = 0;
    for (std::size_t i = from; i < to; ++i)
    {
        const double l = sound.at (i, 0), r = sound.at (i, 1);
        ll += l * l;
        rr += r * r;
        lr += l * r;
    }
    return ll > 0 && rr > 0 ? lr / std::sqrt (ll * rr) : 1.0;
}

int channels (const std::string& capturePath, int runs, double equalSeconds, const std::vector<std::string>& filePaths)
{
    razuzidtest::Sound capture;
    if (! load (capturePath, capture) || capture.channels != 2)
        return fail ("the capture must be stereo");
    std::vector<double> original;
    for (const auto& path : filePaths)
    {
        razuzidtest::Sound file;
        if (! load (path, file) || file.channels != 2)
            return fail (path + " must be stereo");
        original.push_back (channelCorrelation (file, 0, file.frames()));
        std::printf ("%s: L/R correlation %.3f\n", path.c_str(), original.back());
    }

    // Blocks of 1024 frames: audible above -40 dB, unequal when a sample of
    // one channel differs from the other's. Unequal runs end at a quarter
    // second of equal blocks.
    const std::size_t block = 1024, gap = (std::size_t) (0.25 * rate) / block;
    std::vector<std::pair<std::size_t, std::size_t>> unequal;
    std::size_t equalAudible = 0, equalSince = gap;
    for (std::size_t b = 0; (b + 1) * block <= capture.frames(); ++b)
    {
        double energy = 0;
        bool differs = false;
        for (std::size_t i = b * block; i < (b + 1) * block; ++i)
        {
            energy += (double) capture.at (i, 0) * capture.at (i, 0) + (double) capture.at (i, 1) * capture.at (i, 1);
            differs = differs || capture.at (i, 0) != capture.at (i, 1);
        }
        if (! differs)
        {
            equalAudible += std::sqrt (energy / (2 * block)) > 0.01 ? 1 : 0;
            ++equalSince;
            continue;
        }
        if (equalSince >= gap)
            unequal.push_back ({ b * block, b * block });
        unequal.back().second = (b + 1) * block;
        equalSince = 0;
    }

    std::printf ("%.3f s of sound with equal channels\n", (double) (equalAudible * block) / rate);
    bool correlated = true;
    for (std::size_t k = 0; k < unequal.size(); ++k)
    {
        const double c = channelCorrelation (capture, unequal[k].first, unequal[k].second);
        const double expected = original[k % original.size()];
        std::printf ("unequal channels from %.3f s to %.3f s, L/R correlation %.3f against %.3f\n",
                     (double) unequal[k].first / rate, (double) unequal[k].second / rate, c, expected);
        correlated = correlated && std::fabs (c - expected) <= 0.1;
    }
    if ((double) (equalAudible * block) / rate < equalSeconds)
        return fail ("less than " + std::to_string (equalSeconds) + " s of sound with equal channels");
    if ((int) unequal.size() != runs)
        return fail ("the channels differ in " + std::to_string (unequal.size()) + " runs, not " + std::to_string (runs));
    if (! correlated)
        return fail ("a run's L/R correlation is not its file's");
    return 0;
}

int makeBytes (const std::string& path, long count, unsigned seed)
{
    std::FILE* f = std::fopen (path.c_str(), "wb");
    if (f == nullptr || count < 0)
        return fail ("cannot write " + path);
    std::uint32_t state = seed * 2654435761u + 1;
    for (long i = 0; i < count; ++i)
    {
        state = state * 1664525u + 1013904223u;
        std::fputc ((int) ((state >> 24) % 255), f);
    }
    return std::fclose (f) == 0 ? 0 : fail ("cannot write " + path);
}

// Correlation of the file's opening with the capture at a given delay.
double correlation (const razuzidtest::Sound& capture, const razuzidtest::Sound& file, std::size_t delay, std::size_t length)
{
    double sum = 0;
    for (std::size_t i = 0; i < length; ++i)
        for (int c = 0; c < 2; ++c)
            sum += (double) capture.at (delay + i, c) * file.at (i, c);
    return sum;
}

int match (const std::string& capturePath, const std::string& filePath)
{
    razuzidtest::Sound capture, file;
    if (! load (capturePath, capture) || ! load (filePath, file))
        return 1;
    if (capture.channels != 2 || file.channels != 2 || capture.sampleRate != file.sampleRate)
        return fail ("capture and file must both be stereo at one sample rate");

    // The capture is silent until the file starts; search around the first
    // clearly audible sample for the delay that lines the two up best.
    std::size_t onset = 0;
    while (onset < capture.frames() && std::fabs (capture.at (onset, 0)) < 0.01f && std::fabs (capture.at (onset, 1)) < 0.01f)
        ++onset;
    if (onset == capture.frames())
        return fail ("the capture is silent");

    const std::size_t probe = std::min<std::size_t> (4096, file.frames());
    const std::size_t first = onset > 8192 ? onset - 8192 : 0;
    std::size_t best = first;
    double bestValue = -1e300;
    for (std::size_t delay = first; delay <= onset + 8192 && delay + probe <= capture.frames(); ++delay)
    {
        const double value = correlation (capture, file, delay, probe);
        if (value > bestValue)
        {
            bestValue = value;
            best = delay;
        }
    }

    const std::size_t covered = std::min (file.frames(), capture.frames() - best);
    double maxError = 0;
    for (std::size_t i = 0; i < covered; ++i)
        for (int c = 0; c < 2; ++c)
            maxError = std::max (maxError, (double) std::fabs (capture.at (best + i, c) - file.at (i, c)));

    std::printf ("delay %zu samples, %zu of %zu file samples captured, largest difference %.3g\n",
                 best, covered, file.frames(), maxError);
    if (covered < file.frames())
        return fail ("the capture ends before the file does");
    if (maxError > 1e-3)
        return fail ("the captured sound differs from the file");
    return 0;
}

struct Segment
{
    std::size_t start = 0, end = 0; // frames
    double frequency = 0;
};

// Frequency from the positive-going zero crossings of channel 0 between two
// frames, interpolated to a fraction of a sample.
double zeroCrossingFrequency (const razuzidtest::Sound& sound, std::size_t start, std::size_t end)
{
    double firstCrossing = -1, lastCrossing = -1;
    int crossings = 0;
    for (std::size_t i = start + 1; i < end; ++i)
    {
        const float a = sound.at (i - 1, 0), b = sound.at (i, 0);
        if (a < 0 && b >= 0)
        {
            const double t = (double) (i - 1) + (double) (a / (a - b));
            if (crossings++ == 0)
                firstCrossing = t;
            lastCrossing = t;
        }
    }
    if (crossings < 2)
        return 0;
    return (crossings - 1) * (double) sound.sampleRate / (lastCrossing - firstCrossing);
}

bool sameTone (double a, double b) { return a > 0 && b > 0 && std::fabs (a - b) <= 0.02 * std::max (a, b); }

// Splits the capture into stretches of one steady tone, leaving out silence
// and the short mixtures where one sound gives way to another.
std::vector<Segment> findTones (const razuzidtest::Sound& sound)
{
    const std::size_t frame = 2048, hop = 512;
    std::vector<Segment> segments;
    std::size_t lastFrame = 0; // start of the last frame that joined a segment
    for (std::size_t start = 0; start + frame <= sound.frames(); start += hop)
    {
        double energy = 0;
        for (std::size_t i = start; i < start + frame; ++i)
            energy += (double) sound.at (i, 0) * sound.at (i, 0);
        const bool audible = std::sqrt (energy / frame) > 0.1;
        const double frequency = audible ? zeroCrossingFrequency (sound, start, start + frame) : 0;
        if (frequency <= 0)
            continue;

        if (! segments.empty() && lastFrame + hop == start && sameTone (segments.back().frequency, frequency))
            segments.back().end = start + frame;
        else
            segments.push_back ({ start, start + frame, frequency });
        lastFrame = start;
    }

    // Drop the fragments, then join what a fragment interrupted.
    const auto minimum = (std::size_t) (0.1 * sound.sampleRate);
    segments.erase (std::remove_if (segments.begin(), segments.end(), [&] (const Segment& s) { return s.end - s.start < minimum; }),
                    segments.end());
    std::vector<Segment> joined;
    for (const Segment& s : segments)
    {
        if (! joined.empty() && s.start <= joined.back().end + minimum && sameTone (joined.back().frequency, s.frequency))
            joined.back().end = s.end;
        else
            joined.push_back (s);
    }
    for (Segment& s : joined)
        s.frequency = zeroCrossingFrequency (sound, s.start, s.end);
    return joined;
}

int hears (const std::string& capturePath, const std::string& expected)
{
    razuzidtest::Sound capture;
    std::string error;
    if (! razuzidtest::readWav (capturePath, capture, error, (std::size_t) (0.25 * rate)))
        return 1;
    const auto length = (std::size_t) (0.25 * capture.sampleRate);
    if (capture.frames() < length)
        return 1;

    const std::size_t start = capture.frames() - length;
    double energy = 0;
    for (std::size_t i = start; i < capture.frames(); ++i)
        energy += (double) capture.at (i, 0) * capture.at (i, 0);
    const double level = std::sqrt (energy / (double) length);
    if (expected == "silence")
        return level < 0.01 ? 0 : 1;
    if (expected == "sound")
        return level > 0.05 ? 0 : 1;
    return level > 0.1 && sameTone (zeroCrossingFrequency (capture, start, capture.frames()), std::atof (expected.c_str())) ? 0 : 1;
}

double levelDb (const razuzidtest::Sound& sound, std::size_t start, std::size_t length, int channel)
{
    double energy = 0;
    for (std::size_t i = start; i < start + length; ++i)
        energy += (double) sound.at (i, channel) * sound.at (i, channel);
    return 10 * std::log10 (std::max (energy / (double) length, 1e-20));
}

int steady (const std::string& capturePath, double trimSeconds)
{
    razuzidtest::Sound capture;
    if (! load (capturePath, capture))
        return 1;

    // The sound: from the first 10 ms above -30 dBFS to the last.
    const std::size_t window = (std::size_t) capture.sampleRate / 100;
    std::vector<std::size_t> loud;
    for (std::size_t start = 0; start + window <= capture.frames(); start += window)
        if (levelDb (capture, start, window, 0) > -30)
            loud.push_back (start);
    const auto trim = (std::size_t) (trimSeconds * capture.sampleRate);
    if (loud.empty() || loud.back() < loud.front() + 2 * trim + window)
        return fail ("no sound of more than twice " + std::to_string (trimSeconds) + " s");

    std::vector<double> levels[2];
    for (std::size_t start = loud.front() + trim; start + trim <= loud.back(); start += window)
        for (int ch = 0; ch < 2; ++ch)
            levels[ch].push_back (levelDb (capture, start, window, ch));

    double worst = 0, apart = 0;
    std::size_t worstAt = 0;
    for (int ch = 0; ch < 2; ++ch)
    {
        std::vector<double> sorted = levels[ch];
        std::nth_element (sorted.begin(), sorted.begin() + (long) sorted.size() / 2, sorted.end());
        const double median = sorted[sorted.size() / 2];
        for (std::size_t k = 0; k < levels[ch].size(); ++k)
            if (std::fabs (levels[ch][k] - median) > worst)
                worst = std::fabs (levels[ch][k] - median), worstAt = k;
    }
    for (std::size_t k = 0; k < levels[0].size(); ++k)
        apart = std::max (apart, std::fabs (levels[0][k] - levels[1][k]));

    const double worstSeconds = (double) (loud.front() + trim + worstAt * window) / capture.sampleRate;
    std::printf ("%.3f s of sound from %.3f s: 10-ms levels within %.2f dB of the median (worst at %.3f s), "
                 "channels within %.2f dB\n",
                 (double) levels[0].size() * (double) window / capture.sampleRate,
                 (double) (loud.front() + trim) / capture.sampleRate, worst, worstSeconds, apart);
    if (worst > 1.0)
        return fail ("a 10-ms level is " + std::to_string (worst) + " dB from the median");
    if (apart > 0.5)
        return fail ("the channels' levels are " + std::to_string (apart) + " dB apart");
    return 0;
}

int tones (const std::string& capturePath, const std::vector<std::string>& expected)
{
    razuzidtest::Sound capture;
    if (! load (capturePath, capture))
        return 1;

    const auto found = findTones (capture);
    for (const Segment& s : found)
        std::printf ("tone %.1f Hz from %.3f s for %.3f s\n", s.frequency, (double) s.start / capture.sampleRate,
                     (double) (s.end - s.start) / capture.sampleRate);

    if (found.size() != expected.size())
        return fail ("expected " + std::to_string (expected.size()) + " tones, found " + std::to_string (found.size()));

    for (std::size_t i = 0; i < found.size(); ++i)
    {
        const std::string& e = expected[i];
        const auto at = e.find ('@');
        const double frequency = std::atof (e.substr (0, at).c_str());
        const double duration = (double) (found[i].end - found[i].start) / capture.sampleRate;
        if (! sameTone (found[i].frequency, frequency))
            return fail ("tone " + std::to_string (i + 1) + " is not at " + std::to_string (frequency) + " Hz");
        if (at != std::string::npos && std::fabs (duration - std::atof (e.substr (at + 1).c_str())) > 0.2)
            return fail ("tone " + std::to_string (i + 1) + " does not last " + e.substr (at + 1) + " s");
    }
    return 0;
}

/** The amplitude of a frequency over 20 ms of channel 0 from a frame, through a Hann
    window (whose side lobes keep one tone out of the other's measure). */
double amplitudeAt (const razuzidtest::Sound& sound, std::size_t from, double frequency)
{
    const std::size_t length = (std::size_t) (0.02 * sound.sampleRate);
    double re = 0.0, im = 0.0;

    for (std::size_t n = 0; n < length && from + n < sound.frames(); ++n)
    {
        const double w = 2.0 * M_PI * frequency * (double) n / sound.sampleRate;
        const double hann = 0.5 - 0.5 * std::cos (2.0 * M_PI * (double) n / (double) length);
        re += hann * sound.at (from + n, 0) * std::cos (w);
        im -= hann * sound.at (from + n, 0) * std::sin (w);
    }

    return 4.0 * std::sqrt (re * re + im * im) / (double) length;
}

float largestStep (const razuzidtest::Sound& sound, std::size_t from, std::size_t to)
{
    float largest = 0.0f;
    for (std::size_t n = std::max<std::size_t> (from, 1); n < std::min (to, sound.frames()); ++n)
        for (int c = 0; c < sound.channels; ++c)
            largest = std::max (largest, std::fabs (sound.at (n, c) - sound.at (n - 1, c)));
    return largest;
}

/** A seek from a tone to another, against a pause: both were asked for at a capture time,
    and the pause's delay to silence is the way of a key and of the device's buffer. After
    the seek the old tone must be 20 dB down, and the new one at half its level, within the
    limits beyond that delay; no sample steps more than the tones' own. */
int seek (const std::string& capturePath, double pausedAt, double soughtAt, double oldHz, double newHz,
          double oldLimit, double newLimit)
{
    razuzidtest::Sound capture;
    if (! load (capturePath, capture))
        return 1;

    const double rate = capture.sampleRate;
    const auto frame = [&] (double t) { return (std::size_t) std::max (0.0, t * rate); };
    const std::size_t hop = frame (0.001), half = frame (0.01);
    const double before = amplitudeAt (capture, frame (pausedAt - 0.1), oldHz);

    // The pause: from the key to the first 20 ms 20 dB down.
    std::size_t n = frame (pausedAt);
    while (n < capture.frames() && amplitudeAt (capture, n, oldHz) > 0.1 * before)
        n += hop;
    const double delay = (double) (n + half) / rate - pausedAt;

    const double oldLevel = amplitudeAt (capture, frame (soughtAt - 0.1), oldHz);
    const double newLevel = amplitudeAt (capture, frame (soughtAt + 1.5), newHz);
    double oldEnds = 0.0, newStarts = -1.0;
    for (n = frame (soughtAt); n < frame (soughtAt + 1.5); n += hop)
    {
        const double t = (double) (n + half) / rate - soughtAt - delay;
        if (amplitudeAt (capture, n, oldHz) > 0.1 * oldLevel)
            oldEnds = t;
        if (newStarts < 0.0 && amplitudeAt (capture, n, newHz) > 0.5 * newLevel)
            newStarts = t;
    }

    const float own = std::max (largestStep (capture, frame (soughtAt - 0.6), frame (soughtAt - 0.1)),
                                largestStep (capture, frame (soughtAt + 1.2), frame (soughtAt + 1.7)));
    const float atJump = largestStep (capture, frame (soughtAt - 0.1), frame (soughtAt + 1.0));
    std::printf ("pause heard after %.3f s; beyond that the old tone ends at %.3f s and the new is heard at %.3f s "
                 "(levels %.3f, %.3f); largest step %.4f against the tones' own %.4f\n",
                 delay, oldEnds, newStarts, oldLevel, newLevel, atJump, own);

    if (oldLevel < 0.1 || newLevel < 0.1)
        return fail ("the two tones are not both heard");
    if (oldEnds > oldLimit)
        return fail ("the old tone goes on too long");
    if (newStarts < 0.0 || newStarts > newLimit)
        return fail ("the new tone comes too late");
    if (atJump > 1.25f * own + 0.01f)
        return fail ("the jump clicks");
    return 0;
}

/** A tone that goes on through changes made from a capture time: its level over every
    20 ms from then for the seconds given stays within 2 dB of its level before. */
int unbroken (const std::string& capturePath, double from, double seconds, double hz)
{
    razuzidtest::Sound capture;
    if (! load (capturePath, capture))
        return 1;

    const double rate = capture.sampleRate;
    const double before = amplitudeAt (capture, (std::size_t) ((from - 0.1) * rate), hz);
    double lowest = before;
    for (auto n = (std::size_t) (from * rate); n < (std::size_t) ((from + seconds) * rate); n += (std::size_t) (0.005 * rate))
        lowest = std::min (lowest, amplitudeAt (capture, n, hz));

    std::printf ("the %.0f Hz tone at %.3f before, at least %.3f over %.1f s from %.3f s\n", hz, before, lowest, seconds, from);
    if (before < 0.1)
        return fail ("the tone is not heard before");
    return lowest >= 0.8 * before ? 0 : fail ("the tone dips");
}
} // namespace

int main (int argc, char** argv)
{
    const std::vector<std::string> args (argv + 1, argv + argc);
    if (args.size() == 4 && args[0] == "tone")
        return makeTone (args[1], std::atof (args[2].c_str()), std::atof (args[3].c_str()));
    if (args.size() >= 4 && args[0] == "staircase")
        return makeStaircase (args[1], std::atof (args[2].c_str()), std::vector<std::string> (args.begin() + 3, args.end()));
    if (args.size() == 4 && args[0] == "noise")
        return makeNoise (args[1], std::atof (args[2].c_str()), (unsigned) std::atoi (args[3].c_str()));
    if (args.size() == 4 && args[0] == "chord")
        return makeChord (args[1], std::atof (args[2].c_str()), std::atoi (args[3].c_str()));
    if (args.size() == 3 && args[0] == "stereo")
        return makeStereo (args[1], std::atof (args[2].c_str()));
    if (args.size() >= 5 && args[0] == "channels")
        return channels (args[1], std::atoi (args[2].c_str()), std::atof (args[3].c_str()),
                         std::vector<std::string> (args.begin() + 4, args.end()));
    if (args.size() == 4 && args[0] == "bytes")
        return makeBytes (args[1], std::atol (args[2].c_str()), (unsigned) std::atoi (args[3].c_str()));
    if (args.size() == 3 && args[0] == "match")
        return match (args[1], args[2]);
    if (args.size() == 3 && args[0] == "hears")
        return hears (args[1], args[2]);
    if (args.size() == 8 && args[0] == "seek")
        return seek (args[1], std::atof (args[2].c_str()), std::atof (args[3].c_str()), std::atof (args[4].c_str()),
                     std::atof (args[5].c_str()), std::atof (args[6].c_str()), std::atof (args[7].c_str()));
    if (args.size() == 3 && args[0] == "steady")
        return steady (args[1], std::atof (args[2].c_str()));
    if (args.size() == 5 && args[0] == "unbroken")
        return unbroken (args[1], std::atof (args[2].c_str()), std::atof (args[3].c_str()), std::atof (args[4].c_str()));
    if (args.size() >= 2 && args[0] == "tones")
        return tones (args[1], std::vector<std::string> (args.begin() + 2, args.end()));

    std::fprintf (stderr, "usage: e2e_sound tone|staircase|noise|chord|stereo|channels|bytes|match|hears|steady|tones|seek|unbroken ... (see the source)\n");
    return 2;
}
