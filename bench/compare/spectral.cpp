/*
 * Compares a stretched sound with its input by the magnitudes of windowed frames. alignOutput
 * comes first: it correlates two loudness curves for a coarse lag, then tries nearby lags with
 * residue on a sparse set of frames. Its result goes as `latency` into spectralConvergenceDb,
 * which runs the same residue over consecutive frames and turns the sums into decibels. Lengths
 * are read from channel 0, so both channels of a sound must be equally long, and stretch must be
 * positive.
 */
#include "spectral.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <stdexcept>

#include "kissfft_wrappers.h"

namespace {

constexpr int kWindow = 4096;
constexpr int kFft = 8192;
constexpr int kBins = kFft / 2 + 1;
constexpr int kOutputHop = 1024;

// Magnitudes of one Hann-windowed frame, zero-padded to the FFT length.
class FrameMagnitudes {
public:
    // Later code writes just the first kWindow entries of frame_, so the zeros set here are the
    // padding behind each frame.
    FrameMagnitudes() : window_(kWindow), frame_(kFft, 0.0f), spectrum_(kBins)
    {
        for (int i = 0; i < kWindow; ++i)
            window_[i] = static_cast<float>(0.5 - 0.5 * std::cos(6.283185307179586 * i / kWindow));
        if (orvel_fftreal_init_common_s(kFft, 1, frame_.data(), spectrum_.data(), 0, &plan_) != ORVEL_OK)
            throw std::runtime_error("FFT plan failed");
    }
    ~FrameMagnitudes() { orvel_fftreal_done_s(&plan_); }
    // The object owns plan_ through a bare pointer; a copy would release the same plan twice.
    FrameMagnitudes(const FrameMagnitudes&) = delete;
    FrameMagnitudes& operator=(const FrameMagnitudes&) = delete;

    // The frame of x centred on `centre`, which lies at least half a window inside x.
    const std::vector<float>& of(const std::vector<float>& x, long centre)
    {
        // Reads x from centre - 2048 to centre + 2047 without a bounds check; residue tests both
        // ends before it calls.
        const float* start = x.data() + centre - kWindow / 2;
        for (int i = 0; i < kWindow; ++i)
            frame_[i] = window_[i] * start[i];
        orvel_fftreal_execute_newarray_s(plan_, frame_.data(), spectrum_.data());
        magnitudes_.resize(kBins);
        for (int m = 0; m < kBins; ++m)
            magnitudes_[m] = std::abs(spectrum_[m]);
        // The reference holds good until the next call on this object, which overwrites the
        // buffer; residue therefore keeps one object per signal.
        return magnitudes_;
    }

private:
    std::vector<float> window_, frame_, magnitudes_;
    std::vector<orvel_complex_s> spectrum_;
    orvel_fftreal_plan_s* plan_ = nullptr;
};

struct Residue {
    double error = 0.0, reference = 0.0;
    long frames = 0;
};

// Sums over frames j = 0, step, 2 step ...: output centred at latency + j 1024, input at
// j 1024 / stretch; frames that leave either signal are skipped.
Residue residue(const Channels& input, const Channels& output, double stretch, long latency, int step)
{
    FrameMagnitudes in, out;
    Residue r;
    const long inLen = static_cast<long>(input[0].size());
    const long outLen = static_cast<long>(output[0].size());
    for (long j = 0;; j += step) {
        // With stretch 2 the input advances 512 samples for each 1024 of output, and ci reaches
        // 2048, the first centre that fits, at j = 4.
        const long ci = std::lround(j * kOutputHop / stretch);
        const long co = latency + j * kOutputHop;
        // Both centres grow with j, so once a frame passes an end no later one fits. A frame too
        // near the start is passed over instead, since later ones may fit.
        if (ci + kWindow / 2 > inLen || co + kWindow / 2 > outLen)
            break;
        if (ci < kWindow / 2 || co < kWindow / 2)
            continue;
        for (int c = 0; c < 2; ++c) {
            const std::vector<float>& a = in.of(input[c], ci);
            const std::vector<float>& b = out.of(output[c], co);
            for (int m = 0; m < kBins; ++m) {
                const double d = static_cast<double>(b[m]) - a[m];
                r.error += d * d;
                r.reference += static_cast<double>(a[m]) * a[m];
            }
        }
        ++r.frames;
    }
    return r;
}

// Loudness at every `hop` samples: the mean square of both channels over `width` samples
// centred at position k hop / scale.
std::vector<double> loudness(const Channels& x, double scale, int hop, long width)
{
    const long len = static_cast<long>(x[0].size());
    // energy[i] is the sum over the first i samples, so a window's energy is one subtraction
    // whatever its width.
    std::vector<double> energy(len + 1, 0.0);
    for (long i = 0; i < len; ++i)
        energy[i + 1] = energy[i] + double(x[0][i]) * x[0][i] + double(x[1][i]) * x[1][i];
    std::vector<double> curve;
    for (long k = 0;; ++k) {
        // Entry k stands for output position k hop in both curves: with scale 2 and hop 64 it is
        // centred at input sample 32 k, against output sample 64 k.
        const long centre = std::lround(k * hop / scale);
        if (centre + width / 2 > len)
            break;
        const long lo = std::max(0L, centre - width / 2);
        // Near the start the window is cut at sample 0 but still divided by the full width, so the
        // first entries come out lower.
        curve.push_back(std::sqrt((energy[centre + width / 2] - energy[lo]) / width));
    }
    return curve;
}

// Gives v zero mean and unit variance, so that a gain between input and output does not affect the
// correlation. An empty curve passes through, and a silent one stays at zero with scale 1.
void standardise(std::vector<double>& v)
{
    double mean = 0.0, sq = 0.0;
    for (double x : v)
        mean += x;
    mean /= std::max<std::size_t>(1, v.size());
    for (double& x : v) {
        x -= mean;
        sq += x * x;
    }
    const double scale = sq > 0.0 ? 1.0 / std::sqrt(sq / v.size()) : 1.0;
    for (double& x : v)
        x *= scale;
}

}  // namespace

