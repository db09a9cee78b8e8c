// The phase vocoder with linked channels: identical channels stay identical bit for bit at
// any stretch, a fixed phase offset between the channels at each partial is kept, channels
// with nothing in common stay uncorrelated and channels sharing most of their sound keep
// their correlation, each channel with nothing in common comes as close to its input as
// unlinked, execute allocates nothing, and the setters refuse what they cannot do.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "kissfft_wrappers.h"
#include "orvel_test_support.h"
#include "pv_state.h"
#include "rtpghi_state.h"

namespace {

constexpr double kTwoPi = 6.283185307179586476925286766559;
constexpr double kRate = 44100.0;

using Signal = double (*)(long n, int channel);
using Channels = std::vector<std::vector<float>>;

// Streams `seconds` of output the way the scaling source does (the input the phase vocoder
// asks for, blocks of 512), the stretch changed before each block by `stretchAt`.
template <typename StretchAt>
Channels stream(orvel_pv_state_s* pv, int channels, Signal signal, double seconds, StretchAt stretchAt)
{
    const int block = 512;
    Channels out(channels), in(channels);
    std::vector<const float*> inPtr(channels);
    std::vector<float*> outPtr(channels);
    long consumed = 0;
    for (int b = 0; b * block < seconds * kRate; ++b) {
        const int inLen = orvel_pv_nextinlen_s(pv, block);
        for (int c = 0; c < channels; ++c) {
            in[c].resize(inLen);
            for (int i = 0; i < inLen; ++i)
                in[c][i] = static_cast<float>(signal(consumed + i, c));
            out[c].resize(out[c].size() + block, 0.0f);
            inPtr[c] = in[c].data();
            outPtr[c] = out[c].data() + out[c].size() - block;
        }
        consumed += inLen;
        const int status =
            orvel_pv_execute_s(pv, inPtr.data(), inLen, channels, block, outPtr.data(), stretchAt(b));
        EXPECT_TRUE(status == ORVEL_OK || status == ORVEL_E_UNDERFLOW) << status;
    }
    return out;
}

// A chord that glides a little, noise and a click every half second: partials, transients
// and bins below the tolerance all occur.
double music(long n, int)
{
    static const double partials[] = {110.0, 220.5, 331.0, 440.0, 1320.0, 5000.0};
    const double t = n / kRate;
    double v = 0.0;
    for (int k = 0; k < 6; ++k)
        v += 0.12 / (k + 1) * std::sin(kTwoPi * partials[k] * t * (1.0 + 0.002 * std::sin(t)) + k);
    std::uint32_t h = static_cast<std::uint32_t>(n) * 2654435761u;
    h ^= h >> 15;
    h *= 2246822519u;
    h ^= h >> 13;
    v += 0.01 * (static_cast<double>(h & 0xffff) / 32768.0 - 1.0);
    if (n % 22050 < 64)
        v += 0.4 * std::exp(-(n % 22050) / 8.0);
    return v;
}

struct Pv {
    orvel_pv_state_s* p = nullptr;
    Pv(int numChans, bool linked)
    {
        EXPECT_EQ(orvel_pv_init_s(numChans, 512, 10.0, &p), ORVEL_OK);
        EXPECT_EQ(orvel_pv_setlinked_s(p, linked ? 1 : 0), ORVEL_OK);
    }
    ~Pv() { orvel_pv_done_s(&p); }
};

double peak(const std::vector<float>& x)
{
    double m = 0.0;
    for (float v : x)
        m = std::max(m, double(std::abs(v)));
    return m;
}

double largestDifference(const std::vector<float>& x, const std::vector<float>& y)
{
    double m = 0.0;
    for (size_t i = 0; i < x.size(); ++i)
        m = std::max(m, double(std::abs(x[i] - y[i])));
    return m;
}

// The same signal in every channel gives the same bits in every channel, at fixed stretches
// and when the stretch jumps about (through 1, where phases pass through), and nothing is
// allocated while streaming. Unlinked, the random phases of the silent start differ from
// channel to channel, and the channels never come together again.
TEST(LinkedPhaseVocoder, IdenticalChannelsGiveIdenticalBitsWithoutAllocating)
{
    struct Case {
        int channels;
        double stretch;  // 0: a new stretch in [0.4, 2.5] every 5 blocks, 1 now and then
    };
    const Case cases[] = {{2, 0.5}, {2, 0.8}, {2, 1.25}, {2, 2.0}, {2, 0.0}, {3, 1.25}};
    for (const Case& c : cases) {
        std::mt19937 rng(5);
        std::uniform_real_distribution<double> logStretch(std::log(0.4), std::log(2.5));
        double changing = 1.0;
        auto stretchAt = [&](int b) {
            if (c.stretch > 0.0)
                return c.stretch;
            if (b % 5 == 0)
                changing = b % 35 == 0 ? 1.0 : std::exp(logStretch(rng));
            return changing;
        };
        for (bool linked : {true, false}) {
            razuzidtest::CountingAllocator memory;
            Pv pv(c.channels, linked);
            const long afterInit = memory.allocations();
            rng.seed(5);
            const Channels out = stream(pv.p, c.channels, music, 3.0, stretchAt);
            const double differs = largestDifference(out[0], out[1]);
            EXPECT_EQ(memory.allocations(), afterInit);
            EXPECT_GT(peak(out[0]), 0.1) << "stretch " << c.stretch;
            if (!linked) {
                if (c.stretch > 0.0) {
                    EXPECT_GT(differs, 0.01 * peak(out[0])) << "unlinked, stretch " << c.stretch;
                }
                continue;
            }
            for (int ch = 1; ch < c.channels; ++ch)
                EXPECT_EQ(std::memcmp(out[0].data(), out[ch].data(), out[0].size() * sizeof(float)), 0)
                    << c.channels << " channels, stretch " << c.stretch << ", channel " << ch
                    << ": largest difference " << largestDifference(out[0], out[ch]);
        }
    }
}

// Six partials, each with its own phase offset and level ratio between the channels; at
// 170 degrees and equal levels the channels nearly cancel in their sum, at 180 they do.
struct Partial {
    double hz, offsetDegrees, right;  // right: the right channel's level against the left's
};
const Partial kPartials[] = {
    {220.0, 30.0, 1.0}, {330.0, 90.0, 0.5}, {495.0, -60.0, 1.0}, {880.0, 170.0, 1.0}, {1500.0, -120.0, 2.0},
    {2200.0, 180.0, 1.0},
};

double partials(long n, int channel)
{
    double v = 0.0;
    for (const Partial& p : kPartials) {
        const double offset = channel == 1 ? p.offsetDegrees * kTwoPi / 360.0 : 0.0;
        v += 0.1 * (channel == 1 ? p.right : 1.0) * std::sin(kTwoPi * p.hz * n / kRate + p.hz + offset);
    }
    return v;
}

// The Hann-weighted projection of x[from, from + n) on a complex exponential of hz.
std::complex<double> component(const std::vector<float>& x, long from, long n, double hz)
{
    std::complex<double> sum = 0.0;
    for (long i = 0; i < n; ++i) {
        const double w = 0.5 - 0.5 * std::cos(kTwoPi * i / n);
        sum += w * double(x[from + i]) * std::polar(1.0, -kTwoPi * hz * (from + i) / kRate);
    }
    return sum;
}

// At every stretch each partial keeps its phase offset between the channels, within a
// degree, its level ratio and its level, whether the bin's reference is the sum or one
// channel. (Opposed channels leave the sum no phase to follow: the level shows whether
// the partial held together.)
TEST(LinkedPhaseVocoder, KeepsEachPartialsPhaseOffsetBetweenTheChannels)
{
    for (double stretch : {0.5, 0.8, 1.25, 2.0}) {
        Pv pv(2, true);
        const Channels out = stream(pv.p, 2, partials, 3.0, [&](int) { return stretch; });
        const long n = 32768, from = static_cast<long>(out[0].size()) - n - 4096;
        for (const Partial& p : kPartials) {
            const std::complex<double> l = component(out[0], from, n, p.hz);
            const std::complex<double> r = component(out[1], from, n, p.hz);
            const double offset = std::arg(r / l) * 360.0 / kTwoPi;
            double error = std::fmod(offset - p.offsetDegrees + 540.0, 360.0) - 180.0;
            EXPECT_LT(std::abs(error), 1.0) << "stretch " << stretch << ", " << p.hz << " Hz: " << offset
                                            << " degrees";
            EXPECT_NEAR(std::abs(r) / std::abs(l), p.right, 0.02 * p.right)
                << "stretch " << stretch << ", " << p.hz << " Hz";
            // A sinusoid of amplitude 0.1 projects to 0.1 n / 4 under the Hann window.
            EXPECT_NEAR(20.0 * std::log10(std::abs(l) / (0.1 * n / 4)), 0.0, 1.0)
                << "stretch " << stretch << ", " << p.hz << " Hz";
        }
    }
}

// White noise of its own in each of three channels at most: no source the channels share.
double independentNoises(long n, int channel)
{
    std::uint32_t h = static_cast<std::uint32_t>(3 * n + channel) * 2654435761u;
    h ^= h >> 15;
    h *= 2246822519u;
    h ^= h >> 13;
    return 0.2 * (static_cast<double>(h & 0xffff) / 32768.0 - 1.0);
}

double correlation(const std::vector<float>& x, const std::vector<float>& y, size_t from)
{
    double xy = 0.0, xx = 0.0, yy = 0.0;
    for (size_t i = from; i < x.size(); ++i) {
        xy += double(x[i]) * y[i];
        xx += double(x[i]) * x[i];
        yy += double(y[i]) * y[i];
    }
    return xy / std::sqrt(xx * yy);
}

// Channels with nothing in common stay so: locked to one reference, the two noises' phase
// relation moved at the analysis hop instead of the synthesis hop, and they came out
// correlated (+0.3 at stretch 0.5).
TEST(LinkedPhaseVocoder, IndependentChannelsStayUncorrelated)
{
    for (int channels : {2, 3}) {
        for (double stretch : {0.5, 0.8, 1.25, 2.0}) {
            Pv pv(channels, true);
            const Channels out = stream(pv.p, channels, independentNoises, 3.0, [&](int) { return stretch; });
            for (int c = 0; c < channels; ++c) {
                EXPECT_GT(peak(out[c]), 0.05);
                EXPECT_LT(std::abs(correlation(out[c], out[(c + 1) % channels], 8192)), 0.03)
                    << channels << " channels, stretch " << stretch << ", channel " << c;
            }
        }
    }
}

// Noise the two channels share, with a quieter noise of its own in each: coherent only in
// part, as a recorded mix's reverb and wideners are, at an L/R correlation of 0.8.
double mostlyShared(long n, int channel)
{
    return std::sqrt(0.8) * independentNoises(n, 0) + std::sqrt(0.2) * independentNoises(n, channel + 1);
}

// Channels that share most of their sound keep their correlation: set free where coherent
// only in part, they came out nearly uncorrelated (+0.8 became +0.07 at stretch 0.5, +0.17
// at 0.8).
TEST(LinkedPhaseVocoder, MostlySharedChannelsKeepTheirCorrelation)
{
    for (double stretch : {0.5, 0.8, 1.25, 2.0}) {
        Pv pv(2, true);
        const Channels out = stream(pv.p, 2, mostlyShared, 3.0, [&](int) { return stretch; });
        EXPECT_NEAR(correlation(out[0], out[1], 8192), 0.8, 0.1) << "stretch " << stretch;
    }
}

// Magnitude spectra of Hann frames of 2048 samples, zero-padded to 4096.
class Spectra {
public:
    Spectra() : window_(2048), frame_(4096, 0.0f), spectrum_(2049)
    {
        for (int i = 0; i < 2048; ++i)
            window_[i] = static_cast<float>(0.5 - 0.5 * std::cos(kTwoPi * i / 2048));
        EXPECT_EQ(orvel_fftreal_init_common_s(4096, 1, frame_.data(), spectrum_.data(), 0, &plan_), ORVEL_OK);
    }
    ~Spectra() { orvel_fftreal_done_s(&plan_); }
    Spectra(const Spectra&) = delete;
    Spectra& operator=(const Spectra&) = delete;

