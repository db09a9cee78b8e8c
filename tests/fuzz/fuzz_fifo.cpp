// Analysis and synthesis FIFOs: random sizes, delays, hops and channel counts, random
// sequences of writes, reads and hop changes with missing or surplus channels, every
// count and sample compared with a plain model of the stream.
#include "fuzz_support.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <vector>

namespace {

using namespace razuzidtest;

// fillSamples can plant NaN, which never equals itself, so a NaN that comes through as NaN has to
// count as a match.
bool same(float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); }

// Mirrors each accepted write, released frame and hop change in per-channel deques, then holds the
// FIFO's counts and samples against them. All channels buffer equally many samples, so model[0]
// stands for the fill level of each of them.
void analysisRun(FuzzedDataProvider& in)
{
    // pickInt may return INT_MAX or INT_MIN whatever its range is. The outer min caps the values
    // that size buffers, while negative and zero ones still reach init.
    const int fifoLen = std::min(pickInt(in, -1, 600), 600);
    const int procDelay = pickInt(in, -1, 300);
    const int winLen = std::min(pickInt(in, -1, 200), 200);
    int hop = pickInt(in, -1, 250);
    const int numChans = std::min(pickInt(in, -1, 3), 3);

    orvel_analysis_fifo_state_s* p = nullptr;
    int status = orvel_analysis_fifo_init_s(fifoLen, procDelay, winLen, hop, numChans,
                                            in.ConsumeBool() ? &p : nullptr);
    expectReported(status, "orvel_analysis_fifo_init_s");
    if (status != ORVEL_OK || p == nullptr)
        return;
    // This has to come before the model is built, since procDelay sizes its deques and pickInt can
    // make it as large as INT_MAX.
    if (procDelay > fifoLen)
        fail("orvel_analysis_fifo_init_s accepted a delay longer than the FIFO", procDelay);

    // The model: per channel the samples buffered, oldest first, starting with the delay.
    std::vector<std::deque<float>> model(numChans, std::deque<float>(procDelay, 0.0f));
    // Channels lie one after another, so sample i of channel c is at c * winLen + i.
    std::vector<float> frame(static_cast<std::size_t>(numChans) * winLen);
    const int steps = in.ConsumeIntegralInRange<int>(0, 40);
    for (int s = 0; s < steps && in.remaining_bytes() > 0; ++s) {
        // Half of the steps write (0 to 2), a third read (3 and 4) and a sixth change the hop (5).
        const int action = in.ConsumeIntegralInRange<int>(0, 5);
        if (action <= 2) {
            const int len = std::min(pickInt(in, -1, 400), 400);
            const int W = std::min(pickInt(in, -1, numChans + 1), numChans + 1);
            // At least one buffer is made even for W <= 0, so that ptrs is never empty when its
            // data pointer is passed.
            std::vector<std::vector<float>> data(std::max(W, 1), std::vector<float>(bufferSize(len)));
            std::vector<const float*> ptrs;
            for (auto& d : data) {
                fillSamples(in, d.data(), d.size());
                ptrs.push_back(d.data());
            }
            // One write in eight with channels present gets a null pointer for one of them.
            if (W > 0 && in.ConsumeIntegralInRange<int>(0, 7) == 0)
                ptrs[in.ConsumeIntegralInRange<int>(0, W - 1)] = nullptr;
            const int got = orvel_analysis_fifo_write_s(p, ptrs.data(), len, W);
            expectReported(got, "orvel_analysis_fifo_write_s");
            // A refused write must leave the stream as it was, so the model is not touched; later
            // reads would show a difference.
            if (got < 0)
                continue;
            // A write that does not fit is taken in part: with fifoLen 600, 590 samples buffered
            // and len 50, got must be 10.
            const long room = fifoLen - static_cast<long>(model[0].size());
            if (got != std::min<long>(len, room))
                fail("orvel_analysis_fifo_write_s took a count other than the free room allows", got);
            // Missing channels are fed zeros and surplus ones are ignored. Every deque thus grows
            // by got, which keeps the channels aligned.
            for (int c = 0; c < numChans; ++c)
                for (int i = 0; i < got; ++i)
                    model[c].push_back(c < W ? data[c][i] : 0.0f);
        } else if (action <= 4) {
            const int got = orvel_analysis_fifo_read_s(p, frame.data());
            expectReported(got, "orvel_analysis_fifo_read_s");
            // A frame needs winLen samples to fill it and hop samples to drop afterwards. With
            // winLen 100 and hop 150, 120 buffered samples release nothing yet.
            const long have = static_cast<long>(model[0].size());
            const bool ready = have >= winLen && have >= hop;
            if (got != (ready ? winLen : 0))
                fail("orvel_analysis_fifo_read_s released a frame at the wrong time", got);
            if (!ready)
                continue;
            for (int c = 0; c < numChans; ++c) {
                for (int i = 0; i < winLen; ++i)
                    if (!same(frame[static_cast<std::size_t>(c) * winLen + i], model[c][i]))
                        fail("orvel_analysis_fifo_read_s gave a frame with the wrong samples", i);
                // Only hop samples leave the model. When hop is below winLen, the remaining winLen
                // - hop samples are the start of the next frame.
                model[c].erase(model[c].begin(), model[c].begin() + hop);
            }
        } else {
            const int newHop = pickInt(in, -1, 250);
            status = orvel_analysis_fifo_sethop_s(p, newHop);
            expectReported(status, "orvel_analysis_fifo_sethop_s");
            // A refused hop leaves the old one in force, so the model follows only an accepted
            // change.
            if (status == ORVEL_OK)
                hop = newHop;
        }
    }
    expectReported(orvel_analysis_fifo_done_s(&p), "orvel_analysis_fifo_done_s");
}

