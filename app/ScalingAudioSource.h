#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

#include "pv.h"

/** Time-stretches its input: every output block is made by the phase vocoder
    from as many input samples as it needs at the current speed.

    The speed (input samples per output sample) is set from the message thread
    and picked up at the start of the next block. The phase vocoder lives from
    prepareToPlay to releaseResources; without one the source is silent. With
    two or more channels it links them: their phases are rebuilt together.
    The phase vocoder never sees a sample that is not finite (it is given 0)
    or whose magnitude exceeds 8 (it is given 8 with its sign). */
class ScalingAudioSource : public juce::AudioSource
{
public:
    /** The most channels a source can process. */
    static constexpr int maxChannels = 8;

    ScalingAudioSource (juce::AudioSource* input, bool deleteInputWhenDeleted,
                        int numChannels, double maxSpeed);
    ~ScalingAudioSource() override;

    /** Speeds above maxSpeed are taken as maxSpeed; a speed that gives no
        positive stretch (negative, NaN) stores a stretch of 0, which the
        phase vocoder ignores. */
    void setSpeed (double speed);

    /** The stretch the next block will use: 1 / speed as last set (0 for a
        speed that gives none). */
    double getStretch() const;

    /** How far the output lags the input, in output samples, at the stretch of
        the last block rendered (orvel_pv_latency_s); 0 without a phase vocoder.
        On the thread that renders. */
    int getLatency() const;

    /** How far the input read runs ahead of the next output sample, in input
        samples (orvel_pv_inputahead_s: the lag, and the margin held for a speed-up);
        0 without a phase vocoder. On the thread that renders. */
    int getInputAhead() const;

    /** Drops everything held and starts again from the input's next sample, which
        the next block plays first: the phase vocoder is reset and run, its output
        dropped, for the latency of a new stream at the current speed. On the thread
        that renders; allocates nothing. */
    void restart();

    /** The phase vocoder of the current preparation, null before the first
        prepareToPlay and after releaseResources. For looking at its input and
        output bookkeeping between blocks, on the thread that renders. */
    const orvel_pv_state_s* getPhaseVocoder() const noexcept { return pv; }
    /** How many times restart has started the phase vocoder's stream again, for the
        same bookkeeping: each new stream owes nothing of the one before. */
    int getRestarts() const noexcept { return restarts; }

    void prepareToPlay (int samplesPerBlockExpected, double sampleRate) override;
    void releaseResources() override;
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override;

private:
    void releasePhaseVocoder();
    void processPiece (const juce::AudioSourceChannelInfo& piece, int channels, double s);

    juce::OptionalScopedPointer<juce::AudioSource> input;
    juce::AudioBuffer<float> buffer;
    juce::AudioBuffer<float> dropped; // restart's output, one block
    double stretch = 1.0;
    double maxSpeed;
    int numChannels;
    juce::SpinLock stretchLock;
    orvel_pv_state_s* pv = nullptr;
    std::array<float*, maxChannels> outPtrs {};
    int blockLimit = 0; // the block length announced to prepareToPlay
    int restarts = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScalingAudioSource)
};
