#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** A resampler of the playback chain that the controls retune while it plays.

    It resamples as JUCE's ResamplingAudioSource does, sample for sample at a steady ratio
    at 1 or beyond a tenth from it: linear interpolation, and a second-order low-pass at the
    lower of the two rates, applied to the input before interpolating when the ratio is
    above 1 and to the output after it when below. Three things differ, all for a ratio
    that moves at run time.

    Preparation: its input is prepared at the device's own rate and its buffer, and its
    input's blocks, for the largest ratio it will be given, whatever ratio it holds when
    prepared (JUCE's prepares for the ratio it holds: it would grow its buffer on the audio
    thread when the ratio rises, and the file source behind it would convert its rate for a
    device rate it does not run at).

    Changes of filtering: both filters run all the time, each on what it would filter, and
    where the ratio reaches or leaves 1 the output crosses over from the unfiltered to the
    filtered sound (or back) over crossingLength samples. JUCE's starts a filter from the
    last two samples as if they were its steady state and stops it at once: a step of 1.3
    times a steady tone's own, 1.4 through the phase vocoder.

    The filters' cut-off stays at or below 0.45 of the lower rate, where JUCE's goes up to
    0.5 as the ratio nears 1 and its poles near the Nyquist frequency ring at every change. */
class ChainResampler : public juce::AudioSource
{
public:
    ChainResampler (juce::AudioSource* input, double largestRatio);

    /** Input samples per output sample, picked up at the next block. */
    void setResamplingRatio (double samplesInPerOutputSample);
    double getResamplingRatio() const noexcept { return ratio.load(); }

    /** Forgets what it holds: the next block starts from silence. */
    void flushBuffers();

    void prepareToPlay (int samplesPerBlockExpected, double sampleRate) override;
    void releaseResources() override;
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override;

    /** The output samples a crossing between filtered and unfiltered sound takes. */
    static constexpr int crossingLength = 256;

private:
    struct Biquad
    {
        double b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0;

        /** The low-pass at this ratio (JUCE's, for its arithmetic). */
        static Biquad lowPassFor (double frequencyRatio);
    };

    struct FilterState
    {
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    };

    enum class Filtering
    {
        none,
        input,
        output
    };

    static Filtering filteringFor (double r) noexcept;
    static void filter (float* samples, int count, const Biquad& c, FilterState& s) noexcept;
    void readInput (int needed, int channels);
    void renderPiece (const juce::AudioSourceChannelInfo& info);

    juce::AudioSource* const input;
    const double largest;
    std::atomic<double> ratio { 1.0 };
    double lastRatio = 1.0;

    juce::AudioBuffer<float> raw, filtered; // rings of the input as read, and low-passed
    // A block's output: interpolated from the input as read, from the low-passed input, and
    // the first low-passed.
    juce::AudioBuffer<float> unfilteredOut, filteredOut, postOut;
    int bufferPos = 0, sampsInBuffer = 0;
    double subSampleOffset = 0.0;

    // The filters' coefficients: the ratio's own on the side of 1 it lies, else those of the
    // last ratio there (or of one a tenth off 1), so that each filter runs steadily.
    Biquad inputFilter = Biquad::lowPassFor (1.1), outputFilter = Biquad::lowPassFor (0.9);
    FilterState inputStates[2], outputStates[2];
    Filtering filtering = Filtering::none, crossingFrom = Filtering::none;
    int crossed = crossingLength; // output samples into the crossing; crossingLength when none
    bool fresh = true;            // nothing has come out since the last flush

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChainResampler)
};
