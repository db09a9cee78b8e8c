// The scaling source runs a real input through the library's phase vocoder;
// the test stands in for the device and for the resampler that pulls from it.
#include "ScalingAudioSource.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

namespace {

constexpr double rate = 44100.0;
constexpr int announced = 512;
constexpr int delayAtSpeedOne = 5120; // processing delay plus one synthesis hop
// Announced blocks shorter than the synthesis hop split frames, a hop more.
constexpr int splitDelayAtSpeedOne = delayAtSpeedOne + 1024;

juce::AudioBuffer<float> testSignal (int length)
{
    juce::AudioBuffer<float> b (2, length);
    for (int c = 0; c < 2; ++c)
        for (int n = 0; n < length; ++n)
            b.setSample (c, n, (float) (0.3 * std::sin (0.031 * (c + 1) * n) + 0.2 * std::sin (0.0077 * n + c)));
    return b;
}

// Plays a looping buffer and records what it is asked for.
struct RecordingSource : juce::AudioSource
{
    explicit RecordingSource (juce::AudioBuffer<float> s) : samples (std::move (s)), memory (samples, false, true)
    {
        requests.reserve (10000);
    }

    void prepareToPlay (int block, double sampleRate) override
    {
        prepared = block;
        memory.prepareToPlay (block, sampleRate);
    }
    void releaseResources() override
    {
        ++releases;
        memory.releaseResources();
    }
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override
    {
        requests.push_back (info.numSamples);
        memory.getNextAudioBlock (info);
    }

    juce::AudioBuffer<float> samples;
    juce::MemoryAudioSource memory;
    std::vector<int> requests;
    int prepared = -1;
    int releases = 0;
};

// Renders `total` samples in blocks of `block` into a buffer of `channels`
// channels whose samples start out as `fill`.
juce::AudioBuffer<float> render (juce::AudioSource& source, int total, int block, int channels, float fill = 0.0f)
{
    juce::AudioBuffer<float> out (channels, total);
    for (int ch = 0; ch < channels; ++ch)
        juce::FloatVectorOperations::fill (out.getWritePointer (ch), fill, total);
    for (int pos = 0; pos < total; pos += block)
        source.getNextAudioBlock ({ &out, pos, juce::jmin (block, total - pos) });
    return out;
}

// Counts the library's live allocations while it exists.
struct LiveBlocks
{
    LiveBlocks()
    {
        live = 0;
        orvel_alloc_hook = [] (size_t n) -> void* {
            ++live;
            return std::aligned_alloc (64, (n / 64 + 1) * 64);
        };
        orvel_free_hook = [] (void* p) {
            --live;
            std::free (p);
        };
    }
    ~LiveBlocks()
    {
        orvel_alloc_hook = nullptr;
        orvel_free_hook = nullptr;
    }
    static inline long live = 0;
};

TEST (ScalingAudioSourceTest, InputRequestsFollowTheSpeed)
{
    struct Case { double speed; int block; int steadyRequest; bool fromTheFirstBlock; };
    const Case cases[] = {
        { 1.0, 512, 512, true },    // right after preparing, n samples ask for n
        { 1.0, 100, 100, true },
        { 2.0, 512, 1024, false },  // once a frame is processed at the new stretch
        { 0.5, 512, 256, false },
        // At the largest speed the largest request (5122): the input held is still catching up,
        // two samples a block, with what the first hop of 10240 needed beyond the first block.
        { 10.0, 512, 5122, false },
        { 20.0, 512, 5122, false }, // above the largest speed: the largest speed
        { -1.0, 512, 512, true },   // no positive stretch: the phase vocoder keeps stretch 1
        { std::numeric_limits<double>::quiet_NaN(), 512, 512, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "speed " << c.speed << ", blocks of " << c.block);
        RecordingSource input (testSignal (44100));
        ScalingAudioSource source (&input, false, 2, 10.0);
        source.prepareToPlay (announced, rate);
        source.setSpeed (c.speed);

        constexpr int blocks = 100;
        render (source, blocks * c.block, c.block, 2);

        ASSERT_EQ (input.requests.size(), (size_t) blocks);
        for (int b = c.fromTheFirstBlock ? 0 : blocks - 10; b < blocks; ++b)
            EXPECT_EQ (input.requests[(size_t) b], c.steadyRequest) << "block " << b;
        for (int r : input.requests)
            ASSERT_LE (r, input.prepared);
        source.releaseResources();
    }
}

TEST (ScalingAudioSourceTest, TheInputIsPreparedForTheLargestRequest)
{
    // At the largest speed 2.7 the analysis hop rounds to 2765 samples, so a
    // block of 512 stands for 1382.5 input samples; the first block, asked for
    // at stretch 1, left the input held 870.5 samples short of that hop, which
    // the requests make up at the largest request, 1384, and none is cut.
    RecordingSource input (testSignal (44100));
    ScalingAudioSource source (&input, false, 2, 2.7);
    source.setSpeed (2.7);
    source.prepareToPlay (announced, rate);
    render (source, 100 * announced, announced, 2);

    ASSERT_GE (input.prepared, 1384);
    for (size_t b = 90; b < 100; ++b)
        EXPECT_EQ (input.requests[b], 1384) << "block " << b;
    source.releaseResources();
}

TEST (ScalingAudioSourceTest, AtSpeedOneTheOutputIsTheInputDelayed)
{
    struct Case { int block; int channels; };
    const Case cases[] = {
        { 512, 2 },  // the announced block length
        { 100, 1 },  // one output channel: only the first is processed
        { 2000, 4 }, // longer than announced; channels 2 and 3 are left alone
    };
    constexpr float untouched = 0.25f;
    constexpr int total = splitDelayAtSpeedOne + 8192;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "blocks of " << c.block << ", " << c.channels << " channels");
        RecordingSource input (testSignal (44100));
        ScalingAudioSource source (&input, false, 2, 10.0);

