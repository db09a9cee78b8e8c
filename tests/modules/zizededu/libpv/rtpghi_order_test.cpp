// The heap integration takes the heap's order from a sort where it can: its phases must be
// those of the heap walk itself, bit for bit, whether magnitudes are distinct, tied, zero or
// NaN, and in place as well as out of place.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "rtpghi_state.h"

namespace {

struct Frame {
    std::vector<float> s, tgrad, fgrad, phasePrev;
};

// The integration as defined: every candidate goes through the library's heap.
std::vector<float> heapWalk(const Frame& f, int M, double tol, const float* randPhase, int randLen,
                            int randId)
{
    const int M2 = M / 2 + 1;
    std::vector<int32_t> mask(M2, 0);
    std::vector<float> out = f.phasePrev;
    orvel_heap_s* heap = orvel_heap_init_s(2 * M2);
    orvel_heap_reset_s(heap, f.s.data());

    float max = f.s[0];
    for (int i = 1; i < 2 * M2; ++i)
        if (f.s[i] > max)
            max = f.s[i];
    const float thr = static_cast<float>(static_cast<double>(max) * tol);
    int remaining = M2;
    for (int m = 0; m < M2; ++m) {
        if (f.s[M2 + m] <= thr) {
            mask[m] = -1;
            remaining--;
        } else {
            orvel_heap_insert_s(heap, m);
        }
    }
    while (remaining > 0 && heap->size > 0) {
        const int i = orvel_heap_delete_s(heap);
        if (i < M2) {
            if (mask[i] != 0)
                continue;
            out[i] = (f.tgrad[M2 + i] + f.tgrad[i]) * 0.5f + f.phasePrev[i];
            mask[i] = 1;
            orvel_heap_insert_s(heap, M2 + i);
            remaining--;
        } else {
            const int m = i - M2;
            if (m != M2 - 1 && mask[m + 1] == 0) {
                out[m + 1] = (f.fgrad[m + 1] + f.fgrad[m]) * 0.5f + out[m];
                mask[m + 1] = 1;
                orvel_heap_insert_s(heap, i + 1);
                remaining--;
            }
            if (m != 0 && mask[m - 1] == 0) {
                out[m - 1] = out[m] - (f.fgrad[m - 1] + f.fgrad[m]) * 0.5f;
                mask[m - 1] = 1;
                orvel_heap_insert_s(heap, i - 1);
                remaining--;
            }
        }
    }
    for (int m = 0; m < M2; ++m)
        if (mask[m] == -1) {
            out[m] = randPhase[randId];
            randId = (randId + 1) % randLen;
        }
    orvel_heap_done_s(heap);
    return out;
}

enum class Magnitudes {
    distinct,     // continuous random values: no two equal
    fewLevels,    // four values only: ties everywhere
    sparseTies,   // distinct, with a few values copied to other bins of either frame
    silentBefore, // the previous frame all zero, as at an onset
    belowTol,     // half the bins far below the tolerance
    withNaN,      // one NaN among distinct values
};

Frame makeFrame(std::mt19937& rng, int M, Magnitudes kind)
{
    const int M2 = M / 2 + 1;
    std::uniform_real_distribution<float> u(0.0f, 1.0f), ph(-3.14159f, 3.14159f);
    std::uniform_int_distribution<int> level(1, 4), bin(0, 2 * M2 - 1);
    Frame f{std::vector<float>(2 * M2), std::vector<float>(2 * M2), std::vector<float>(M2),
            std::vector<float>(M2)};
    for (int i = 0; i < 2 * M2; ++i) {
        f.s[i] = kind == Magnitudes::fewLevels ? 0.25f * level(rng) : u(rng);
        f.tgrad[i] = 40.0f * ph(rng);
    }
    for (int m = 0; m < M2; ++m) {
        f.fgrad[m] = ph(rng);
        f.phasePrev[m] = ph(rng);
    }
    if (kind == Magnitudes::sparseTies)
        for (int k = 0; k < M2 / 8; ++k)
            f.s[bin(rng)] = f.s[bin(rng)];
    if (kind == Magnitudes::silentBefore)
        std::fill(f.s.begin(), f.s.begin() + M2, 0.0f);
    if (kind == Magnitudes::belowTol)
        for (int i = 0; i < 2 * M2; i += 2)
            f.s[i] *= 1e-9f;
    if (kind == Magnitudes::withNaN)
        f.s[bin(rng)] = std::numeric_limits<float>::quiet_NaN();
    return f;
}

// The stream's next frame: this frame's current magnitudes become its previous ones, and the
// current half and both derivatives come from the next frame.
void advanceFrame(Frame& f, const Frame& next, int M2)
{
    std::copy(f.s.begin() + M2, f.s.end(), f.s.begin());
    std::copy(next.s.begin() + M2, next.s.end(), f.s.begin() + M2);
    f.tgrad = next.tgrad;
    f.fgrad = next.fgrad;
}

bool sameBits(const std::vector<float>& a, const float* b)
{
    return std::memcmp(a.data(), b, a.size() * sizeof(float)) == 0;
}

TEST(RtpghiOrder, PhasesAreThoseOfTheHeapWalk)
{
    const double tol = 1e-3;
    const struct {
        Magnitudes kind;
        const char* name;
    } cases[] = {{Magnitudes::distinct, "distinct"},       {Magnitudes::fewLevels, "few levels"},
                 {Magnitudes::sparseTies, "sparse ties"},  {Magnitudes::silentBefore, "silent before"},
                 {Magnitudes::belowTol, "below tolerance"}, {Magnitudes::withNaN, "NaN"}};
    std::mt19937 rng(7);
    for (const auto& c : cases) {
        for (int M : {4, 16, 256, 8192}) {
            orvel_rtpghiupdate_state_s* u = nullptr;
            ASSERT_EQ(orvel_rtpghiupdate_init_s(1, M, tol, &u), ORVEL_OK);
            for (int trial = 0; trial < (M == 8192 ? 3 : 40); ++trial) {
                const Frame f = makeFrame(rng, M, c.kind);
                const std::string where = std::string(c.name) + ", M " + std::to_string(M) +
                                          ", trial " + std::to_string(trial);
                const int randId = u->randPhaseId;
                const std::vector<float> expected =
                    heapWalk(f, M, tol, u->randPhase, u->randPhaseLen, randId);

                std::vector<float> out(f.phasePrev.size());
                ASSERT_EQ(orvel_rtpghiupdate_execute_s(u, f.s.data(), f.tgrad.data(), f.fgrad.data(),
                                                       f.phasePrev.data(), out.data()),
                          ORVEL_OK);
                EXPECT_TRUE(sameBits(expected, out.data())) << where << ", out of place";

                // In place, as the PGHI calls it, from the same position in the random table.
                u->randPhaseId = randId;
                std::vector<float> shared = f.phasePrev;
                ASSERT_EQ(orvel_rtpghiupdate_execute_s(u, f.s.data(), f.tgrad.data(), f.fgrad.data(),
                                                       shared.data(), shared.data()),
                          ORVEL_OK);
                EXPECT_TRUE(sameBits(expected, shared.data())) << where << ", in place";
            }
            orvel_rtpghiupdate_done_s(&u);
        }
    }
}

// Consecutive frames of two channels whose magnitudes move up a frame in the same array, one
// value of the moved half changed now and then: the public call knows nothing of the frame
// before, and each gives the heap walk's phases.
TEST(RtpghiOrder, ConsecutiveFramesKeepThePhasesOfTheHeapWalk)
{
    const double tol = 1e-3;
    const Magnitudes kinds[] = {Magnitudes::distinct, Magnitudes::sparseTies, Magnitudes::fewLevels,
                                Magnitudes::belowTol};
    std::mt19937 rng(13);
    for (Magnitudes kind : kinds) {
        for (int M : {16, 256, 8192}) {
            const int M2 = M / 2 + 1;
            orvel_rtpghiupdate_state_s* u = nullptr;
            ASSERT_EQ(orvel_rtpghiupdate_init_s(2, M, tol, &u), ORVEL_OK);
            Frame channel[2] = {makeFrame(rng, M, kind), makeFrame(rng, M, kind)};
            for (int frame = 0; frame < 8; ++frame) {
                for (int w = 0; w < 2; ++w) {
                    Frame& f = channel[w];
                    advanceFrame(f, makeFrame(rng, M, kind), M2);
                    if (frame == 5)
                        f.s[M2 / 2] *= 0.5f;  // the moved half no longer matches the kept sort
                    const std::string where = "kind " + std::to_string(static_cast<int>(kind)) +
                                              ", M " + std::to_string(M) + ", frame " +
                                              std::to_string(frame) + ", channel " + std::to_string(w);
                    const int randId = u->randPhaseId;
                    const std::vector<float> expected =
                        heapWalk(f, M, tol, u->randPhase, u->randPhaseLen, randId);
                    ASSERT_EQ(orvel_rtpghiupdate_execute_s(u, f.s.data(), f.tgrad.data(), f.fgrad.data(),
                                                           f.phasePrev.data(), f.phasePrev.data()),
                              ORVEL_OK);
                    EXPECT_TRUE(sameBits(expected, f.phasePrev.data())) << where;
                }
            }
            orvel_rtpghiupdate_done_s(&u);
        }
    }
}

// As the PGHI calls it for a stream: each channel's magnitudes move up a frame, and the call
// says so, so that the sort of one frame's current frame serves as the next one's previous
// frame. A frame that does not continue (its moved half changed, as after a frame passed
// through) is sorted afresh; a NaN frame, walked by the heap, keeps no sort for the next.
TEST(RtpghiOrder, StreamsThatContinueKeepThePhasesOfTheHeapWalk)
{
    const double tol = 1e-3;
    const Magnitudes kinds[] = {Magnitudes::distinct, Magnitudes::sparseTies, Magnitudes::fewLevels,
                                Magnitudes::withNaN};
    std::mt19937 rng(17);
    for (Magnitudes kind : kinds) {
        for (int M : {16, 8192}) {
            const int M2 = M / 2 + 1;
            orvel_rtpghiupdate_state_s* u = nullptr;
            ASSERT_EQ(orvel_rtpghiupdate_init_s(2, M, tol, &u), ORVEL_OK);
            Frame channel[2] = {makeFrame(rng, M, kind), makeFrame(rng, M, kind)};
            for (int frame = 0; frame < 8; ++frame) {
                for (int w = 0; w < 2; ++w) {
                    Frame& f = channel[w];
                    advanceFrame(f, makeFrame(rng, M, kind), M2);
                    const bool continues = frame > 0 && frame != 5;
                    if (!continues)
                        f.s[M2 / 2] *= 0.5f;
                    const std::string where = "kind " + std::to_string(static_cast<int>(kind)) +
                                              ", M " + std::to_string(M) + ", frame " +
                                              std::to_string(frame) + ", channel " + std::to_string(w);
                    const std::vector<float> expected =
                        heapWalk(f, M, tol, u->randPhase, u->randPhaseLen, u->randPhaseId);
                    orvel_rtpghiupdate_stream_s(u, f.s.data(), f.tgrad.data(), f.fgrad.data(),
                                                f.phasePrev.data(), f.phasePrev.data(), w, continues);
                    EXPECT_TRUE(sameBits(expected, f.phasePrev.data())) << where;
                }
            }
            orvel_rtpghiupdate_done_s(&u);
        }
    }
}

// The PGHI says a frame continues only where it does: after a frame passed through at
// stretch 1 (no integration) and, linked, where a bin's reference changed channel, the sort is
// made afresh. Its phases equal those of a PGHI that keeps no sort at all.
TEST(RtpghiOrder, KeptSortsChangeNoPhaseOfThePghi)
{
    const int W = 2, a = 64, M = 256, M2 = M / 2 + 1;
    const double stretches[] = {1.5, 1.5, 1.0, 1.5, 0.7, 0.7, 1.0, 1.0, 1.3, 1.3, 1.3};
    std::mt19937 rng(19);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (int linked : {0, 1}) {
        orvel_rtpghi_state_s* kept = nullptr;
        orvel_rtpghi_state_s* fresh = nullptr;
        ASSERT_EQ(orvel_rtpghi_init_s(W, a, M, 1e-4, &kept), ORVEL_OK);
        ASSERT_EQ(orvel_rtpghi_init_s(W, a, M, 1e-4, &fresh), ORVEL_OK);
        ASSERT_EQ(orvel_rtpghi_setlinked_s(kept, linked), ORVEL_OK);
        ASSERT_EQ(orvel_rtpghi_setlinked_s(fresh, linked), ORVEL_OK);
        std::vector<float> in(2 * W * M2), out1(in.size()), out2(in.size());
        for (double stretch : stretches) {
            for (float& v : in)
                v = u(rng);
            for (int w = 0; w <= W; ++w)
                fresh->update->order->slots[w].kept = 0;
            ASSERT_EQ(orvel_rtpghi_execute_s(kept, reinterpret_cast<const orvel_complex_s*>(in.data()), stretch,
                                             reinterpret_cast<orvel_complex_s*>(out1.data())),
                      ORVEL_OK);
            ASSERT_EQ(orvel_rtpghi_execute_s(fresh, reinterpret_cast<const orvel_complex_s*>(in.data()), stretch,
                                             reinterpret_cast<orvel_complex_s*>(out2.data())),
                      ORVEL_OK);
            EXPECT_TRUE(sameBits(out2, out1.data())) << "linked " << linked << ", stretch " << stretch;
        }
        orvel_rtpghi_done_s(&kept);
        orvel_rtpghi_done_s(&fresh);
    }
}

// Without ties the sort alone decides: the heap is never filled.
TEST(RtpghiOrder, DistinctMagnitudesLeaveTheHeapUnused)
{
    std::mt19937 rng(11);
    orvel_rtpghiupdate_state_s* u = nullptr;
    ASSERT_EQ(orvel_rtpghiupdate_init_s(1, 8192, 1e-6, &u), ORVEL_OK);
    const Frame f = makeFrame(rng, 8192, Magnitudes::distinct);
    std::vector<float> out(f.phasePrev.size());
    ASSERT_EQ(orvel_rtpghiupdate_execute_s(u, f.s.data(), f.tgrad.data(), f.fgrad.data(),
                                           f.phasePrev.data(), out.data()),
              ORVEL_OK);
    EXPECT_EQ(u->heap->size, 0);
    EXPECT_EQ(u->order->seedCount, 4097);
    orvel_rtpghiupdate_done_s(&u);
}

}  // namespace
