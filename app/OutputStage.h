#pragma once

#include <atomic>

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

/** The last stage of the playback chain, between the post-resampler and the device:
    whatever comes out of the stages before reaches the speakers at a safe level.

    Each block goes through, in this order: non-finite samples become 0; the volume;
    the pause fade; a peak limiter that keeps every sample within ceilingDecibels and
    leaves a signal that stays below it untouched, sample for sample.

    The limiter is JUCE's Compressor at a ratio so large that its gain is the ceiling
    over the envelope, with an instant attack and JUCE's limiter's release, followed by
    a clip at the ceiling for the rounding of that gain. It looks no sample ahead, so
    the stage adds no latency. JUCE's own Limiter is not used: its first compressor
    stage and make-up gain raise a -20 dBFS tone by 4.05 dB, and it clips at 0 dBFS.

    The controls are called from the message thread, the AudioSource functions from
    the thread that renders; nothing on that thread allocates or locks. */
class OutputStage : public juce::AudioSource
{
public:
    /** The input is not owned and must outlive the stage. */
    explicit OutputStage (juce::AudioSource& input);

    /** The linear gain, 0 (silence) to 1 (unity), reached over volumeRampSeconds. */
    void setVolume (float gain);
    float getVolume() const;

    /** Fades out over fadeSeconds; with holdInput the input is then no longer
        pulled, so every stage before this one stays as it was, position and phases
        included, until resume fades the sound back in from there. Without it the
        input runs on unheard. */
    void pause (bool holdInput);
    void resume();
    bool isPaused() const;

    /** For a jump, on the rendering thread: true fades out as a pause does and then
        holds the input; false lets the input be pulled and fades back in (unless
        paused). isHeldForJump is true once the input is no longer pulled. */
    void holdForJump (bool hold) noexcept { jumpHold = hold; }
    bool isHeldForJump() const noexcept { return jumpHold && held; }

    /** After a preparation other than the first (a device restart) the sound fades
        in over fadeSeconds from the first block the input fills with anything but
        silence, so that the cut ends with a fade instead of a step. */
    void prepareToPlay (int samplesPerBlockExpected, double sampleRate) override;
    void releaseResources() override;
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override;

    static constexpr float ceilingDecibels = -0.3f;
    static constexpr double fadeSeconds = 0.008;
    static constexpr double volumeRampSeconds = 0.02;
    /** The channels the stage processes; any beyond them are cleared. */
    static constexpr int channels = 2;

private:
    void applyFade (const juce::dsp::AudioBlock<float>& block);

    juce::AudioSource& input;
    std::atomic<float> volume { 1.0f };
    std::atomic<bool> paused { false };
    std::atomic<bool> holding { false };

    // The rendering thread's own.
    bool held = false;           // faded out while paused: the input is not pulled
    bool jumpHold = false;
    bool preparedBefore = false;
    bool awaitingSound = false;  // prepared again, the fade in waits for the first sound
    juce::dsp::Gain<float> volumeGain;
    juce::SmoothedValue<float> fade;
    juce::dsp::Compressor<float> limiter;
    const float ceiling = juce::Decibels::decibelsToGain (ceilingDecibels);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OutputStage)
};
