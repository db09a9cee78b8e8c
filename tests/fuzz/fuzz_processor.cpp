// Block processor: random windows, hops, FFT lengths, delays and block limits, the copy
// callback or one that changes the coefficients, random block sequences of any input and
// output lengths and channel counts, analysis hops changed between blocks.
#include "fuzz_callbacks.h"
#include "fuzz_stream.h"

#include <algorithm>

ORVEL_FUZZ_GROUP(processor)
{
    using namespace razuzidtest;
    // Values below zero and just above ORVEL_TRUNCGAUSS005 are included, so init also has to cope
    // with shapes beyond that range.
    const int shape = in.ConsumeIntegralInRange<int>(-1, ORVEL_TRUNCGAUSS005 + 1);
    const int gl = std::min(pickInt(in, -1, 512), 512);
    const int a = pickInt(in, -1, 600);
    const int M = std::min(pickInt(in, -1, 1024), 1 << 14);
    const int numChans = std::min(pickInt(in, -1, 3), 3);
    // The cap matters beyond init: bufLenMax is the base for the block lengths below, and adding
    // to an uncapped INT_MAX would overflow.
    const int bufLenMax = std::min(pickInt(in, -1, 2000), 1 << 16);
    const int procdelay = pickInt(in, -1, 2600);

    orvel_rtdgtreal_processor_state_s* p = nullptr;
    int status = orvel_rtdgtreal_processor_init_win_s(static_cast<orvel_firwin>(shape), gl, a, M, numChans,
                                                      bufLenMax, procdelay, in.ConsumeBool() ? &p : nullptr);
    expectReported(status, "orvel_rtdgtreal_processor_init_win_s");
    if (status != ORVEL_OK || p == nullptr)
        return;

    // The callback gets the address of gain, so gain is declared outside the branch and lives
    // until the processor is released.
    float gain = in.ConsumeFloatingPointInRange<float>(-2.0f, 2.0f);
    if (in.ConsumeBool()) {
        status = orvel_rtdgtreal_processor_setcallback_s(p, &orvelfuzz_scale_callback, &gain);
        expectReported(status, "orvel_rtdgtreal_processor_setcallback_s");
    }

    // Once an input block holds an odd value, clean stays false for the rest of the run, since the
    // processor may carry samples over into later blocks.
    bool clean = true;
    const int blocks = in.ConsumeIntegralInRange<int>(0, 24);
    for (int b = 0; b < blocks && in.remaining_bytes() > 0; ++b) {
        if (in.ConsumeIntegralInRange<int>(0, 5) == 0) {
            status = orvel_rtdgtreal_processor_setanaa_s(p, pickInt(in, -1, 1200));
            expectReported(status, "orvel_rtdgtreal_processor_setanaa_s");
        }
        // Blocks may exceed the limit given to init. With bufLenMax 2000 the usual range ends at
        // 2050, and a pick of INT_MAX becomes 6096.
        const int inLen = std::min(pickInt(in, -1, bufLenMax + 50), bufLenMax + 4096);
        const int outLen = std::min(pickInt(in, -1, bufLenMax + 50), bufLenMax + 4096);
        const int chanNo = std::min(pickInt(in, -1, numChans + 1), numChans + 2);
        Channels input(in, chanNo, inLen, true, true);
        Channels output(in, chanNo, outLen, false, true);
        clean = clean && input.clean;
        // About half of the blocks pass no input array at all, while inLen and chanNo keep their
        // values.
        status = orvel_rtdgtreal_processor_execute_gen_s(p, in.ConsumeBool() ? input.readable() : nullptr,
                                                         inLen, chanNo, outLen, output.writable());
        expectReported(status, "orvel_rtdgtreal_processor_execute_gen_s");
        // Windows and duals are finite for the Hann window, so clean input stays finite.
        if (clean && shape == ORVEL_HANN && a <= gl && gl <= M && (status == ORVEL_OK || isShortfall(status)) &&
            !output.finite(chanNo, outLen))
            fail("the processor made NaN or infinity from finite input", b);
    }
    expectReported(orvel_rtdgtreal_processor_done_s(&p), "orvel_rtdgtreal_processor_done_s");
}
