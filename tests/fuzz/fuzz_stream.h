// Channel buffers for the streaming groups: chanNo channels of a given length, each
// pointer present or, now and then, null.
#pragma once

#include <vector>

#include "fuzz_support.h"

namespace razuzidtest {

struct Channels {
    std::vector<std::vector<float>> data;
    std::vector<float*> ptrs;
    bool clean = true;

    // count channels of max(length, 1) samples; fill with samples when asked.
    Channels(FuzzedDataProvider& in, int count, int length, bool fill, bool allowNull)
        : data(static_cast<std::size_t>(count > 0 ? count : 1), std::vector<float>(bufferSize(length)))
    {
        for (auto& d : data) {
            if (fill)
                clean = fillSamples(in, d.data(), d.size()) && clean;
            ptrs.push_back(d.data());
        }
        if (allowNull && count > 0 && in.ConsumeIntegralInRange<int>(0, 15) == 0)
            ptrs[in.ConsumeIntegralInRange<int>(0, count - 1)] = nullptr;
    }

    const float* const* readable() const { return ptrs.data(); }
    float* const* writable() { return ptrs.data(); }

    bool finite(int count, int length) const
    {
        for (int c = 0; c < count && c < static_cast<int>(data.size()); ++c)
            for (int i = 0; i < length && i < static_cast<int>(data[c].size()); ++i)
                if (!(data[c][i] == data[c][i]) || data[c][i] > 1e30f || data[c][i] < -1e30f)
                    return false;
        return true;
    }
};

}  // namespace razuzidtest
