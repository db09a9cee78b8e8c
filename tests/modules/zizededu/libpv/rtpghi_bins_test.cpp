// The per-bin arithmetic in lanes gives the same bits as in plain C: SSE2 and AVX against the
// scalar build, on the sets the lanes were proven over. The fast sets run here; the full ones
// (every float, billions of random pairs; minutes on all cores of a Release build) run with
// ORVEL_LANES_EXHAUSTIVE=1, as the README shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "rtpghi_bins.h"

namespace {

bool exhaustive()
{
    const char* e = std::getenv("ORVEL_LANES_EXHAUSTIVE");
    return e != nullptr && std::string(e) == "1";
}

float fromBits(std::uint32_t b)
{
    float f;
    std::memcpy(&f, &b, sizeof f);
    return f;
}

// The lane builds this processor runs, each checked against the scalar one.
std::vector<const orvel_rtpghi_bins_s*> laneBuilds()
{
    std::vector<const orvel_rtpghi_bins_s*> builds;
    for (int kind : {ORVEL_BINS_SSE2, ORVEL_BINS_AVX})
        if (const orvel_rtpghi_bins_s* b = orvel_rtpghi_bins_get(kind))
            builds.push_back(b);
    return builds;
}

// Runs work(begin, end) over [0, n) in chunks, on every core when the run is long.
template <typename Work>
void forChunks(std::uint64_t n, std::uint64_t chunk, Work work)
{
    const unsigned threads = n > (1u << 24) ? std::max(1u, std::thread::hardware_concurrency()) : 1u;
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t)
        pool.emplace_back([&, t] {
            for (std::uint64_t begin = t * chunk; begin < n; begin += threads * chunk)
                work(begin, std::min(n, begin + chunk));
        });
    for (auto& th : pool)
        th.join();
}

// The first bin whose outputs differ in any bit, or -1.
int firstDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::memcmp(&a[i], &b[i], sizeof(float)) != 0)
            return static_cast<int>(i);
    return -1;
}

// One frame of interleaved coefficients through to_polar of the scalar build and of lanes.
void expectSamePolar(const orvel_rtpghi_bins_s* lanes, const std::vector<float>& in)
{
    const int n = static_cast<int>(in.size() / 2);
    std::vector<float> m0(n), p0(n), m1(n), p1(n);
    orvel_rtpghi_bins_scalar.to_polar(in.data(), n, m0.data(), p0.data());
    lanes->to_polar(in.data(), n, m1.data(), p1.data());
    const int dm = firstDifference(m0, m1), dp = firstDifference(p0, p1);
    ASSERT_EQ(dm, -1) << lanes->name << " magnitude of " << in[2 * dm] << ", " << in[2 * dm + 1];
    ASSERT_EQ(dp, -1) << lanes->name << " phase of " << in[2 * dp] << ", " << in[2 * dp + 1];
}

void expectSameCartesian(const orvel_rtpghi_bins_s* lanes, const std::vector<float>& phase,
                         const std::vector<float>& mag)
{
    const int n = static_cast<int>(phase.size());
    std::vector<float> c0(2 * n), c1(2 * n);
    orvel_rtpghi_bins_scalar.to_cartesian(phase.data(), mag.data(), n, c0.data());
    lanes->to_cartesian(phase.data(), mag.data(), n, c1.data());
    const int d = firstDifference(c0, c1);
    ASSERT_EQ(d, -1) << lanes->name << " coefficient of phase " << phase[d / 2];
}

void expectSameReduction(const orvel_rtpghi_bins_s* lanes, const std::vector<float>& x)
{
    std::vector<float> r0 = x, r1 = x;
    orvel_rtpghi_bins_scalar.reduce_phases(r0.data(), static_cast<int>(x.size()));
    lanes->reduce_phases(r1.data(), static_cast<int>(x.size()));
    const int d = firstDifference(r0, r1);
    ASSERT_EQ(d, -1) << lanes->name << " reduction of " << x[d];
}

// Parts that take every special path: zeros of both signs, the smallest and largest finite
// floats, a subnormal, infinities and NaN.
const float kFixedParts[] = {0.0f,
                             -0.0f,
                             1.0f,
                             -2.5f,
                             std::numeric_limits<float>::denorm_min(),
                             -std::numeric_limits<float>::max(),
                             std::numeric_limits<float>::infinity(),
                             std::numeric_limits<float>::quiet_NaN()};

// Every float (or every 16411th in the fast run) against each fixed part, in both places.
TEST(RtpghiBins, PolarFormOfEveryFloatAgainstFixedPartsIsTheScalarOne)
{
    const std::uint64_t step = exhaustive() ? 1 : 16411, count = (1ull << 32) / step;
    for (const orvel_rtpghi_bins_s* lanes : laneBuilds())
        forChunks(count, 1 << 16, [&](std::uint64_t begin, std::uint64_t end) {
            std::vector<float> in;
            for (float fixed : kFixedParts) {
                in.clear();
                for (std::uint64_t i = begin; i < end; ++i) {
                    const float x = fromBits(static_cast<std::uint32_t>(i * step));
                    in.insert(in.end(), {x, fixed, fixed, x});
                }
                expectSamePolar(lanes, in);
            }
        });
}

