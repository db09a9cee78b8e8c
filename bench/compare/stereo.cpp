/*
 * Measures how far the relation between left and right survives stretching. measureImage fills a
 * StereoImage in two ways: centre compares spectra frame by frame at bins where the input's
 * channels agree, and energies gathers time-domain sums from which the mono level and the
 * correlation follow. Both need the `latency` that alignOutput finds, since they pair input
 * positions with output positions. monoOf and channelDifference serve a separate check: the first
 * makes an input with equal channels, the second tells how far a sound's channels differ.
 */
#include "stereo.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <stdexcept>

#include "kissfft_wrappers.h"

namespace {

constexpr int kWindow = 4096;
constexpr int kFft = 8192;
constexpr int kBins = kFft / 2 + 1;
constexpr int kOutputHop = 1024;
constexpr double kDegrees = 57.29577951308232;

// The spectrum of one Hann-windowed frame, zero-padded to the FFT length.
class FrameSpectrum {
public:
    FrameSpectrum() : window_(kWindow), frame_(kFft, 0.0f), spectrum_(kBins)
    {
        for (int i = 0; i < kWindow; ++i)
            window_[i] = static_cast<float>(0.5 - 0.5 * std::cos(6.283185307179586 * i / kWindow));
        if (orvel_fftreal_init_common_s(kFft, 1, frame_.data(), spectrum_.data(), 0, &plan_) != ORVEL_OK)
            throw std::runtime_error("FFT plan failed");
    }
    ~FrameSpectrum() { orvel_fftreal_done_s(&plan_); }
    FrameSpectrum(const FrameSpectrum&) = delete;
    FrameSpectrum& operator=(const FrameSpectrum&) = delete;

    // The frame of x centred on `centre`, which lies at least half a window inside x.
    std::vector<std::complex<double>> of(const std::vector<float>& x, long centre)
    {
        const float* start = x.data() + centre - kWindow / 2;
        for (int i = 0; i < kWindow; ++i)
            frame_[i] = window_[i] * start[i];
        orvel_fftreal_execute_newarray_s(plan_, frame_.data(), spectrum_.data());
        // Returned as a copy, not a reference to spectrum_, so one object can supply several
        // frames that are held together, as centre does with left and right.
        return std::vector<std::complex<double>>(spectrum_.begin(), spectrum_.end());
    }

private:
    std::vector<float> window_, frame_;
    std::vector<orvel_complex_s> spectrum_;
    orvel_fftreal_plan_s* plan_ = nullptr;
};

using Spectrum = std::vector<std::complex<double>>;

// Whether bin m of an input frame is centred: both channels within 50 dB of the frame's
// loudest bin and within 1 dB and 10 degrees of each other.
std::vector<bool> centredBins(const Spectrum& l, const Spectrum& r)
{
    // Bin 0 takes no part in the maximum or in the test below, and stays false in the result.
    double loudest = 0.0;
    for (int m = 1; m < kBins; ++m)
        loudest = std::max({loudest, std::abs(l[m]), std::abs(r[m])});
    std::vector<bool> centred(kBins, false);
    for (int m = 1; m < kBins; ++m) {
        const double a = std::abs(l[m]), b = std::abs(r[m]);
        // 3.1623e-3 is -50 dB as an amplitude ratio. Testing it first keeps a zero magnitude away
        // from the division when the frame has any level. In a silent frame b / a is 0 / 0, the
        // comparison with NaN fails and no bin counts as centred.
        centred[m] = std::min(a, b) >= loudest * 3.1623e-3 &&
                     std::abs(std::arg(r[m] * std::conj(l[m]))) * kDegrees <= 10.0 &&
                     std::abs(20.0 * std::log10(b / a)) <= 1.0;
    }
    return centred;
}

// The phase and level differences between the channels, changed, at every bin centred in
// three input frames running: a centred source rather than two channels that happen to
// agree for a moment.
void centre(const Channels& input, const Channels& output, double stretch, long latency, StereoImage& f)
{
    FrameSpectrum in, out;
    const long inLen = static_cast<long>(input[0].size());
    const long outLen = static_cast<long>(output[0].size());
    double phase = 0.0, level = 0.0, weight = 0.0;
    long frames = 0, centred = 0;
    std::vector<bool> before, now, after;
    Spectrum li, ri;
    // Starts at 1 because each step also looks one frame back.
    for (long j = 1;; ++j) {
        const long ci = std::lround(j * kOutputHop / stretch);
        const long next = std::lround((j + 1) * kOutputHop / stretch);
        const long prev = std::lround((j - 1) * kOutputHop / stretch);
        const long co = latency + j * kOutputHop;
        // Of the three input frames `next` reaches furthest and `prev` begins earliest, so testing
        // these two covers ci as well. With stretch 2 the first j whose prev reaches 2048 is 5,
        // with ci at 2560 and next at 3072.
        if (next + kWindow / 2 > inLen || co + kWindow / 2 > outLen)
            break;
        if (prev < kWindow / 2 || co < kWindow / 2)
            continue;
        li = in.of(input[0], ci);
        ri = in.of(input[1], ci);
        now = centredBins(li, ri);
        before = centredBins(in.of(input[0], prev), in.of(input[1], prev));
        after = centredBins(in.of(input[0], next), in.of(input[1], next));
        const Spectrum lo = out.of(output[0], co), ro = out.of(output[1], co);
        ++frames;
        for (int m = 1; m < kBins; ++m) {
            if (!(before[m] && now[m] && after[m]))
                continue;
            // Counted before the output is looked at, so centredBinsPerFrame describes the input.
            // A bin where an output channel is zero has no usable phase or level ratio and adds no
            // weight.
            ++centred;
            const double x = std::abs(lo[m]), y = std::abs(ro[m]);
            if (x == 0.0 || y == 0.0)
                continue;
            const double phaseIn = std::arg(ri[m] * std::conj(li[m]));
            const double levelIn = 20.0 * std::log10(std::abs(ri[m]) / std::abs(li[m]));
            // Turning back by the input's phase before taking the argument wraps the change into
            // half a turn either way: 5 degrees in and -178 out differ by -183, which is read as
            // 177.
            const double change = std::arg(ro[m] * std::conj(lo[m]) * std::polar(1.0, -phaseIn));
            phase += x * y * std::abs(change) * kDegrees;
            level += x * y * std::abs(20.0 * std::log10(y / x) - levelIn);
            weight += x * y;
        }
    }
    // Without any weight both figures are 0, the same as for an unchanged image; hasCentre tells
    // whether the input had enough centred bins for them to mean something.
    f.centrePhaseDeg = weight > 0.0 ? phase / weight : 0.0;
    f.centreLevelDb = weight > 0.0 ? level / weight : 0.0;
    f.centredBinsPerFrame = frames > 0 ? static_cast<double>(centred) / frames : 0.0;
}

struct Energies {
    double left = 0.0, right = 0.0, mono = 0.0, cross = 0.0;
    double meanLeft = 0.0, meanRight = 0.0;
    long n = 0;
};

// Sums over samples `from` up to but not including `to`, cut to the signal's ends. A range wholly
// outside runs no step and has n = 0, so callers that divide by n must check it.
Energies energies(const Channels& x, long from, long to)
{
    Energies e;
    from = std::max(0L, from);
    to = std::min(to, static_cast<long>(x[0].size()));
    for (long i = from; i < to; ++i) {
        const double l = x[0][i], r = x[1][i];
        e.left += l * l;
        e.right += r * r;
        e.mono += 0.25 * (l + r) * (l + r);
        e.cross += l * r;
        e.meanLeft += l;
        e.meanRight += r;
    }
    e.n = std::max(0L, to - from);
    return e;
}

// The mono sum's level against the channels' level, in dB.
double monoAgainstChannels(const Energies& e)
{
    // Equal channels give 0 dB, uncorrelated ones of equal power about -3 dB, opposite ones minus
    // infinity; a silent range gives NaN.
    return 10.0 * std::log10(e.mono / (0.5 * (e.left + e.right)));
}

// Covariance over the root of the variances, all from the running sums. A silent channel has no
// variance and would divide by zero; the result is then 1, as for equal channels.
double correlation(const Energies& e)
{
    const double n = static_cast<double>(std::max(1L, e.n));
    const double ml = e.meanLeft / n, mr = e.meanRight / n;
    const double vl = e.left / n - ml * ml, vr = e.right / n - mr * mr;
    return vl > 0.0 && vr > 0.0 ? (e.cross / n - ml * mr) / std::sqrt(vl * vr) : 1.0;
}

}  // namespace

