// Window shapes and dual windows: every shape and values outside the enumeration, random
// lengths, hops and channel counts, windows with zeros, NaN and infinities.
#include "fuzz_support.h"

#include <algorithm>
#include <vector>

ORVEL_FUZZ_GROUP(windows)
{
    using namespace razuzidtest;
    // Window lengths stay within the buffers given; hops and FFT lengths go to the edges.
    const int gl = std::min(pickInt(in, -2, 2048), 2048);
    const int a = pickInt(in, -2, 1100);
    const int M = pickInt(in, -2, 4200);
    std::vector<float> g(bufferSize(gl));

    const int shape = in.ConsumeIntegralInRange<int>(-2, ORVEL_TRUNCGAUSS005 + 2);
    int status = orvel_firwin_s(static_cast<orvel_firwin>(shape), gl,
                                in.ConsumeBool() ? g.data() : nullptr);
    expectReported(status, "orvel_firwin_s");
    if (status != ORVEL_OK || in.ConsumeBool())
        fillSamples(in, g.data(), g.size());

    // The diagonal needs a entries; a length the function cannot use gets one.
    if (a <= 1 << 16) {
        std::vector<float> d(bufferSize(a));
        status = orvel_gabframediag_s(g.data(), gl, a, M, in.ConsumeBool() ? d.data() : nullptr);
        expectReported(status, "orvel_gabframediag_s");
    }

    const bool inPlace = in.ConsumeBool();
    std::vector<float> gd(g.size());
    status = orvel_gabdual_painless_s(in.ConsumeBool() ? g.data() : nullptr, gl, a, M,
                                      inPlace ? g.data() : gd.data());
    expectReported(status, "orvel_gabdual_painless_s");
}
