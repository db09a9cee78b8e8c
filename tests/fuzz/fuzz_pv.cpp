// Phase vocoder: random channel counts, block lengths and largest speeds (NaN, infinite,
// zero and negative ones included), then block sequences as the scaling source runs them,
// with stretches anywhere (NaN, infinities, zero, negative, huge), input lengths that
// differ from the request, missing and surplus channels, channels linked or not, stretch 1
// passed through or integrated once left, and resets of the stream between blocks.
#include "fuzz_stream.h"

#include <algorithm>
#include <cmath>

ORVEL_FUZZ_GROUP(pv)
{
    using namespace razuzidtest;
    const int numChans = std::min(pickInt(in, -1, 2), 3);
    const int bufLen = std::min(pickInt(in, -1, 1024), 1 << 20);
    const double maxSpeed = pickDouble(in, 0.05, 12.0);

    orvel_pv_state_s* p = nullptr;
    int status = orvel_pv_init_s(numChans, bufLen, maxSpeed, in.ConsumeBool() ? &p : nullptr);
    expectReported(status, "orvel_pv_init_s");
    if (status != ORVEL_OK || p == nullptr)
        return;

    // Linked channels and split frames (or a refused value) now and then, before the first
    // frame or later.
    if (in.ConsumeBool())
        expectReported(orvel_pv_setlinked_s(p, pickInt(in, 0, 1)), "orvel_pv_setlinked_s");
    if (in.ConsumeBool())
        expectReported(orvel_pv_setsplit_s(p, pickInt(in, 0, 1)), "orvel_pv_setsplit_s");
    if (in.ConsumeBool())
        expectReported(orvel_pv_setkeepintegrating_s(p, pickInt(in, 0, 1)), "orvel_pv_setkeepintegrating_s");

    bool clean = true;
    const int blocks = in.ConsumeIntegralInRange<int>(0, 24);
    const int largest = std::min(2 * bufLen + 16, 1 << 15);
    for (int b = 0; b < blocks && in.remaining_bytes() > 0; ++b) {
        const int outLen = std::min(pickInt(in, -1, largest), largest);
        const int need = orvel_pv_nextinlen_s(p, outLen);
        expectReported(need, "orvel_pv_nextinlen_s");
        if (outLen >= 0 && need < 0)
            fail("orvel_pv_nextinlen_s refused a valid length", need);
        // Mostly what was asked for, sometimes a little more or less, or anything.
        int inLen = need;
        switch (in.ConsumeIntegralInRange<int>(0, 7)) {
        case 0: inLen = need + in.ConsumeIntegralInRange<int>(-3, 3); break;
        case 1: inLen = pickInt(in, -1, 4 * largest); break;
        default: break;
        }
        inLen = std::min(inLen, 1 << 17);
        const int chanNo = std::min(pickInt(in, -1, numChans + 1), numChans + 2);
        // Stretch 1 now and then, where a stream passes through or keeps integrating.
        const double stretch = in.ConsumeIntegralInRange<int>(0, 3) == 0 ? 1.0 : pickDouble(in, 0.08, 12.0);
        Channels input(in, chanNo, inLen, true, false);
        Channels output(in, chanNo, outLen, false, false);
        clean = clean && input.clean;
        if (in.ConsumeIntegralInRange<int>(0, 15) == 0)
            expectReported(orvel_pv_setlinked_s(p, pickInt(in, 0, 1)), "orvel_pv_setlinked_s");
        if (in.ConsumeIntegralInRange<int>(0, 15) == 0)
            expectReported(orvel_pv_setsplit_s(p, pickInt(in, 0, 1)), "orvel_pv_setsplit_s");
        if (in.ConsumeIntegralInRange<int>(0, 15) == 0)
            expectReported(orvel_pv_setkeepintegrating_s(p, pickInt(in, 0, 1)), "orvel_pv_setkeepintegrating_s");
        if (in.ConsumeIntegralInRange<int>(0, 15) == 0 && orvel_pv_reset_s(p) != ORVEL_OK)
            fail("orvel_pv_reset_s refused a phase vocoder", b);
        status = orvel_pv_execute_s(p, input.readable(), inLen, chanNo, outLen, output.writable(), stretch);
        expectReported(status, "orvel_pv_execute_s");
        if (clean && (status == ORVEL_OK || isShortfall(status)) && !output.finite(chanNo, outLen))
            fail("the phase vocoder made NaN or infinity from finite input", b);
    }
    // The queries answer whatever state the blocks left.
    if (orvel_pv_synhop_s(p) <= 0 || orvel_pv_latency_s(p) <= 0 || orvel_pv_maxinlen_s(p) <= bufLen ||
        orvel_pv_inputahead_s(p) < 0)
        fail("a phase vocoder query gave no length", 0);
    expectReported(orvel_pv_done_s(&p), "orvel_pv_done_s");
}
