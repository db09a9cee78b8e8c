/*
 * Times the bare FFT work on a fixed test frame, to give a cost that the engine's own time can be
 * divided by.
 */
#include "fft_floor.h"

#include <stdexcept>
#include <vector>

#include "cpu_clock.h"
#include "kissfft_wrappers.h"

double fftFloorMsPerOutputSecond(int frames, int rate)
{
    constexpr int kFft = 8192;
    constexpr int kBins = kFft / 2 + 1;
    std::vector<float> frame(kFft);
    std::vector<orvel_complex_s> spectrum(kBins);
    // A repeatable spread of values from -0.5 to 0.499: i = 1 gives 919 / 1000 - 0.5 = 0.419.
    for (int i = 0; i < kFft; ++i)
        frame[i] = static_cast<float>((i * 7919) % 1000) / 1000.0f - 0.5f;

    orvel_fftreal_plan_s* forward = nullptr;
    orvel_fftreal_plan_s* inverse = nullptr;
    if (orvel_fftreal_init_common_s(kFft, 1, frame.data(), spectrum.data(), 0, &forward) != ORVEL_OK ||
        orvel_fftreal_init_common_s(kFft, 1, spectrum.data(), frame.data(), 1, &inverse) != ORVEL_OK)
        throw std::runtime_error("FFT plan failed");

    const double start = threadCpuSeconds();
    for (int f = 0; f < frames; ++f) {
        for (int channel = 0; channel < 2; ++channel) {
            orvel_fftreal_execute_newarray_s(forward, frame.data(), spectrum.data());
            orvel_ifftreal_execute_newarray_s(inverse, spectrum.data(), frame.data());
            // Keeps the values bounded from round to round; costs one pass, well below an FFT.
            for (float& v : frame)
                v *= 1.0f / kFft;
        }
    }
    const double seconds = threadCpuSeconds() - start;

    orvel_fftreal_done_s(&forward);
    orvel_fftreal_done_s(&inverse);
    const double framesPerOutputSecond = static_cast<double>(rate) / 1024.0;
    // Milliseconds per frame times frames per output second: 44100 / 1024 is 43.07, so 0.1 ms a
    // frame gives 4.31. frames must be above zero, as it is a divisor.
    return 1000.0 * seconds / frames * framesPerOutputSecond;
}
