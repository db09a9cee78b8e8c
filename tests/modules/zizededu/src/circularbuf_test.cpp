// Analysis and synthesis FIFOs, checked against a plain model of the stream they carry:
// frames cut from (pre-fill + input) at the hop, output equal to the overlap-add of the
// frames written. Small rings make frames and blocks straddle the ring's end many times.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "circularbuf_room.h"
#include "orvel_test_support.h"

namespace {

// Lies outside what the tests feed in or expect back: input samples are positive and the synthesis
// sums are small. Finding it in a buffer therefore means that the call did not write there.
const float kSentinel = -12345.0f;

// Owns one FIFO for the length of a test. A failed init is only noted with EXPECT, since gtest's
// ASSERT macros cannot be used in a constructor. Don't copy an instance: both destructors would
// release the same state.
struct Analysis {
    orvel_analysis_fifo_state_s* p = nullptr;
    Analysis(int fifoLen, int procDelay, int winLen, int hop, int numChans)
    {
        EXPECT_EQ(orvel_analysis_fifo_init_s(fifoLen, procDelay, winLen, hop, numChans, &p), ORVEL_OK);
    }
    ~Analysis()
    {
        // Calling done on a null state counts as an error and is reported, so a failed init must
        // not reach it.
        if (p != nullptr)
            orvel_analysis_fifo_done_s(&p);
    }
};

// Same ownership rules as Analysis; this init takes no processing delay.
struct Synthesis {
    orvel_synthesis_fifo_state_s* p = nullptr;
    Synthesis(int fifoLen, int winLen, int hop, int numChans)
    {
        EXPECT_EQ(orvel_synthesis_fifo_init_s(fifoLen, winLen, hop, numChans, &p), ORVEL_OK);
    }
    ~Synthesis()
    {
        if (p != nullptr)
            orvel_synthesis_fifo_done_s(&p);
    }
};

// Channel-pointer views of per-channel vectors.
std::vector<const float*> constPointers(const std::vector<std::vector<float>>& chans)
{
    // The pointers refer to the vectors' own storage and become stale once a channel is resized or
    // destroyed. The tests build them within the call that uses them.
    std::vector<const float*> ptrs;
    for (const auto& c : chans)
        ptrs.push_back(c.data());
    return ptrs;
}

std::vector<float*> pointers(std::vector<std::vector<float>>& chans)
{
    std::vector<float*> ptrs;
    for (auto& c : chans)
        ptrs.push_back(c.data());
    return ptrs;
}

// Sample t of input channel c: distinct per channel and position, never zero.
float inputSample(int c, long t) { return float(c + 1) * 1000.0f + float(t % 997) + 1.0f; }

// inChans may differ from numChans in either direction, and a block length of 0 is allowed.
struct AnalysisCase {
    int fifoLen, procDelay, winLen, hop, numChans, inChans;
    std::vector<int> blocks;  // block lengths, cycled
    int calls;
};

// Writes the blocks, reads every frame after each write and compares it with the frame the
// model cuts from the stream of procDelay zeros followed by the input.
void runAnalysisModel(const AnalysisCase& k)
{
    SCOPED_TRACE("fifoLen " + std::to_string(k.fifoLen) + " winLen " + std::to_string(k.winLen) +
                 " hop " + std::to_string(k.hop) + " inChans " + std::to_string(k.inChans));
    Analysis fifo(k.fifoLen, k.procDelay, k.winLen, k.hop, k.numChans);
    // The unwrapped stream as the FIFO should see it. It only grows, so a frame is checked by its
    // absolute position, without any ring arithmetic in the model.
    std::vector<std::vector<float>> stream(k.numChans, std::vector<float>(k.procDelay, 0.0f));
    long inputPos = 0;
    long framePos = 0;  // stream position where the next frame starts
    std::vector<float> frame((k.numChans - 1) * k.winLen + k.winLen);
    long frames = 0;

    for (int call = 0; call < k.calls; ++call) {
        const int len = k.blocks[call % k.blocks.size()];
        std::vector<std::vector<float>> block(k.inChans, std::vector<float>(len));
        // Values are small whole numbers, exact in float, so frames can be compared for equality.
        // Each channel has its own offset, which exposes swapped channels.
        for (int c = 0; c < k.inChans; ++c)
            for (int i = 0; i < len; ++i)
                block[c][i] = inputSample(c, inputPos + i);

        // Cannot go negative even when the hop exceeds the frame, because the read loop below only
        // advances over samples already in the stream.
        const long buffered = long(stream[0].size()) - framePos;
        // A write takes what fits and returns that count. In the first case, the fourth call
        // offers 11 samples while 3 are still buffered in a FIFO of 13, so 10 are taken. With the
        // fully pre-filled FIFO the first write takes 0.
        const int expected = int(std::min<long>(len, k.fifoLen - buffered));
        ASSERT_EQ(orvel_analysis_fifo_write_s(fifo.p, constPointers(block).data(), len, k.inChans),
                  expected) << "call " << call;
        // FIFO channels without an input channel receive zeros, so that all channels keep the same
        // length; input channels beyond numChans never enter the model.
        for (int c = 0; c < k.numChans; ++c)
            for (int i = 0; i < expected; ++i)
                stream[c].push_back(c < k.inChans ? block[c][i] : 0.0f);
        // Moves on by the accepted count only, so samples that were refused are offered again at
        // the start of the next block.
        inputPos += expected;

        // A read hands out winLen samples but consumes hop, so both amounts must be buffered. With
        // winLen 4 and hop 7, a frame is due only once 7 samples are there.
        while (long(stream[0].size()) - framePos >= std::max(k.winLen, k.hop)) {
            // Refilled before each read, so that values left from the previous frame cannot pass
            // for new ones.
            std::fill(frame.begin(), frame.end(), kSentinel);
            ASSERT_EQ(orvel_analysis_fifo_read_s(fifo.p, frame.data()), k.winLen);
            // Frames are planar: winLen samples of channel 0, then winLen of channel 1, and so on.
            for (int c = 0; c < k.numChans; ++c)
                for (int i = 0; i < k.winLen; ++i)
                    ASSERT_EQ(frame[c * k.winLen + i], stream[c][framePos + i])
                        << "frame " << frames << " channel " << c << " sample " << i;
            framePos += k.hop;
            ++frames;
        }
        // With less than a full step buffered, a read returns 0, which is a normal result and not
        // an error.
        ASSERT_EQ(orvel_analysis_fifo_read_s(fifo.p, frame.data()), 0);
    }
    // The ring wrapped many times over.
    EXPECT_GT(stream[0].size(), size_t(5 * (k.fifoLen + 1)));
}

TEST(AnalysisFifo, FramesFollowTheStreamAcrossTheRingsEnd)
{
    // The call counts have to carry each stream past five laps of the ring, which the model
    // asserts at its end. For the last case the six blocks add up to 5656 samples; 60 calls repeat
    // them ten times, giving 56560 against 5 * 8193 = 40965.
    const std::vector<AnalysisCase> cases = {
        {13, 4, 4, 3, 2, 2, {1, 5, 2, 11, 3, 0, 7}, 300},
        {13, 13, 4, 1, 1, 1, {3, 9, 1, 4}, 300},           // pre-fill of the whole ring
        {20, 5, 4, 7, 2, 2, {6, 1, 13, 2, 9}, 300},        // hop greater than the frame
        {17, 4, 5, 2, 3, 1, {4, 7, 1, 12, 3}, 300},        // fewer input channels: zeros
        {12, 4, 4, 2, 2, 4, {5, 2, 9}, 300},               // surplus input channels ignored
        {8192, 4096, 4096, 1024, 2, 2, {1, 17, 512, 1024, 4095, 7}, 60},
    };
    // A failed ASSERT leaves only the helper, so the remaining cases still run.
    for (const auto& k : cases)
        runAnalysisModel(k);
}

// With a delay equal to the frame length, one frame of zeros is ready before any input. Reading it
// consumes 1024 samples and leaves 3072, too few for another frame. The first 1024 input samples
// complete the next one and land at its end, from index 3072.
TEST(AnalysisFifo, PrefilledZeroFrameThenTheFirstHopAtTheFramesEnd)
{
    Analysis fifo(8192, 4096, 4096, 1024, 1);
    std::vector<float> frame(4096, kSentinel);
    ASSERT_EQ(orvel_analysis_fifo_read_s(fifo.p, frame.data()), 4096);
    EXPECT_TRUE(std::all_of(frame.begin(), frame.end(), [](float v) { return v == 0.0f; }));
    ASSERT_EQ(orvel_analysis_fifo_read_s(fifo.p, frame.data()), 0);

    std::vector<float> block(1024);
    for (int i = 0; i < 1024; ++i)
        block[i] = float(i + 1);
    const float* chans[] = {block.data()};
    ASSERT_EQ(orvel_analysis_fifo_write_s(fifo.p, chans, 1024, 1), 1024);
    ASSERT_EQ(orvel_analysis_fifo_read_s(fifo.p, frame.data()), 4096);
    for (int i = 0; i < 3072; ++i)
        ASSERT_EQ(frame[i], 0.0f) << i;
    for (int i = 0; i < 1024; ++i)
        ASSERT_EQ(frame[3072 + i], block[i]) << i;
}

TEST(AnalysisFifo, FullRingTakesOnlyTheFreeRoomAndEmptyWritesInspectNoChannel)
{
    Analysis fifo(10, 4, 4, 2, 1);  // 4 pre-filled, room for 6
    std::vector<float> block(9, 1.0f);
    const float* chans[] = {block.data()};
    // 9 samples are offered to 6 free places: the first 6 are taken, and the repeated write
    // returns 0 because the FIFO is full.
    EXPECT_EQ(orvel_analysis_fifo_write_s(fifo.p, chans, 9, 1), 6);
    EXPECT_EQ(orvel_analysis_fifo_write_s(fifo.p, chans, 9, 1), 0);

    // With length 0 the null channels are accepted; the bad-argument table below shows a null
    // channel being refused when the length is 4.
    const float* nullChans[] = {nullptr, nullptr};
    EXPECT_EQ(orvel_analysis_fifo_write_s(fifo.p, nullChans, 0, 2), 0);
}

// The advance happens inside each read, with a new hop taking effect one frame late. Frame 1
// starts at 0 and frame 2 at 2 despite the new hop of 5; only then does the start move by 5, to 7.
// Stream position 4 holds the value 1, so position 7 holds 4.
TEST(AnalysisFifo, NewHopAppliesFromTheAdvanceAfterTheNextFrame)
{
    Analysis fifo(64, 4, 4, 2, 1);
    std::vector<float> block(20);
    for (int i = 0; i < 20; ++i)
        block[i] = float(i + 1);  // stream: 0 0 0 0 1 2 3 ...
    const float* chans[] = {block.data()};
    ASSERT_EQ(orvel_analysis_fifo_write_s(fifo.p, chans, 20, 1), 20);

    std::vector<float> frame(4);
    ASSERT_EQ(orvel_analysis_fifo_read_s(fifo.p, frame.data()), 4);  // starts at 0
    ASSERT_EQ(orvel_analysis_fifo_sethop_s(fifo.p, 5), ORVEL_OK);
    ASSERT_EQ(orvel_analysis_fifo_read_s(fifo.p, frame.data()), 4);  // at 2, the old advance
    EXPECT_EQ(frame[0], 0.0f);
    EXPECT_EQ(frame[2], 1.0f);
    ASSERT_EQ(orvel_analysis_fifo_read_s(fifo.p, frame.data()), 4);  // at 7
    EXPECT_EQ(frame[0], 4.0f);
}

// Overlap-add model: frames of random values added at hop spacing; reads compared with the sum.
struct SynthesisModel {
    int winLen, hop, numChans;
    // Per channel, the sum of all accepted frames at absolute stream positions, never wrapped or
    // cleared. It is kept in double to stay more exact than the float output it is compared with.
    std::vector<std::vector<double>> sum;
    long written = 0;  // frames written
    // One read position for all channels, counted in samples since the start.
    long readPos = 0;
    unsigned seed = 1;