        // Preparing again after a release starts from scratch, delay included.
        for (int round = 0; round < 2; ++round)
        {
            source.prepareToPlay (announced, rate);
            const auto out = render (source, total, c.block, c.channels, untouched);

            for (int ch = 0; ch < juce::jmin (2, c.channels); ++ch)
            {
                for (int n = 0; n < splitDelayAtSpeedOne; ++n)
                    ASSERT_NEAR (out.getSample (ch, n), 0.0f, 1e-6) << "channel " << ch << " sample " << n;
                for (int n = splitDelayAtSpeedOne; n < total; ++n)
                    ASSERT_NEAR (out.getSample (ch, n), input.samples.getSample (ch, n - splitDelayAtSpeedOne), 1e-4)
                        << "channel " << ch << " sample " << n;
            }
            for (int ch = 2; ch < c.channels; ++ch)
                EXPECT_EQ (juce::FloatVectorOperations::findMinAndMax (out.getReadPointer (ch), total),
                           juce::Range<float> (untouched, untouched)) << "channel " << ch;
            source.releaseResources();
        }
        EXPECT_EQ (input.releases, 2);
    }
}

// A device block shorter than the synthesis hop splits each frame's work over the blocks of
// a hop: the sound comes a hop later, as the latency says; longer blocks keep the frames whole.
TEST (ScalingAudioSourceTest, DeviceBlocksShorterThanAHopSplitFramesForAHopMoreLatency)
{
    struct Case { int block; int delay; };
    const Case cases[] = { { 64, splitDelayAtSpeedOne }, { 1023, splitDelayAtSpeedOne },
                           { 1024, delayAtSpeedOne } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "blocks of " << c.block);
        RecordingSource input (testSignal (44100));
        ScalingAudioSource source (&input, false, 2, 10.0);
        source.prepareToPlay (c.block, rate);
        EXPECT_EQ (source.getLatency(), c.delay);
        const int total = c.delay + 4096;
        const auto out = render (source, total, c.block, 2, 0.0f);
        for (int n = 0; n < c.delay; ++n)
            ASSERT_NEAR (out.getSample (0, n), 0.0f, 1e-6) << "sample " << n;
        for (int n = c.delay; n < total; ++n)
            ASSERT_NEAR (out.getSample (0, n), input.samples.getSample (0, n - c.delay), 1e-4) << "sample " << n;
        source.releaseResources();
    }
}

TEST (ScalingAudioSourceTest, TwoIdenticalChannelsStayIdenticalAtAnySpeed)
{
    juce::AudioBuffer<float> same (2, 44100);
    const juce::AudioBuffer<float> signal = testSignal (44100);
    same.copyFrom (0, 0, signal, 0, 0, 44100);
    same.copyFrom (1, 0, signal, 0, 0, 44100);

    for (double speed : { 0.75, 1.5, 2.0 })
    {
        RecordingSource input (same);
        ScalingAudioSource source (&input, false, 2, 10.0);
        source.prepareToPlay (announced, rate);
        source.setSpeed (speed);
        const auto out = render (source, 40 * announced, announced, 2);
        EXPECT_GT (out.getMagnitude (0, 0, out.getNumSamples()), 0.1f) << "speed " << speed;
        EXPECT_EQ (std::memcmp (out.getReadPointer (0), out.getReadPointer (1),
                                (size_t) out.getNumSamples() * sizeof (float)), 0) << "speed " << speed;
    }
}