    // The frame of x centred on `centre`, which lies at least 1024 samples inside x.
    std::vector<double> of(const std::vector<float>& x, long centre)
    {
        for (int i = 0; i < 2048; ++i)
            frame_[i] = window_[i] * x[static_cast<size_t>(centre - 1024 + i)];
        orvel_fftreal_execute_newarray_s(plan_, frame_.data(), spectrum_.data());
        std::vector<double> m(2049);
        for (int k = 0; k < 2049; ++k)
            m[k] = std::abs(spectrum_[k]);
        return m;
    }

private:
    std::vector<float> window_, frame_;
    std::vector<orvel_complex_s> spectrum_;
    orvel_fftreal_plan_s* plan_ = nullptr;
};

// How far the output's magnitude spectra lie from the input's (spectral convergence, dB):
// output frames every 512 samples from 0.5 s on, each against the input frame at its time
// over the stretch, input sample 0 at output sample `latency`.
double spectralErrorDb(const std::vector<float>& in, const std::vector<float>& out, double stretch, long latency)
{
    Spectra spectra;
    double error = 0.0, reference = 0.0;
    for (long co = 22050; co + latency + 1024 < static_cast<long>(out.size()); co += 512) {
        const long ci = std::lround(co / stretch);
        const std::vector<double> a = spectra.of(in, ci), b = spectra.of(out, co + latency);
        for (int k = 0; k < 2049; ++k) {
            error += (b[k] - a[k]) * (b[k] - a[k]);
            reference += a[k] * a[k];
        }
    }
    return 10.0 * std::log10(error / reference);
}

// Two takes of a part, hard left and hard right, the right a little late and sharp: the
// takes' bins are neither shared nor apart.
double takes(long n, int channel)
{
    static const double riff[] = {164.8, 246.9, 329.6, 246.9, 196.0, 293.7, 392.0, 293.7};
    const double late = n / kRate - (channel == 1 ? 0.011 : 0.0);
    const long note = static_cast<long>(std::floor(late / 0.25));
    const double into = late - 0.25 * note, hz = riff[((note % 8) + 8) % 8] * (channel == 1 ? 1.003 : 1.0);
    if (late < 0.0 || into >= 0.22)
        return 0.0;
    double take = 0.0;
    for (int h = 1; h <= 9; ++h)
        take += std::sin(kTwoPi * h * hz * into) / h;
    return 0.12 * take * std::min(1.0, into / 0.03) * std::min(1.0, (0.22 - into) / 0.08) *
           (0.6 + 0.4 * std::exp(-3.0 * into));
}

// Where the channels have nothing in common each one goes its own way and comes as close to
// its input as on its own: its own derivatives along the reference's walk, in place of a
// walk of its own, lay 0.96 dB further at stretch 1.25 and 0.36 dB at 2. Two takes of a
// part, coherent enough to be locked, keep their image and lie 4.3 to 5.1 dB further; with
// a partial's bins half locked and half on their own they lay up to 4.4 dB further.
TEST(LinkedPhaseVocoder, ChannelsKeepTheirOwnQuality)
{
    const struct {
        const char* name;
        Signal signal;
        double stretch, furthest;
    } cases[] = {{"noises", independentNoises, 1.25, 0.3}, {"noises", independentNoises, 2.0, 0.3},
                 {"takes", takes, 0.8, 6.0},               {"takes", takes, 1.25, 6.0}};
    for (const auto& k : cases) {
        Pv linked(2, true), unlinked(2, false);
        const auto constant = [&](int) { return k.stretch; };
        const Channels a = stream(linked.p, 2, k.signal, 3.0, constant);
        const Channels b = stream(unlinked.p, 2, k.signal, 3.0, constant);
        const long latency = orvel_pv_latency_s(linked.p);
        for (int c = 0; c < 2; ++c) {
            std::vector<float> input(static_cast<size_t>(3.0 * kRate / k.stretch) + 4096);
            for (size_t n = 0; n < input.size(); ++n)
                input[n] = static_cast<float>(k.signal(static_cast<long>(n), c));
            const double own = spectralErrorDb(input, b[c], k.stretch, latency);
            EXPECT_LT(own, -6.0) << k.name << ", stretch " << k.stretch << ", channel " << c;
            EXPECT_LT(spectralErrorDb(input, a[c], k.stretch, latency) - own, k.furthest)
                << k.name << ", stretch " << k.stretch << ", channel " << c;
        }
    }
}

TEST(LinkedPhaseVocoder, BadArgumentsAreReportedAndChangeNothing)
{
    razuzidtest::ErrorCapture errors;
    Pv pv(2, false);
    orvel_rtpghi_state_s* pghi = pv.p->pghi;
    using Case = razuzidtest::Refusal;
    const Case before[] = {
        {orvel_pv_setlinked_s(nullptr, 1), ORVEL_E_NULL_ARGUMENT, "orvel_pv_setlinked_s",
         "p is a null-pointer."},
        {orvel_rtpghi_setlinked_s(nullptr, 1), ORVEL_E_NULL_ARGUMENT, "orvel_rtpghi_setlinked_s",
         "p is a null-pointer."},
        {orvel_pv_setlinked_s(pv.p, 2), ORVEL_E_OUT_OF_RANGE, "orvel_rtpghi_setlinked_s",
         "linked must be 0 or 1 (passed 2)"},
        {orvel_rtpghi_setlinked_s(pghi, -1), ORVEL_E_OUT_OF_RANGE, "orvel_rtpghi_setlinked_s",
         "linked must be 0 or 1 (passed -1)"},
    };
    EXPECT_EQ(pghi->linked, 0);

    // Before the first frame the mode may change back and forth; after it, only stay.
    EXPECT_EQ(orvel_pv_setlinked_s(pv.p, 1), ORVEL_OK);
    EXPECT_EQ(orvel_pv_setlinked_s(pv.p, 0), ORVEL_OK);
    EXPECT_EQ(orvel_pv_setlinked_s(pv.p, 1), ORVEL_OK);
    stream(pv.p, 2, music, 0.2, [](int) { return 1.5; });
    const Case after[] = {
        {orvel_pv_setlinked_s(pv.p, 0), ORVEL_E_OUT_OF_RANGE, "orvel_rtpghi_setlinked_s",
         "the channels can be linked or unlinked only before the first frame"},
        {orvel_pv_setlinked_s(pv.p, 1), ORVEL_OK, "", ""},
    };
    std::vector<Case> cases(std::begin(before), std::end(before));
    cases.insert(cases.end(), std::begin(after), std::end(after));
    razuzidtest::expectRefusals(errors, cases.data(), cases.size() - 1);  // the last is accepted
    EXPECT_EQ(cases.back().result, ORVEL_OK);
    EXPECT_EQ(pghi->linked, 1);
}

}  // namespace