StereoImage measureImage(const Channels& input, const Channels& output, double stretch, long latency)
{
    StereoImage f;
    centre(input, output, stretch, latency, f);

    const long inLen = static_cast<long>(input[0].size());
    // The output is measured where the input should land: 44100 samples at stretch 2 with latency
    // 300 cover output samples 300 to 88499.
    const long span = std::lround(inLen * stretch);
    const Energies in = energies(input, 0, inLen), out = energies(output, latency, latency + span);
    f.monoSumDb = monoAgainstChannels(out) - monoAgainstChannels(in);
    f.correlationIn = correlation(in);
    f.correlationOut = correlation(out);

    // Windows where the input is within 30 dB of its mean level.
    constexpr long width = 8192;
    const double meanPower = (in.left + in.right) / std::max(1L, in.n);
    f.worstMonoSumDb = 0.0;
    for (long k = 0; (k + 1) * width <= span; ++k) {
        // The end of one window and the start of the next come from the same rounding, so input
        // windows neither overlap nor leave gaps. At stretch 2, k = 1 pairs input 4096 to 8191
        // with output 8192 to 16383 after the latency.
        const long from = std::lround(k * width / stretch), to = std::lround((k + 1) * width / stretch);
        const Energies wi = energies(input, from, to);
        const Energies wo = energies(output, latency + k * width, latency + (k + 1) * width);
        // n is tested first because the next test divides by it. A silent output window is left
        // out since its ratio would be 0 / 0.
        if (wi.n == 0 || (wi.left + wi.right) / wi.n < 1e-3 * meanPower || wo.left + wo.right <= 0.0)
            continue;
        // Starting from 0, the figure records losses; a window whose mono sum gains level leaves
        // it alone. The running value must stay the first argument: std::min returns that one when
        // the other is NaN.
        f.worstMonoSumDb = std::min(f.worstMonoSumDb, monoAgainstChannels(wo) - monoAgainstChannels(wi));
    }
    return f;
}

Channels monoOf(const Channels& x)
{
    Channels m = x;
    // The mean is read from x and stored once into both channels, so they match bit for bit.
    for (std::size_t i = 0; i < x[0].size(); ++i)
        m[0][i] = m[1][i] = 0.5f * (x[0][i] + x[1][i]);
    return m;
}

// The two maxima may come from different samples. With L = 0.5 and R = 0.4 throughout the result
// is 0.2, opposite channels give 2, and silence gives 0.
double channelDifference(const Channels& x)
{
    double difference = 0.0, peak = 0.0;
    for (std::size_t i = 0; i < x[0].size(); ++i) {
        difference = std::max(difference, double(std::abs(x[0][i] - x[1][i])));
        peak = std::max({peak, double(std::abs(x[0][i])), double(std::abs(x[1][i]))});
    }
    return peak > 0.0 ? difference / peak : 0.0;
}