TEST (ScalingAudioSourceTest, ABlockLongerThanAnnouncedIsProcessedInAnnouncedPieces)
{
    // The same speed through blocks of the announced length and through blocks
    // four times as long gives the same output and the same input.
    for (double speed : { 10.0, 0.5, 1.5 })
    {
        SCOPED_TRACE (testing::Message() << "speed " << speed);
        std::vector<juce::AudioBuffer<float>> outputs;
        std::vector<int> consumed;
        for (int block : { announced, 4 * announced })
        {
            RecordingSource input (testSignal (44100));
            ScalingAudioSource source (&input, false, 2, 10.0);
            source.setSpeed (speed);
            source.prepareToPlay (announced, rate);
            outputs.push_back (render (source, 60 * announced, block, 2));
            for (int r : input.requests)
                ASSERT_LE (r, input.prepared);
            int sum = 0;
            for (int r : input.requests)
                sum += r;
            consumed.push_back (sum);
            source.releaseResources();
        }
        EXPECT_EQ (consumed[0], consumed[1]);
        EXPECT_GT (outputs[0].getMagnitude (0, 60 * announced), 0.01f);
        for (int ch = 0; ch < 2; ++ch)
            for (int n = 0; n < 60 * announced; ++n)
                ASSERT_EQ (outputs[0].getSample (ch, n), outputs[1].getSample (ch, n)) << "channel " << ch << " sample " << n;
    }
}

TEST (ScalingAudioSourceTest, AnEmptyBlockAsksForNothing)
{
    // At stretch 1.5 a block of 512 stands for 341.5 input samples: requests
    // alternate between 342 and 341, and after a 342 the phase vocoder is half
    // a sample ahead, which an empty block would round to a request of -1.
    RecordingSource input (testSignal (44100));
    ScalingAudioSource source (&input, false, 2, 10.0);
    source.setSpeed (1.0 / 1.5);
    source.prepareToPlay (announced, rate);
    render (source, 40 * announced, announced, 2);
    if (input.requests.back() != 342)
        render (source, announced, announced, 2);
    ASSERT_EQ (input.requests.back(), 342);

    const auto before = input.requests.size();
    juce::AudioBuffer<float> out (2, announced);
    source.getNextAudioBlock ({ &out, 0, 0 });
    EXPECT_EQ (input.requests.size(), before);

    render (source, announced, announced, 2);
    EXPECT_EQ (input.requests.back(), 341);
    source.releaseResources();
}

TEST (ScalingAudioSourceTest, WithoutAPhaseVocoderItIsSilent)
{
    RecordingSource input (testSignal (44100));
    constexpr float untouched = 0.25f;

    auto expectSilence = [&] (ScalingAudioSource& source) {
        const auto out = render (source, 3 * announced, announced, 3, untouched);
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_EQ (out.getMagnitude (ch, 0, 3 * announced), 0.0f) << "channel " << ch;
        EXPECT_EQ (out.getMagnitude (2, 0, 3 * announced), untouched);
        EXPECT_TRUE (input.requests.empty());
    };

    {
        SCOPED_TRACE ("never prepared, then released");
        ScalingAudioSource source (&input, false, 2, 10.0);
        expectSilence (source);
        source.prepareToPlay (announced, rate);
        source.releaseResources();
        expectSilence (source);
    }
    {
        SCOPED_TRACE ("the phase vocoder could not be created");
        int reports = 0;
        static int* reportCount = nullptr;
        reportCount = &reports;
        orvel_error_hook = [] (int, const char*, int, const char*, const char*) { ++*reportCount; };
        ScalingAudioSource source (&input, false, 2, 0.0);
        source.prepareToPlay (announced, rate);
        orvel_error_hook = nullptr;
        EXPECT_EQ (reports, 1);
        EXPECT_GE (input.prepared, 0); // the input is prepared all the same
        expectSilence (source);
        source.releaseResources();
    }
}

TEST (ScalingAudioSourceTest, EveryPhaseVocoderIsReleased)
{
    LiveBlocks blocks;
    RecordingSource input (testSignal (44100));
    {
        ScalingAudioSource source (&input, false, 2, 10.0);
        source.prepareToPlay (announced, rate);
        const long oneVocoder = LiveBlocks::live;
        ASSERT_GT (oneVocoder, 0);

        // Preparing again without a release replaces the phase vocoder.
        source.prepareToPlay (announced, rate);
        EXPECT_EQ (LiveBlocks::live, oneVocoder);

        source.releaseResources();
        EXPECT_EQ (LiveBlocks::live, 0);

        // Destroyed while prepared.
        source.prepareToPlay (announced, rate);
    }
    EXPECT_EQ (LiveBlocks::live, 0);
}

} // namespace