// Random bit patterns as parts, which reach every exponent; 4e9 pairs in the full run.
TEST(RtpghiBins, PolarFormOfRandomPairsIsTheScalarOne)
{
    const std::uint64_t pairs = exhaustive() ? 4000000000ull : 1u << 18;
    for (const orvel_rtpghi_bins_s* lanes : laneBuilds())
        forChunks(pairs, 1 << 16, [&](std::uint64_t begin, std::uint64_t end) {
            std::mt19937_64 rng(begin);
            std::vector<float> in(2 * (end - begin));
            for (float& v : in)
                v = fromBits(static_cast<std::uint32_t>(rng()));
            expectSamePolar(lanes, in);
        });
}

// Every float phase in [-3.3, 3.3] (every 2053rd in the fast run), with the values around and
// beyond that range which go to the library, times random magnitudes.
TEST(RtpghiBins, CartesianFormOfEveryReducedPhaseIsTheScalarOne)
{
    const std::uint32_t top = 0x40533333u;  // 3.3f
    const std::uint64_t step = exhaustive() ? 1 : 2053;
    const std::uint64_t count = 2 * (static_cast<std::uint64_t>(top) + 1) / step;
    for (const orvel_rtpghi_bins_s* lanes : laneBuilds()) {
        forChunks(count, 1 << 16, [&](std::uint64_t begin, std::uint64_t end) {
            std::mt19937 rng(static_cast<unsigned>(begin));
            std::uniform_real_distribution<float> magnitude(0.0f, 100.0f);
            std::vector<float> phase, mag;
            for (std::uint64_t i = begin; i < end; ++i) {
                const std::uint64_t k = i * step;  // both signs: bit 0 chooses
                const std::uint32_t bits = static_cast<std::uint32_t>(k >> 1) | (k & 1 ? 0x80000000u : 0u);
                phase.push_back(fromBits(bits));
                mag.push_back(magnitude(rng));
            }
            expectSameCartesian(lanes, phase, mag);
        });
        std::vector<float> edges = {3.2f, 3.2000003f, -3.2000003f, 4.0f, 1e30f, -0.0f, 0.0f,
                                    std::numeric_limits<float>::infinity(),
                                    std::numeric_limits<float>::quiet_NaN(), 1e-40f, 0.785398f, -1.5707964f};
        expectSameCartesian(lanes, edges, std::vector<float>(edges.size(), 1.0f));
    }
}

// Every float (every 65537th in the fast run) reduced to [-pi, pi].
TEST(RtpghiBins, ReductionOfEveryFloatIsTheScalarOne)
{
    const std::uint64_t step = exhaustive() ? 1 : 65537, count = (1ull << 32) / step;
    for (const orvel_rtpghi_bins_s* lanes : laneBuilds())
        forChunks(count, 1 << 16, [&](std::uint64_t begin, std::uint64_t end) {
            std::vector<float> x;
            for (std::uint64_t i = begin; i < end; ++i)
                x.push_back(fromBits(static_cast<std::uint32_t>(i * step)));
            expectSameReduction(lanes, x);
        });
}

// Random analysis phases over three frames, at hops that differ, with the tail bins that
// the lanes leave to the scalar form (lengths that are not a multiple of the lanes).
TEST(RtpghiBins, TimeDerivativeIsTheScalarOne)
{
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> angle(-3.2f, 3.2f);
    for (const orvel_rtpghi_bins_s* lanes : laneBuilds())
        for (int M2 : {1, 3, 4097}) {
            for (int round = 0; round < 20; ++round) {
                std::vector<float> phi(3 * M2);
                for (float& v : phi)
                    v = angle(rng);
                const int hc = 300 + round * 37, hp = 1024 - round * 23;
                const double S = 1.7 * hp;
                const float wc = static_cast<float>(6.283185307179586 * hc / 8192);
                const float wp = static_cast<float>(6.283185307179586 * hp / 8192);
                const float ws = static_cast<float>(S * 6.283185307179586 / 8192);
                std::vector<float> t0(M2), t1(M2);
                orvel_rtpghi_bins_scalar.time_derivative(phi.data(), phi.data() + M2, phi.data() + 2 * M2,
                                                         M2, hc, hp, S, wc, wp, ws, t0.data());
                lanes->time_derivative(phi.data(), phi.data() + M2, phi.data() + 2 * M2, M2, hc, hp, S,
                                       wc, wp, ws, t1.data());
                ASSERT_EQ(firstDifference(t0, t1), -1) << lanes->name << " M2 " << M2;
            }
        }
}

TEST(RtpghiBins, TheWidestBuildIsChosenAndEveryNamedOneExistsOrIsNull)
{
    const orvel_rtpghi_bins_s* best = orvel_rtpghi_bins_get(ORVEL_BINS_BEST);
    ASSERT_NE(best, nullptr);
    EXPECT_EQ(orvel_rtpghi_bins_get(ORVEL_BINS_SCALAR), &orvel_rtpghi_bins_scalar);
    const orvel_rtpghi_bins_s* avx = orvel_rtpghi_bins_get(ORVEL_BINS_AVX);
    const orvel_rtpghi_bins_s* sse2 = orvel_rtpghi_bins_get(ORVEL_BINS_SSE2);
    EXPECT_EQ(best, avx != nullptr ? avx : sse2 != nullptr ? sse2 : &orvel_rtpghi_bins_scalar);
    EXPECT_EQ(orvel_rtpghi_bins_get(-1), nullptr);
}

}  // namespace