// Models overlap-add: each accepted frame is summed into partial, and the sums that no later frame
// can change move on to finalSamples, from which reads are served.
void synthesisRun(FuzzedDataProvider& in)
{
    const int fifoLen = std::min(pickInt(in, -1, 600), 600);
    const int winLen = std::min(pickInt(in, -1, 200), 200);
    const int hop = std::min(pickInt(in, -1, 250), 250);
    const int numChans = std::min(pickInt(in, -1, 3), 3);

    orvel_synthesis_fifo_state_s* p = nullptr;
    int status = orvel_synthesis_fifo_init_s(fifoLen, winLen, hop, numChans, in.ConsumeBool() ? &p : nullptr);
    expectReported(status, "orvel_synthesis_fifo_init_s");
    if (status != ORVEL_OK || p == nullptr)
        return;

    // The model: per channel the final samples and the partial sums that follow them.
    const long ringLen = static_cast<long>(fifoLen) + winLen + 1;
    // finalSamples starts empty, while partial holds exactly winLen sums per channel throughout,
    // zero at first.
    std::vector<std::deque<float>> finalSamples(numChans);
    std::vector<std::deque<float>> partial(numChans, std::deque<float>(winLen, 0.0f));
    std::vector<float> frame(static_cast<std::size_t>(numChans) * winLen);
    const int steps = in.ConsumeIntegralInRange<int>(0, 40);
    for (int s = 0; s < steps && in.remaining_bytes() > 0; ++s) {
        if (in.ConsumeBool()) {
            fillSamples(in, frame.data(), frame.size());
            const int got = orvel_synthesis_fifo_write_s(p, frame.data());
            expectReported(got, "orvel_synthesis_fifo_write_s");
            // The room is fifoLen + winLen minus the unread samples. With 600 and 200, and 650
            // samples unread, 150 are left, so a frame of 200 must be turned away with 0 and no
            // report.
            const long room = ringLen - 1 - static_cast<long>(finalSamples[0].size());
            // The advance must fit as well as the frame, or unread samples would be lost.
            if (got != (room >= winLen && room >= hop ? winLen : 0))
                fail("orvel_synthesis_fifo_write_s took a frame at the wrong time", got);
            if (got == 0)
                continue;
            // Adding comes before shifting, because the first hop sums are final only once this
            // frame is in them. Each shift appends a zero, so partial keeps its length even for a
            // hop beyond the window: winLen 4 and hop 6 deliver four sums and then two zeros.
            for (int c = 0; c < numChans; ++c) {
                for (int k = 0; k < winLen; ++k)
                    partial[c][k] += frame[static_cast<std::size_t>(c) * winLen + k];
                for (int k = 0; k < hop; ++k) {
                    finalSamples[c].push_back(partial[c].front());
                    partial[c].pop_front();
                    partial[c].push_back(0.0f);
                }
            }
        } else {
            const int len = std::min(pickInt(in, -1, 400), 400);
            // Unlike the analysis writes, reads ask for at most numChans channels, so c < W also
            // keeps every data index valid below.
            const int W = std::min(pickInt(in, -1, numChans), numChans);
            // The fill value -7 marks untouched samples; the check after the read uses it to find
            // writes beyond got.
            std::vector<std::vector<float>> data(std::max(W, 1), std::vector<float>(bufferSize(len), -7.0f));
            std::vector<float*> ptrs;
            for (auto& d : data)
                ptrs.push_back(d.data());
            if (W > 0 && in.ConsumeIntegralInRange<int>(0, 7) == 0)
                ptrs[in.ConsumeIntegralInRange<int>(0, W - 1)] = nullptr;
            const int got = orvel_synthesis_fifo_read_s(p, len, W, ptrs.data());
            expectReported(got, "orvel_synthesis_fifo_read_s");
            if (got < 0)
                continue;
            // A read may deliver less than asked for: len 400 with 150 final samples must give
            // 150.
            const long have = static_cast<long>(finalSamples[0].size());
            if (got != std::min<long>(len, have))
                fail("orvel_synthesis_fifo_read_s delivered a count other than the final samples", got);
            // Channels that were not requested are checked for nothing but still lose got samples,
            // because a read advances the whole stream and not just the channels it copies.
            for (int c = 0; c < numChans; ++c) {
                for (int i = 0; i < got && c < W; ++i)
                    if (!same(data[c][i], finalSamples[c][i]))
                        fail("orvel_synthesis_fifo_read_s delivered the wrong samples", i);
                for (int i = got; i < len && c < W; ++i)
                    if (data[c][i] != -7.0f)
                        fail("orvel_synthesis_fifo_read_s wrote past the samples it delivered", i);
                finalSamples[c].erase(finalSamples[c].begin(), finalSamples[c].begin() + got);
            }
        }
    }
    expectReported(orvel_synthesis_fifo_done_s(&p), "orvel_synthesis_fifo_done_s");
}

}  // namespace

ORVEL_FUZZ_GROUP(fifo)
{
    // One input drives a single FIFO, so the two kinds never share state within a run.
    if (in.ConsumeBool())
        analysisRun(in);
    else
        synthesisRun(in);
}