    SynthesisModel(int winLen_, int hop_, int numChans_)
        : winLen(winLen_), hop(hop_), numChans(numChans_), sum(numChans_) {}

    // Repeatable pseudo-random values from -1 to 1 in steps of 0.001. The unsigned product wraps
    // by definition, and the upper bits are used because the low bits of such a generator repeat
    // quickly.
    std::vector<float> nextFrame()
    {
        std::vector<float> f(numChans * winLen);
        for (auto& v : f) {
            seed = seed * 1103515245u + 12345u;
            v = float((seed >> 16) % 2001) / 1000.0f - 1.0f;
        }
        return f;
    }
    void add(const std::vector<float>& f)
    {
        const long start = written * hop;
        for (int c = 0; c < numChans; ++c) {
            // Extends to whichever is longer, the frame or the hop, so that the gap after a short
            // frame exists as zeros. With winLen 3 and hop 5 the first frame fills 0 to 2, while 3
            // and 4 stay 0 and can be read.
            sum[c].resize(std::max<size_t>(sum[c].size(), size_t(start + std::max(winLen, hop))), 0.0);
            for (int i = 0; i < winLen; ++i)
                sum[c][start + i] += f[c * winLen + i];
        }
        ++written;
    }
    // Samples before this position can no longer change, as the next frame starts here. With
    // winLen 4 and hop 2, one frame yields 2 final samples; its other two still wait for the next
    // frame's share.
    long final() const { return written * hop; }
};

// Each step tries one write and then one read, predicting both return values from the model. The
// mix of read lengths makes the ring run full at times and empty at others, so refused writes and
// short reads are both covered.
void runSynthesisModel(int fifoLen, int winLen, int hop, int numChans, const std::vector<int>& reads,
                       const std::function<int(int)>& readChans, int steps)
{
    SCOPED_TRACE("winLen " + std::to_string(winLen) + " hop " + std::to_string(hop));
    Synthesis fifo(fifoLen, winLen, hop, numChans);
    SynthesisModel model(winLen, hop, numChans);
    // The ring has room for a frame beyond fifoLen, plus one place that is never filled: the room
    // below is counted from bufLen - 1.
    const long bufLen = fifoLen + winLen + 1;

    for (int step = 0; step < steps; ++step) {
        const std::vector<float> frame = model.nextFrame();
        const long room = bufLen - 1 - (model.final() - model.readPos);
        // The frame needs winLen places, but the write also commits hop samples, which is the
        // larger amount when frames are spaced apart.
        const bool fits = room >= winLen && room >= hop;
        ASSERT_EQ(orvel_synthesis_fifo_write_s(fifo.p, frame.data()), fits ? winLen : 0) << step;
        // A refused frame is dropped, not retried; the model must leave it out too or every later
        // sum would be off.
        if (fits)
            model.add(frame);

        const int len = reads[step % reads.size()];
        const int W = readChans(step);
        std::vector<std::vector<float>> out(W, std::vector<float>(len, kSentinel));
        // Only final samples are handed out, so a read may be shorter than asked for, down to 0.
        const int expected = int(std::min<long>(len, model.final() - model.readPos));
        ASSERT_EQ(orvel_synthesis_fifo_read_s(fifo.p, len, W, pointers(out).data()), expected) << step;
        for (int c = 0; c < W; ++c) {
            // The ring adds up in float and the model in double, hence a tolerance in place of
            // equality.
            for (int i = 0; i < expected; ++i)
                ASSERT_NEAR(out[c][i], model.sum[c][model.readPos + i], 1e-5)
                    << "step " << step << " channel " << c << " sample " << i;
            for (int i = expected; i < len; ++i)
                ASSERT_EQ(out[c][i], kSentinel) << "past the final samples, step " << step;
        }
        // Advances for all channels, including those that this read did not ask for.
        model.readPos += expected;
    }
    EXPECT_GT(model.readPos, 5 * bufLen);
}

TEST(SynthesisFifo, OutputIsTheOverlapAddAcrossTheRingsEnd)
{
    struct Case {
        int fifoLen, winLen, hop, numChans;
        std::vector<int> reads;
    };
    const std::vector<Case> cases = {
        {7, 4, 2, 2, {1, 3, 0, 2, 5}},
        {9, 4, 1, 1, {2, 1, 0}},
        {11, 3, 5, 2, {4, 7, 2}},  // hop greater than the frame: zeros between frames
        {5000, 4096, 1024, 2, {1, 17, 512, 1024, 4095, 7}},
    };
    // The large case makes do with 60 steps: its 60 frames of hop 1024 can yield up to 61440
    // samples, and five laps of its 9097-sample ring need 45485.
    for (const auto& k : cases)
        runSynthesisModel(k.fifoLen, k.winLen, k.hop, k.numChans, k.reads,
                          [&](int) { return k.numChans; }, k.numChans > 1 && k.winLen > 100 ? 60 : 300);
}

// Reading one channel still moves the shared read position, so the skipped channels lose those
// samples for good. From step 150 on, all three are compared with the model at the current
// position, where a sum left over from an earlier lap would show.
TEST(SynthesisFifo, ChannelsLeftUnreadAreClearedForLaterFrames)
{
    // Reads of one channel out of three for many laps of the ring, then of all three: the
    // channels skipped must hold only the frames added since, not stale sums.
    runSynthesisModel(9, 4, 2, 3, {3, 1, 4, 2}, [](int step) { return step < 150 ? 1 : 3; }, 300);
}

TEST(SynthesisFifo, EmptyReadAndFullWrite)
{
    Synthesis fifo(6, 4, 2, 1);  // ring of 11 samples
    std::vector<float> out(4, kSentinel);
    float* chans[] = {out.data()};
    // Nothing has been written, so no sample is final: the read returns 0 and leaves the output
    // alone.
    EXPECT_EQ(orvel_synthesis_fifo_read_s(fifo.p, 4, 1, chans), 0);
    EXPECT_EQ(out[0], kSentinel);

    const std::vector<float> frame(4, 1.0f);
    int frames = 0;
    EXPECT_EQ(orvel_synthesis_fifo_hasroom_s(fifo.p), 1);
    // Ten of the 11 places are usable. Before each write the room is 10, 8, 6 and 4, which is
    // enough for a frame of 4; after the fourth it is 2, and the loop ends.
    while (orvel_synthesis_fifo_write_s(fifo.p, frame.data()) == 4)
        ++frames;
    EXPECT_EQ(frames, 4);  // 8 final samples, then the room (2) is short of a frame
    EXPECT_EQ(orvel_synthesis_fifo_hasroom_s(fifo.p), 0);
    EXPECT_EQ(orvel_synthesis_fifo_write_s(fifo.p, frame.data()), 0);
    // Taking 2 samples raises the room from 2 to 4, exactly one frame.
    ASSERT_EQ(orvel_synthesis_fifo_read_s(fifo.p, 2, 1, chans), 2);
    EXPECT_EQ(orvel_synthesis_fifo_hasroom_s(fifo.p), 1);
}

// One row of the bad-argument table: the call, the status and the one report it gives.
struct BadCall {
    std::string what;
    // Stored rather than run at once, so that the call happens after the row's error capture has
    // been set up.
    std::function<int()> call;
    int code;
    std::string function;
    std::string message;
};

// Runs every faulty call against the same two live FIFOs, then shows by ordinary reads that their
// contents did not move. Rows with several bad arguments fix the order of the checks.
TEST(CircularBuffers, BadArgumentsReportAndChangeNothing)
{
    Analysis ana(12, 4, 4, 2, 2);
    Synthesis syn(12, 4, 2, 2);
    std::vector<float> one(4, 1.0f), two(4, 2.0f), frame(8, 1.0f);
    // Puts known data in the synthesis ring: the reads at the end must still find these two
    // samples.
    ASSERT_EQ(orvel_synthesis_fifo_write_s(syn.p, frame.data()), 4);  // 2 final samples

    std::vector<float> outA(4, kSentinel), outB(4, kSentinel);
    const float* in2[] = {one.data(), two.data()};
    // The null sits in the second entry, so a check of the first channel alone would miss it.
    const float* inNull[] = {one.data(), nullptr};
    float* out1[] = {outA.data()};
    // Three usable pointers for a FIFO of two channels, leaving the channel count as the only
    // fault; outB appears twice just to fill the third entry. outNull also asks for three
    // channels, and the null is the one reported.
    float* out3[] = {outA.data(), outB.data(), outB.data()};
    float* outNull[] = {outA.data(), nullptr, outB.data()};
    orvel_analysis_fifo_state_s* anaNull = nullptr;
    orvel_synthesis_fifo_state_s* synNull = nullptr;
    // Targets of the failing inits; the loop checks after every row that both are still null.
    orvel_analysis_fifo_state_s* anaOut = nullptr;
    orvel_synthesis_fifo_state_s* synOut = nullptr;

    const std::string ai = "orvel_analysis_fifo_init_s", aw = "orvel_analysis_fifo_write_s",
                      ar = "orvel_analysis_fifo_read_s", ah = "orvel_analysis_fifo_sethop_s",
                      ad = "orvel_analysis_fifo_done_s", si = "orvel_synthesis_fifo_init_s",
                      sw = "orvel_synthesis_fifo_write_s", sr = "orvel_synthesis_fifo_read_s",
                      sd = "orvel_synthesis_fifo_done_s";
    // The lambdas capture by reference, so the locals above must outlive the loop. Init checks
    // fifoLen, winLen, hop, procDelay and numChans in that order, then the sizes. fifoLen 5 with
    // winLen 4 is refused because it must exceed winLen + 1. Analysis write looks at bufLen before
    // W, synthesis read at W before bufLen. Messages are compared character for character.
    const std::vector<BadCall> table = {
        {"ana init pout", [&] { return orvel_analysis_fifo_init_s(12, 4, 4, 2, 2, nullptr); },
         ORVEL_E_NULL_ARGUMENT, ai, "pout is a null-pointer."},
        {"ana init fifoLen", [&] { return orvel_analysis_fifo_init_s(0, 0, 0, 0, 0, &anaOut); },
         ORVEL_E_NOT_POSITIVE, ai, "fifoLen must be positive"},
        {"ana init winLen", [&] { return orvel_analysis_fifo_init_s(12, 0, 0, 0, 0, &anaOut); },
         ORVEL_E_NOT_POSITIVE, ai, "winLen must be positive"},
        {"ana init hop", [&] { return orvel_analysis_fifo_init_s(12, 0, 4, 0, 0, &anaOut); },
         ORVEL_E_NOT_POSITIVE, ai, "hop must be positive"},
        {"ana init procDelay", [&] { return orvel_analysis_fifo_init_s(12, 0, 4, 2, 0, &anaOut); },
         ORVEL_E_NOT_POSITIVE, ai, "procDelay must be positive"},
        {"ana init numChans", [&] { return orvel_analysis_fifo_init_s(12, 4, 4, 2, 0, &anaOut); },
         ORVEL_E_NOT_POSITIVE, ai, "numChans must be positive"},
        {"ana init too small", [&] { return orvel_analysis_fifo_init_s(5, 4, 4, 2, 1, &anaOut); },
         ORVEL_E_TOO_SMALL, ai, "fifoLen must be bugger than winLen+1"},
        {"ana init too small first", [&] { return orvel_analysis_fifo_init_s(5, 9, 4, 2, 1, &anaOut); },
         ORVEL_E_TOO_SMALL, ai, "fifoLen must be bugger than winLen+1"},
        {"ana init procDelay", [&] { return orvel_analysis_fifo_init_s(12, 13, 4, 2, 1, &anaOut); },
         ORVEL_E_BAD_LENGTH, ai, "procDelay must not exceed fifoLen"},
        {"ana write p", [&] { return orvel_analysis_fifo_write_s(nullptr, in2, 4, 2); },
         ORVEL_E_NULL_ARGUMENT, aw, "p is a null-pointer."},
        {"ana write buf", [&] { return orvel_analysis_fifo_write_s(ana.p, nullptr, 4, 2); },
         ORVEL_E_NULL_ARGUMENT, aw, "buf is a null-pointer."},
        {"ana write bufLen first", [&] { return orvel_analysis_fifo_write_s(ana.p, in2, -1, 0); },
         ORVEL_E_NOT_POSITIVE, aw, "bufLen must be positive."},
        {"ana write W", [&] { return orvel_analysis_fifo_write_s(ana.p, in2, 4, 0); },
         ORVEL_E_NOT_POSITIVE, aw, "W must be positive."},
        {"ana write buf[w]", [&] { return orvel_analysis_fifo_write_s(ana.p, inNull, 4, 2); },
         ORVEL_E_NULL_ARGUMENT, aw, "buf[w] is a null-pointer."},
        {"ana read p", [&] { return orvel_analysis_fifo_read_s(nullptr, outA.data()); },
         ORVEL_E_NULL_ARGUMENT, ar, "p is a null-pointer."},
        {"ana read buf", [&] { return orvel_analysis_fifo_read_s(ana.p, nullptr); },
         ORVEL_E_NULL_ARGUMENT, ar, "buf is a null-pointer."},
        {"ana sethop p", [&] { return orvel_analysis_fifo_sethop_s(nullptr, 3); },
         ORVEL_E_NULL_ARGUMENT, ah, "p is a null-pointer."},
        {"ana sethop 0", [&] { return orvel_analysis_fifo_sethop_s(ana.p, 0); },
         ORVEL_E_NOT_POSITIVE, ah, "hop must be positive"},
        {"ana done p", [&] { return orvel_analysis_fifo_done_s(nullptr); },
         ORVEL_E_NULL_ARGUMENT, ad, "p is a null-pointer."},
        {"ana done *p", [&] { return orvel_analysis_fifo_done_s(&anaNull); },
         ORVEL_E_NULL_ARGUMENT, ad, "*p is a null-pointer."},
        {"syn init pout", [&] { return orvel_synthesis_fifo_init_s(12, 4, 2, 2, nullptr); },
         ORVEL_E_NULL_ARGUMENT, si, "pout is a null-pointer."},
        {"syn init fifoLen", [&] { return orvel_synthesis_fifo_init_s(-3, 0, 0, 0, &synOut); },
         ORVEL_E_NOT_POSITIVE, si, "fifoLen must be positive"},
        {"syn init winLen", [&] { return orvel_synthesis_fifo_init_s(12, 0, 0, 0, &synOut); },
         ORVEL_E_NOT_POSITIVE, si, "winLen must be positive"},
        {"syn init hop", [&] { return orvel_synthesis_fifo_init_s(12, 4, 0, 0, &synOut); },
         ORVEL_E_NOT_POSITIVE, si, "hop must be positive"},
        {"syn init numChans", [&] { return orvel_synthesis_fifo_init_s(12, 4, 2, 0, &synOut); },
         ORVEL_E_NOT_POSITIVE, si, "numChans must be positive"},
        {"syn init too small", [&] { return orvel_synthesis_fifo_init_s(5, 4, 2, 1, &synOut); },
         ORVEL_E_TOO_SMALL, si, "fifoLen must be bugger than winLen+1"},
        {"syn hasroom p", [&] { return orvel_synthesis_fifo_hasroom_s(nullptr); },
         ORVEL_E_NULL_ARGUMENT, "orvel_synthesis_fifo_hasroom_s", "p is a null-pointer."},
        {"syn write p", [&] { return orvel_synthesis_fifo_write_s(nullptr, frame.data()); },
         ORVEL_E_NULL_ARGUMENT, sw, "p is a null-pointer."},
        {"syn write buf", [&] { return orvel_synthesis_fifo_write_s(syn.p, nullptr); },
         ORVEL_E_NULL_ARGUMENT, sw, "buf is a null-pointer."},
        {"syn read p", [&] { return orvel_synthesis_fifo_read_s(nullptr, 4, 1, out1); },
         ORVEL_E_NULL_ARGUMENT, sr, "p is a null-pointer."},
        {"syn read buf", [&] { return orvel_synthesis_fifo_read_s(syn.p, 4, 1, nullptr); },
         ORVEL_E_NULL_ARGUMENT, sr, "buf is a null-pointer."},
        {"syn read W first", [&] { return orvel_synthesis_fifo_read_s(syn.p, -1, 0, out1); },
         ORVEL_E_NOT_POSITIVE, sr, "W must be positive."},
        {"syn read bufLen", [&] { return orvel_synthesis_fifo_read_s(syn.p, -1, 1, out1); },
         ORVEL_E_NOT_POSITIVE, sr, "bufLen must be positive."},
        {"syn read buf[w] before W", [&] { return orvel_synthesis_fifo_read_s(syn.p, 4, 3, outNull); },
         ORVEL_E_NULL_ARGUMENT, sr, "buf[w] is a null-pointer."},
        {"syn read W above numChans", [&] { return orvel_synthesis_fifo_read_s(syn.p, 4, 3, out3); },
         ORVEL_E_BAD_LENGTH, sr, "W must not exceed numChans"},
        {"syn done p", [&] { return orvel_synthesis_fifo_done_s(nullptr); },
         ORVEL_E_NULL_ARGUMENT, sd, "p is a null-pointer."},
        {"syn done *p", [&] { return orvel_synthesis_fifo_done_s(&synNull); },
         ORVEL_E_NULL_ARGUMENT, sd, "*p is a null-pointer."},
    };

    for (const auto& row : table) {
        SCOPED_TRACE(row.what);
        razuzidtest::ErrorCapture errors;
        EXPECT_EQ(row.call(), row.code);
        const auto& report = errors.only();
        EXPECT_EQ(report.code, row.code);
        EXPECT_EQ(report.function, row.function);
        EXPECT_EQ(report.message, row.message);
        // Matches part of the name only, so the check does not depend on the directory or the file
        // extension.
        EXPECT_NE(report.file.find("circularbuf"), std::string::npos);
        EXPECT_EQ(anaOut, nullptr);
        EXPECT_EQ(synOut, nullptr);
        // No row may write output, not even the one whose first channel pointer is valid and whose
        // second is null.
        EXPECT_EQ(outA[0], kSentinel);
        EXPECT_EQ(outB[0], kSentinel);
    }

    // Both FIFOs are as they were: the pre-filled zero frame, the two final samples.
    std::vector<float> got(8, kSentinel);
    // One frame is ready from the 4 pre-filled zeros; the hop of 2 then leaves 2 samples, too few
    // for another.
    EXPECT_EQ(orvel_analysis_fifo_read_s(ana.p, got.data()), 4);
    EXPECT_EQ(orvel_analysis_fifo_read_s(ana.p, got.data()), 0);
    float* out2[] = {outA.data(), outB.data()};
    // Four samples are asked for and the two final ones arrive, each 1.0 because a single frame of
    // ones was added.
    EXPECT_EQ(orvel_synthesis_fifo_read_s(syn.p, 4, 2, out2), 2);
    EXPECT_EQ(outA[1], 1.0f);
    EXPECT_EQ(outB[1], 1.0f);
}

// Makes each allocation of both inits fail in turn, then runs the two FIFOs as a chain and
// compares the allocation count before and after.
TEST(CircularBuffers, InitFreesAllOnEveryFailureAndOperationsAllocateNothing)
{
    razuzidtest::CountingAllocator memory;
    razuzidtest::ErrorCapture errors;
    for (int kind = 0; kind < 2; ++kind) {
        // Has no upper limit: the failure point moves on by one until init gets through, which
        // means that it lies past the last allocation. The test thus need not know how many
        // allocations init makes.
        for (long failAt = 1;; ++failAt) {
            memory.reset();
            memory.failAllocation(failAt);
            orvel_analysis_fifo_state_s* ana = nullptr;
            orvel_synthesis_fifo_state_s* syn = nullptr;
            const int status = kind == 0 ? orvel_analysis_fifo_init_s(40, 8, 8, 4, 2, &ana)
                                         : orvel_synthesis_fifo_init_s(40, 8, 4, 2, &syn);
            // Switched off before the status is examined, so that the injected failure is confined
            // to init.
            memory.failAllocation(0);
            if (status == ORVEL_OK) {
                // Success at the first attempt would mean that no allocation was there to fail,
                // and the loop would have proved nothing.
                ASSERT_GT(failAt, 1) << "init allocates nothing";
                ASSERT_EQ(kind == 0 ? orvel_analysis_fifo_done_s(&ana) : orvel_synthesis_fifo_done_s(&syn),
                          ORVEL_OK);
                EXPECT_EQ(memory.liveBytes(), 0u);
                break;
            }
            SCOPED_TRACE("kind " + std::to_string(kind) + " failing allocation " + std::to_string(failAt));
            EXPECT_EQ(status, ORVEL_E_OUT_OF_MEMORY);
            EXPECT_EQ(errors.only().message, "Out of memory.");
            // Whatever had been allocated before the failing request must have been given back,
            // and the caller's pointer must still be null.
            EXPECT_EQ(memory.liveBlocks(), 0);
            EXPECT_EQ(ana, nullptr);
            EXPECT_EQ(syn, nullptr);
            // Each round expects exactly one report, so the previous one has to go.
            errors.clear();
        }
    }

    memory.reset();
    orvel_analysis_fifo_state_s* ana = nullptr;
    orvel_synthesis_fifo_state_s* syn = nullptr;
    ASSERT_EQ(orvel_analysis_fifo_init_s(40, 8, 8, 4, 2, &ana), ORVEL_OK);
    ASSERT_EQ(orvel_synthesis_fifo_init_s(40, 8, 4, 2, &syn), ORVEL_OK);
    EXPECT_TRUE(memory.allAligned());
    // Baseline for the loop below, taken once both inits are done.
    const long afterInit = memory.allocations();

    // 13 samples per block do not line up with the frame of 8 or the hops, so reads and writes
    // fall at shifting places. The frame holds two channels of 8.
    std::vector<float> a(13, 0.5f), b(13, -0.5f), frame(16);
    const float* in[] = {a.data(), b.data()};
    float* out[] = {a.data(), b.data()};
    // The output overwrites the input vectors and is fed back in the next round; the sample values
    // don't matter here, only the statuses and the allocation count. Short or zero counts are
    // fine.
    for (int i = 0; i < 50; ++i) {
        ASSERT_GE(orvel_analysis_fifo_write_s(ana, in, 13, 2), 0);
        while (orvel_analysis_fifo_read_s(ana, frame.data()) > 0)
            ASSERT_GE(orvel_synthesis_fifo_write_s(syn, frame.data()), 0);
        ASSERT_GE(orvel_synthesis_fifo_read_s(syn, 13, 2, out), 0);
        // Cycles through hops 3, 4 and 5, so changing the hop is also covered by the allocation
        // check.
        ASSERT_EQ(orvel_analysis_fifo_sethop_s(ana, 3 + i % 3), ORVEL_OK);
    }
    EXPECT_EQ(memory.allocations(), afterInit);

    ASSERT_EQ(orvel_analysis_fifo_done_s(&ana), ORVEL_OK);
    ASSERT_EQ(orvel_synthesis_fifo_done_s(&syn), ORVEL_OK);
    EXPECT_EQ(memory.liveBlocks(), 0);
    EXPECT_EQ(memory.liveBytes(), 0u);
    // The reports of the injected failures were cleared in the loop, so anything found here would
    // come from the normal run.
    EXPECT_TRUE(errors.reports().empty());
}

}  // namespace
