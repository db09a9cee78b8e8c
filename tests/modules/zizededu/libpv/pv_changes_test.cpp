// The phase vocoder through a change of stretch: a steady tone keeps its level per 10 ms
// across the change, as at a steady stretch, and a stream that keeps integrating returns to
// stretch 1 without the jump of the pass-through.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "orvel_test_support.h"
#include "pv_state.h"
#include "rtpghi_state.h"

namespace {

constexpr double kTwoPi = 6.283185307179586476925286766559;
constexpr double kRate = 44100.0;
constexpr int kBlock = 512;
constexpr long kWindow = 441;  // 10 ms

// A 0.5 sine at 500 Hz on every channel (the second 6 dB lower), in blocks of 512 at stretch
// `before` until output sample `at`, then at `after`; the output of every channel.
std::vector<std::vector<float>> render(int channels, bool keep, double before, double after, long at,
                                       long total)
{
    orvel_pv_state_s* p = nullptr;
    EXPECT_EQ(orvel_pv_init_s(channels, kBlock, 10.0, &p), ORVEL_OK);
    if (channels > 1) {
        EXPECT_EQ(orvel_pv_setlinked_s(p, 1), ORVEL_OK);
    }
    EXPECT_EQ(orvel_pv_setkeepintegrating_s(p, keep ? 1 : 0), ORVEL_OK);
    const int largest = orvel_pv_maxinlen_s(p);
    std::vector<std::vector<float>> in(channels, std::vector<float>(largest)), out(channels);
    std::vector<const float*> inPtr(channels);
    std::vector<float*> outPtr(channels);
    long consumed = 0;
    while (static_cast<long>(out[0].size()) < total) {
        const int need = orvel_pv_nextinlen_s(p, kBlock);
        for (int c = 0; c < channels; ++c) {
            for (int i = 0; i < need; ++i)
                in[c][i] = static_cast<float>((c == 0 ? 0.5 : 0.25) *
                                              std::sin(kTwoPi * 500.0 * (consumed + i) / kRate));
            inPtr[c] = in[c].data();
            out[c].resize(out[c].size() + kBlock, 0.0f);
            outPtr[c] = out[c].data() + out[c].size() - kBlock;
        }
        consumed += need;
        const double stretch = static_cast<long>(out[0].size()) - kBlock < at ? before : after;
        orvel_pv_execute_s(p, inPtr.data(), need, channels, kBlock, outPtr.data(), stretch);
    }
    orvel_pv_done_s(&p);
    return out;
}

double levelDb(const std::vector<float>& y, long from)
{
    double energy = 0.0;
    for (long n = from; n < from + kWindow; ++n)
        energy += double(y[n]) * y[n];
    return 10.0 * std::log10(energy / kWindow);
}

// The largest distance of a 10-ms level from `at` on from the mean level of the second before.
double worstDeviationDb(const std::vector<float>& y, long at)
{
    double steady = 0.0;
    int windows = 0;
    for (long n = at - 44100; n + kWindow <= at; n += kWindow, ++windows)
        steady += levelDb(y, n);
    steady /= windows;
    double worst = 0.0;
    for (long n = at; n + kWindow <= static_cast<long>(y.size()); n += kWindow)
        worst = std::max(worst, std::abs(levelDb(y, n) - steady));
    return worst;
}

// Each frame's phase step is taken for the hop that lies between it and the frame before: the
// frame read next after a change still lies the old hop on, and its step used to be taken for
// the new hop (1.25 to 2: 12.9 dB down; 0.5 to 2: 10.4; 2 to 1.25: 4.5; 1 to 1.25: 1.9). Back
// at stretch 1, a stream set to keep integrating goes on from its own phases, where the
// pass-through would take the analysis phases (0.5 to 1: 8.6 dB; 2 to 1: 1.4). Within 0.5 dB
// here, as at a steady stretch (0.2 to 0.35 dB), channels linked or not.
TEST(PhaseVocoderChanges, ASteadyToneKeepsItsLevelThroughAChangeOfStretch)
{
    struct Case {
        double before, after;
        bool keep;
        int channels;
    };
    const Case cases[] = {
        {1.25, 2.0, false, 1}, {0.5, 2.0, false, 1}, {2.0, 1.25, false, 1}, {1.0, 1.25, false, 1},
        {0.8, 1.25, false, 2}, {0.5, 1.0, true, 1},  {2.0, 1.0, true, 1},   {1.25, 1.0, true, 2},
    };
    const long at = 66150, total = 110250;
    for (const Case& c : cases) {
        const std::string what = std::to_string(c.before) + " to " + std::to_string(c.after) +
                                 (c.keep ? ", keeping integrating" : "") + ", " +
                                 std::to_string(c.channels) + " channels";
        const auto out = render(c.channels, c.keep, c.before, c.after, at, total);
        for (int ch = 0; ch < c.channels; ++ch)
            EXPECT_LE(worstDeviationDb(out[ch], at), 0.5) << what << ", channel " << ch;
    }
}

// Keeping integrating changes nothing until the stream first leaves stretch 1: it still
// passes its input through there, bit for bit as without it. Set back to 0, stretch 1
// passes through again.
TEST(PhaseVocoderChanges, KeepingIntegratingPassesStretchOneThroughUntilTheStreamLeavesIt)
{
    const long total = 30720;
    const auto plain = render(1, false, 1.0, 1.0, 0, total);
    const auto kept = render(1, true, 1.0, 1.0, 0, total);
    EXPECT_EQ(plain[0], kept[0]);

    orvel_pv_state_s* p = nullptr;
    ASSERT_EQ(orvel_pv_init_s(1, kBlock, 10.0, &p), ORVEL_OK);
    ASSERT_EQ(orvel_pv_setkeepintegrating_s(p, 1), ORVEL_OK);
    std::vector<float> in(orvel_pv_maxinlen_s(p), 0.25f), out(kBlock);
    const float* inPtr = in.data();
    float* outPtr = out.data();
    const auto block = [&](double stretch) {
        orvel_pv_execute_s(p, &inPtr, orvel_pv_nextinlen_s(p, kBlock), 1, kBlock, &outPtr, stretch);
    };
    for (int k = 0; k < 4; ++k)
        block(1.0);
    EXPECT_EQ(p->pghi->integrated, 0);
    for (int k = 0; k < 8; ++k)
        block(2.0);
    for (int k = 0; k < 8; ++k)
        block(1.0);
    EXPECT_EQ(p->pghi->integrated, 1);
    ASSERT_EQ(orvel_pv_setkeepintegrating_s(p, 0), ORVEL_OK);
    for (int k = 0; k < 8; ++k)
        block(1.0);
    EXPECT_EQ(p->pghi->integrated, 0);
    orvel_pv_done_s(&p);
}

TEST(PhaseVocoderChanges, KeepingIntegratingRefusesBadArguments)
{
    razuzidtest::ErrorCapture errors;
    orvel_pv_state_s* p = nullptr;
    ASSERT_EQ(orvel_pv_init_s(1, kBlock, 10.0, &p), ORVEL_OK);
    const razuzidtest::Refusal cases[] = {
        {orvel_pv_setkeepintegrating_s(nullptr, 1), ORVEL_E_NULL_ARGUMENT,
         "orvel_pv_setkeepintegrating_s", "p is a null-pointer."},
        {orvel_rtpghi_setkeepintegrating_s(nullptr, 1), ORVEL_E_NULL_ARGUMENT,
         "orvel_rtpghi_setkeepintegrating_s", "p is a null-pointer."},
        {orvel_pv_setkeepintegrating_s(p, 2), ORVEL_E_OUT_OF_RANGE, "orvel_rtpghi_setkeepintegrating_s",
         "keep must be 0 or 1 (passed 2)"},
        {orvel_rtpghi_setkeepintegrating_s(p->pghi, -1), ORVEL_E_OUT_OF_RANGE,
         "orvel_rtpghi_setkeepintegrating_s", "keep must be 0 or 1 (passed -1)"},
    };
    razuzidtest::expectRefusals(errors, cases);
    EXPECT_EQ(p->pghi->keepIntegrating, 0);  // the refusals changed nothing
    orvel_pv_done_s(&p);
}

}  // namespace
