// Per-frame transforms: random window and FFT lengths (windows longer than the FFT
// included), directions outside the enumeration, channel counts, both execute functions
// on plans of either direction.
#include "fuzz_support.h"

#include <algorithm>
#include <vector>

ORVEL_FUZZ_GROUP(rtdgtreal)
{
    using namespace razuzidtest;
    const int gl = std::min(pickInt(in, -1, 600), 600);
    const int M = pickInt(in, -1, 1200);
    // The values -1 and 2 lie outside the two directions and test how init answers them.
    const int direction = in.ConsumeIntegralInRange<int>(-1, 2);
    // The window is allocated before init has judged gl, which may still be negative or zero here.
    std::vector<float> g(bufferSize(gl));
    fillSamples(in, g.data(), g.size());

    orvel_rtdgtreal_plan_s* p = nullptr;
    int status = orvel_rtdgtreal_commoninit_s(in.ConsumeBool() ? g.data() : nullptr, gl, M, direction,
                                              in.ConsumeBool() ? &p : nullptr);
    expectReported(status, "orvel_rtdgtreal_commoninit_s");
    if (status != ORVEL_OK || p == nullptr)
        return;

    // M is not capped, so init can see INT_MAX; a plan with M above 16384 is only built and
    // released, which keeps the buffers below small.
    const int runs = M <= 1 << 14 ? in.ConsumeIntegralInRange<int>(0, 4) : 0;
    for (int r = 0; r < runs; ++r) {
        const int W = std::min(pickInt(in, -1, 3), 3);
        const std::size_t channels = bufferSize(W);
        std::vector<float> frames(channels * gl);
        // Each channel has M / 2 + 1 complex coefficients stored as pairs of floats: M = 8 gives 5
        // coefficients, or 10 floats.
        std::vector<float> coefs(channels * 2 * (M / 2 + 1));
        if (in.ConsumeBool()) {
            fillSamples(in, frames.data(), frames.size());
            status = orvel_rtdgtreal_execute_s(p, frames.data(), W, coefs.data());
            expectReported(status, "orvel_rtdgtreal_execute_s");
        } else {
            // The inverse reads coefs and overwrites frames, so only its source needs filling.
            fillSamples(in, coefs.data(), coefs.size());
            status = orvel_rtidgtreal_execute_s(p, coefs.data(), W, frames.data());
            expectReported(status, "orvel_rtidgtreal_execute_s");
        }
    }
    expectReported(orvel_rtdgtreal_done_s(&p), "orvel_rtdgtreal_done_s");
}
