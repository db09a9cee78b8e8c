// Coefficient heap: random insert and delete sequences over random values, small
// capacities that must grow (and growth that fails), resets to other value arrays.
#include "fuzz_support.h"

#include <cmath>
#include <vector>

ORVEL_FUZZ_GROUP(heap)
{
    using namespace razuzidtest;
    const int capacity = pickInt(in, 1, 40);
    std::vector<float> values(in.ConsumeIntegralInRange<std::size_t>(1, 300));
    fillSamples(in, values.data(), values.size());
    const bool noNaN = in.ConsumeBool();
    if (noNaN)
        for (float& v : values)
            if (std::isnan(v))
                v = 0.0f;

    orvel_heap_s* h = orvel_heap_init_s(capacity);
    if (h == nullptr)
        return;
    if (capacity <= 0)
        fail("orvel_heap_init_s made a heap without room", capacity);
    orvel_heap_reset_s(h, values.data());

    float lastDeleted = INFINITY;
    const int steps = in.ConsumeIntegralInRange<int>(0, 400);
    for (int s = 0; s < steps && in.remaining_bytes() > 0; ++s) {
        switch (in.ConsumeIntegralInRange<int>(0, 9)) {
        case 0:
            orvel_heap_reset_s(h, values.data());
            lastDeleted = INFINITY;
            break;
        case 1:
        case 2:
        case 3: {
            const int top = orvel_heap_delete_s(h);
            if (top == ORVEL_E_UNDERFLOW) {
                if (h->size != 0)
                    fail("orvel_heap_delete_s refused a heap that holds entries", h->size);
                break;
            }
            if (top < 0 || static_cast<std::size_t>(top) >= values.size())
                fail("orvel_heap_delete_s returned an index never inserted", top);
            // Without NaN the values come out largest first until the next insert.
            if (noNaN && values[top] > lastDeleted)
                fail("orvel_heap_delete_s returned a larger value after a smaller one", top);
            lastDeleted = values[top];
            break;
        }
        default: {
            const int index = in.ConsumeIntegralInRange<int>(0, static_cast<int>(values.size()) - 1);
            const int before = h->size;
            orvel_heap_insert_s(h, index);
            // A failed growth may drop the index, never more, and then reports it.
            if (h->size != before + 1 && h->size != before)
                fail("orvel_heap_insert_s changed the size by more than one", h->size);
            expectReported(h->size == before ? ORVEL_E_OUT_OF_MEMORY : ORVEL_OK,
                           "orvel_heap_insert_s, a dropped index and its report");
            if (h->size > h->capacity)
                fail("orvel_heap_insert_s went past the capacity", h->size);
            lastDeleted = INFINITY;
            break;
        }
        }
    }
    orvel_heap_done_s(h);
}
