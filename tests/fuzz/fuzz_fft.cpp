// Real FFT plans: random lengths (odd, negative, huge, with large prime factors), channel
// counts and in-place or separate arrays, executed in both directions.
#include "fuzz_support.h"

#include <vector>

ORVEL_FUZZ_GROUP(fftreal)
{
    using namespace razuzidtest;
    const int L = pickInt(in, -4, 1200);
    const int W = pickInt(in, -1, 4);
    const bool inverse = in.ConsumeBool();
    const bool inPlace = in.ConsumeBool();
    // Large plans are only built and destroyed; executing them would only cost time.
    const bool executable = L > 0 && W > 0 && (static_cast<long long>(L) + 2) * W <= (1 << 15);

    const std::size_t floats = executable ? static_cast<std::size_t>(L + 2) * W : 2;
    std::vector<float> a(floats), b(floats);
    fillSamples(in, a.data(), a.size());

    orvel_fftreal_plan_s* plan = nullptr;
    int status = orvel_fftreal_init_common_s(L, W, a.data(), inPlace ? a.data() : b.data(),
                                             inverse ? 1 : 0, in.ConsumeBool() ? &plan : nullptr);
    expectReported(status, "orvel_fftreal_init_common_s");
    if (status != ORVEL_OK || plan == nullptr)
        return;

    const int runs = executable ? in.ConsumeIntegralInRange<int>(0, 3) : 0;
    for (int r = 0; r < runs; ++r) {
        // Separate arrays for an in-place plan, or the same array for a separate one, too.
        const bool same = in.ConsumeBool() ? inPlace : !inPlace;
        float* src = a.data();
        float* dst = same ? a.data() : b.data();
        if (inverse)
            status = orvel_ifftreal_execute_newarray_s(plan, reinterpret_cast<orvel_complex_s*>(src), dst);
        else
            status = orvel_fftreal_execute_newarray_s(plan, src, reinterpret_cast<orvel_complex_s*>(dst));
        expectReported(status, "orvel_fftreal execute");
        if (same && !inPlace && status != ORVEL_E_NULL_ARGUMENT)
            fail("a plan made for separate arrays ran in place", status);
    }
    expectReported(orvel_fftreal_done_s(&plan), "orvel_fftreal_done_s");
}