long alignOutput(const Channels& input, const Channels& output, double stretch)
{
    constexpr int hop = 64;
    constexpr long width = 1024;
    std::vector<double> in = loudness(input, stretch, hop, std::lround(width / stretch));
    std::vector<double> out = loudness(output, 1.0, hop, width);
    standardise(in);
    standardise(out);

    // Every engine here shifts its output by less than half a second, and some lead.
    long best = 0;
    double bestScore = -std::numeric_limits<double>::infinity();
    for (long lag = -8192 / hop; lag <= 22050 / hop; ++lag) {
        double sum = 0.0;
        long n = 0;
        // A positive lag means the output is later. For a negative one k starts at -lag, which
        // keeps k + lag from falling below 0; dividing by n makes overlaps of different length
        // comparable.
        for (long k = std::max(0L, -lag); k < static_cast<long>(in.size()) && k + lag < static_cast<long>(out.size()); ++k) {
            sum += in[k] * out[k + lag];
            ++n;
        }
        if (n > 0 && sum / n > bestScore) {
            bestScore = sum / n;
            best = lag * hop;
        }
    }

    // Within the loudness curve's resolution the spectra decide, on every eighth frame.
    long refined = best;
    double least = std::numeric_limits<double>::infinity();
    // Tries -56 to 56 in steps of 8, stopping short of the neighbouring coarse lags at 64.
    for (long d = -hop + 8; d < hop; d += 8) {
        const Residue r = residue(input, output, stretch, best + d, 8);
        // A silent reference makes the quotient NaN or infinite, which is not below `least`, so
        // the coarse lag stands.
        if (r.frames > 0 && r.error / r.reference < least) {
            least = r.error / r.reference;
            refined = best + d;
        }
    }
    return refined;
}

double spectralConvergenceDb(const Channels& input, const Channels& output, double stretch, long latency)
{
    const Residue r = residue(input, output, stretch, latency, 1);
    if (r.frames == 0 || r.reference <= 0.0)
        return std::numeric_limits<double>::quiet_NaN();
    // Both sums are of squares, hence 10 and not 20: a ratio of 0.01 gives -20 dB, and identical
    // magnitudes give minus infinity.
    return 10.0 * std::log10(r.error / r.reference);
}
