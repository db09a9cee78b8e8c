// Phase-gradient heap integration: random channel counts, hops, FFT lengths and
// tolerances, channels linked or not, stretch 1 passed through or integrated, frames with
// NaN and infinities, stretches outside any sensible range, and the heap integration called
// on its own.
#include "fuzz_support.h"

#include <vector>

ORVEL_FUZZ_GROUP(rtpghi)
{
    using namespace razuzidtest;
    const int W = pickInt(in, -1, 3);
    const int a = pickInt(in, -1, 1024);
    const int M = pickInt(in, -2, 2048);
    const double tol = pickDouble(in, 1e-9, 0.5);
    // Neither W nor M is capped, so that init sees extreme values. The flag limits the frame
    // loops, and the buffers they need, to sizes that are cheap to run.
    const bool small = W > 0 && W <= 3 && M > 0 && M <= 4096;

    // Half of the inputs run the complete state, the others the heap integration alone.
    if (in.ConsumeBool()) {
        orvel_rtpghi_state_s* p = nullptr;
        int status = orvel_rtpghi_init_s(W, a, M, tol, in.ConsumeBool() ? &p : nullptr);
        expectReported(status, "orvel_rtpghi_init_s");
        if (status != ORVEL_OK || p == nullptr)
            return;
        if (in.ConsumeBool())
            expectReported(orvel_rtpghi_setlinked_s(p, pickInt(in, 0, 1)), "orvel_rtpghi_setlinked_s");
        if (in.ConsumeBool())
            expectReported(orvel_rtpghi_setkeepintegrating_s(p, pickInt(in, 0, 1)),
                           "orvel_rtpghi_setkeepintegrating_s");
        // If small is false, M2 is 0 and no frame runs, so the arrays shrink to the two spare
        // floats. With W = 2 and M = 8, M2 is 5 and each array has 22 floats.
        const std::size_t M2 = small ? static_cast<std::size_t>(M / 2 + 1) : 0;
        std::vector<float> cin(2 * W * M2 + 2), cout(2 * W * M2 + 2);
        const int frames = small ? in.ConsumeIntegralInRange<int>(0, 6) : 0;
        for (int f = 0; f < frames; ++f) {
            fillSamples(in, cin.data(), cin.size());
            // Choosing cin as the output makes the call work in place.
            float* out = in.ConsumeBool() ? cin.data() : cout.data();
            // A quarter of the frames use a stretch of exactly 1; the rest may draw NaN, infinity,
            // zero or a negative value.
            status = orvel_rtpghi_execute_s(p, reinterpret_cast<const orvel_complex_s*>(cin.data()),
                                            in.ConsumeIntegralInRange<int>(0, 3) == 0 ? 1.0 : pickDouble(in, 0.05, 20.0),
                                            reinterpret_cast<orvel_complex_s*>(out));
            expectReported(status, "orvel_rtpghi_execute_s");
            (void)orvel_rtpghi_getstretch_s(p);
            // Linking can also change between frames, when the state already has a history.
            if (in.ConsumeIntegralInRange<int>(0, 7) == 0)
                expectReported(orvel_rtpghi_setlinked_s(p, pickInt(in, 0, 1)), "orvel_rtpghi_setlinked_s");
        }
        expectReported(orvel_rtpghi_done_s(&p), "orvel_rtpghi_done_s");
        return;
    }

    orvel_rtpghiupdate_state_s* u = nullptr;
    int status = orvel_rtpghiupdate_init_s(W, M, tol, in.ConsumeBool() ? &u : nullptr);
    expectReported(status, "orvel_rtpghiupdate_init_s");
    if (status != ORVEL_OK || u == nullptr)
        return;
    const std::size_t M2 = small ? static_cast<std::size_t>(M / 2 + 1) : 1;
    // s and tgrad hold two columns of M2 values each, fgrad and phase one.
    std::vector<float> s(2 * M2), tgrad(2 * M2), fgrad(M2), phase(M2);
    const int frames = small ? in.ConsumeIntegralInRange<int>(0, 4) : 0;
    for (int f = 0; f < frames; ++f) {
        fillSamples(in, s.data(), s.size());
        fillSamples(in, tgrad.data(), tgrad.size());
        fillSamples(in, fgrad.data(), fgrad.size());
        // phase is both the previous and the new phase, so each frame continues from the result of
        // the last, starting at zero.
        status = orvel_rtpghiupdate_execute_s(u, s.data(), tgrad.data(), fgrad.data(), phase.data(),
                                              phase.data());
        expectReported(status, "orvel_rtpghiupdate_execute_s");
    }
    expectReported(orvel_rtpghiupdate_done_s(&u), "orvel_rtpghiupdate_done_s");
}
