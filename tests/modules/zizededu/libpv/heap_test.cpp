// The coefficient max-heap: ordering, its tie rules, reset, growth and failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "orvel_test_support.h"

namespace {

// Tests a max-heap of indices whose priorities lie in a separate array: reset names the array,
// insert adds an index, and delete takes out the index with the largest value. The array pointer
// is null after init, so reset comes before the first insert. HeapPtr releases its heap at the end
// of the scope, and drain empties a heap to show its full order. Where allocations are counted,
// the counter is declared before the heap, so it outlives it.
struct HeapPtr {
    orvel_heap_s* h;
    explicit HeapPtr(int capacity) : h(orvel_heap_init_s(capacity)) {}
    ~HeapPtr() { orvel_heap_done_s(h); }
};

// Deletes until the underflow code appears, which therefore must not equal an index in use. The
// heap is left empty, and an index inserted twice is listed twice.
std::vector<int> drain(orvel_heap_s* h)
{
    std::vector<int> order;
    for (int i = orvel_heap_delete_s(h); i != ORVEL_E_UNDERFLOW; i = orvel_heap_delete_s(h))
        order.push_back(i);
    return order;
}

// inserts and expected hold indices into values, not the values themselves.
struct TieCase {
    const char* what;
    std::vector<float> values;
    std::vector<int> inserts;
    std::vector<int> expected;
};

TEST(Heap, DeletesInTheOrderTheTieRulesGive)
{
    // In the {5, 5, 5} case, removing 0 puts the last entry, 2, at the root; its child 1 is equal,
    // not larger, so 2 stays there and leaves before 1.
    const TieCase cases[] = {
        {"equal values leave in insertion order when an insert stays below its parent",
         {3, 1, 3}, {0, 1, 2}, {0, 2, 1}},
        {"the left child wins a tie", {9, 5, 5, 1}, {0, 1, 2, 3}, {0, 1, 2, 3}},
        {"an equal child stops the sinking entry", {5, 5, 5}, {0, 1, 2}, {0, 2, 1}},
        {"a larger later insert rises to the top", {1, 2, 3, 4}, {0, 1, 2, 3}, {3, 2, 1, 0}},
        {"duplicates are kept", {2, 7}, {0, 1, 0, 1}, {1, 1, 0, 0}},
    };
    for (const TieCase& c : cases) {
        // Eight places hold the longest case, so growth plays no part in these orders.
        HeapPtr heap(8);
        ASSERT_NE(heap.h, nullptr);
        orvel_heap_reset_s(heap.h, c.values.data());
        for (int i : c.inserts)
            orvel_heap_insert_s(heap.h, i);
        EXPECT_EQ(drain(heap.h), c.expected) << c.what;
        EXPECT_EQ(heap.h->size, 0) << c.what;
    }
}

TEST(Heap, EmptyHeapUnderflowsSilentlyAndStaysEmpty)
{
    razuzidtest::ErrorCapture errors;
    HeapPtr heap(4);
    const float values[] = {1.0f};
    orvel_heap_reset_s(heap.h, values);
    EXPECT_EQ(orvel_heap_delete_s(heap.h), ORVEL_E_UNDERFLOW);
    EXPECT_EQ(heap.h->size, 0);
    // An insert after the underflow shows that the failed delete did not push the size below zero.
    orvel_heap_insert_s(heap.h, 0);
    EXPECT_EQ(orvel_heap_delete_s(heap.h), 0);
    EXPECT_EQ(orvel_heap_delete_s(heap.h), ORVEL_E_UNDERFLOW);
    EXPECT_TRUE(errors.reports().empty());
}

TEST(Heap, RandomValuesComeOutLargestFirst)
{
    // The fixed seed keeps the sequence the same from run to run.
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> level(0, 20);  // few levels: many ties
    std::vector<float> values(500);
    for (float& v : values)
        v = static_cast<float>(level(rng));
    HeapPtr heap(static_cast<int>(values.size()));
    orvel_heap_reset_s(heap.h, values.data());
    std::vector<int> inserted(values.size());
    for (size_t i = 0; i < values.size(); ++i)
        inserted[i] = static_cast<int>(i);
    std::shuffle(inserted.begin(), inserted.end(), rng);
    for (int i : inserted)
        orvel_heap_insert_s(heap.h, i);

    const std::vector<int> order = drain(heap.h);
    ASSERT_EQ(order.size(), values.size());
    // Values are compared rather than indices, because the order among ties depends on the
    // shuffled inserts.
    for (size_t k = 1; k < order.size(); ++k)
        EXPECT_GE(values[order[k - 1]], values[order[k]]) << "position " << k;
    // Sorted, the indices must be exactly 0 to 499; the order check alone would not notice one
    // lost and another repeated.
    std::vector<int> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    for (size_t i = 0; i < sorted.size(); ++i)
        EXPECT_EQ(sorted[i], static_cast<int>(i));
}

TEST(Heap, ResetForgetsEntriesAndOrdersByTheNewValues)
{
    const float first[] = {1, 2, 3};
    // The reverse of first, so a heap still ordering by the old values would give 2, 1, 0.
    const float second[] = {3, 2, 1};
    HeapPtr heap(3);
    orvel_heap_reset_s(heap.h, first);
    orvel_heap_insert_s(heap.h, 0);
    orvel_heap_insert_s(heap.h, 1);
    orvel_heap_reset_s(heap.h, second);
    EXPECT_EQ(heap.h->size, 0);
    EXPECT_EQ(heap.h->capacity, 3);
    for (int i : {2, 1, 0})
        orvel_heap_insert_s(heap.h, i);
    EXPECT_EQ(drain(heap.h), (std::vector<int>{0, 1, 2}));
}

TEST(Heap, FullHeapDoublesThroughTheLibraryAllocatorAndKeepsItsEntries)
{
    razuzidtest::CountingAllocator memory;
    const float values[] = {4, 9, 1, 7, 3};
    HeapPtr heap(2);
    ASSERT_NE(heap.h, nullptr);
    EXPECT_EQ(memory.allocations(), 2);
    orvel_heap_reset_s(heap.h, values);
    for (int i = 0; i < 5; ++i)
        orvel_heap_insert_s(heap.h, i);
    // The third insert grows the capacity from 2 to 4 and the fifth from 4 to 8. Each growth
    // allocates once, giving 4 with the two from init, and the replaced storage is released,
    // leaving 2 live.
    EXPECT_EQ(heap.h->capacity, 8);
    EXPECT_EQ(heap.h->size, 5);
    EXPECT_EQ(memory.allocations(), 4);
    EXPECT_EQ(memory.liveBlocks(), 2);
    EXPECT_EQ(drain(heap.h), (std::vector<int>{1, 3, 0, 4, 2}));
}

TEST(Heap, FailedGrowthDropsTheInsertAndKeepsTheHeap)
{
    razuzidtest::CountingAllocator memory;
    const float values[] = {1, 2, 3};
    HeapPtr heap(2);
    orvel_heap_reset_s(heap.h, values);
    orvel_heap_insert_s(heap.h, 0);
    orvel_heap_insert_s(heap.h, 1);
    // The count starts at this call, so the next allocation fails, which is the growth needed by
    // the third insert.
    memory.failAllocation(1);
    razuzidtest::ErrorCapture errors;
    orvel_heap_insert_s(heap.h, 2);
    EXPECT_EQ(errors.only().code, ORVEL_E_OUT_OF_MEMORY);
    EXPECT_EQ(errors.only().function, "orvel_heap_grow_s");
    EXPECT_EQ(errors.only().message, "Out of memory.");
    EXPECT_EQ(heap.h->capacity, 2);
    // Index 2 has the largest value and would come first had it been kept.
    EXPECT_EQ(drain(heap.h), (std::vector<int>{1, 0}));
}

TEST(Heap, InitRefusesNonPositiveCapacityAndFailedAllocations)
{
    razuzidtest::CountingAllocator memory;
    for (int capacity : {0, -1})
        EXPECT_EQ(orvel_heap_init_s(capacity), nullptr) << capacity;
    EXPECT_EQ(memory.allocations(), 0);

    // Init allocates twice; when the second fails, the first must be given back, hence no live
    // blocks in either round.
    for (long failing : {1, 2}) {
        memory.failAllocation(failing);
        EXPECT_EQ(orvel_heap_init_s(16), nullptr) << "allocation " << failing;
        EXPECT_EQ(memory.liveBlocks(), 0) << "allocation " << failing;
    }
    // Zero turns the forced failure off, so the init below can succeed.
    memory.failAllocation(0);

    orvel_heap_s* h = orvel_heap_init_s(16);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->size, 0);
    EXPECT_EQ(h->capacity, 16);
    EXPECT_EQ(h->values, nullptr);
    orvel_heap_done_s(h);
    EXPECT_EQ(memory.liveBlocks(), 0);
}

}  // namespace
