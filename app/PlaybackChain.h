#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include <juce_audio_basics/juce_audio_basics.h>

#include "ChainResampler.h"
#include "FileAudioSource.h"
#include "OutputStage.h"
#include "PlaybackMode.h"
#include "ScalingAudioSource.h"

/** The sound's way from the file to the device: file source, pre-resampler,
    scaling source, post-resampler and the output stage. It is the AudioSource the
    device pulls, or an offline renderer does.

    Transport and loading are called from the message thread (or the thread that
    renders offline); prepareToPlay, releaseResources and getNextAudioBlock from
    the thread that renders. */
class PlaybackChain : public juce::AudioSource
{
public:
    /** Stages put around the scaling source to watch what passes through it: each
        is made from the stage it is to pull and is pulled in that stage's place. */
    struct Taps
    {
        std::function<std::unique_ptr<juce::AudioSource> (juce::AudioSource& preResampler)> scalingInput;
        std::function<std::unique_ptr<juce::AudioSource> (ScalingAudioSource& scaling)> scalingOutput;
    };

    /** With readAheadOnThread the file is read ahead on a thread of its own, as a
        device needs; without it each block is read when pulled (offline rendering). */
    explicit PlaybackChain (bool readAheadOnThread = true, const Taps& taps = {});
    ~PlaybackChain() override;

    /** Replaces the file by the given one, stopped at its start; false, with
        nothing changed, when it cannot be played (see FileAudioSource). */
    bool loadFile (const juce::File& file);
    /** As loadFile, with a reader opened already; file names what it reads. */
    bool loadReader (std::unique_ptr<juce::AudioFormatReader> reader, const juce::File& file);
    /** The file most recently loaded with success; empty until then. */
    juce::File getCurrentFile() const;

    /** Plays, fading in where it was paused; a file that has played to its end
        plays again from its start. */
    void start();
    /** Pauses: the sound fades out and the stages before the output stage are
        held where they are, so that start carries on from the same sample. */
    void stop();
    /** True while a file plays and the chain is not paused. */
    bool isPlaying() const;
    /** True once the file has played to its end. */
    bool hasStreamFinished() const;
    /** The read position in the file, in seconds, and its length. */
    double getPosition() const;
    double getLengthInSeconds() const;
    /** The next sample the file source reads, counted at the rate it is played at. */
    juce::int64 getNextReadPosition() const;

    /** Goes on at this place of the file, in seconds, keeping the loop. While it
        plays, the sound fades out, the stages are emptied and the new place fades
        in, its first sample played first; paused, the stages are emptied, and the
        new place plays on start. */
    void seek (double seconds);
    /** Where in the file, in seconds, the sound leaving the device now comes from:
        the read position less what the chain and the device hold, converted to
        the file's time at the current settings. */
    double getHeardPosition() const;
    /** What the device holds besides the block it is given, in its samples. */
    void setDeviceLatency (int samples) noexcept { deviceLatency = samples; }

    /** Loops from end back to start (seconds), or stops looping; goes on from
        where the sound had reached, as a seek. */
    void setLoop (double startSeconds, double endSeconds, bool on);
    struct LoopRange
    {
        double start = 0.0, end = 0.0;
        bool on = false;
    };
    LoopRange getLoop() const;

    /** Listeners hear of the transport's start, stop and end of the file, on the
        message thread. */
    void addChangeListener (juce::ChangeListener* listener);
    void removeChangeListener (juce::ChangeListener* listener);

    /** Sets the speed and the pitch from the mode and the factor (0.1 to 10), the
        pitch then transposed by a number of cents (at most largestTranspose either
        way): pitch = the mode's pitch * 2^(cents / 1200), at least 0.1, and speed =
        the mode's speed. */
    void setScaling (PlaybackMode mode, double factor, double transposeCents = 0.0);
    /** Sets the two resampling ratios and the scaling source's speed, which the stages
        glide to over 0.2 s from the next block on (at once at prepareToPlay, in the first
        block after it and at the new place of a jump), for a speed
        (0.1 to 10) and a pitch factor (1 / largestRatio to largestRatio, and the
        speed at most largestRatio times the pitch and at least its inverse): the
        one place that decides them. */
    void setSpeedAndPitch (double speed, double pitch);
    /** The speed and the pitch factor last set. */
    double getSpeed() const noexcept { return targetSpeed; }
    double getPitch() const noexcept { return targetPitch; }
    /** How far the output lags the file, in output samples, at the settings of
        the last block rendered. On the thread that renders. */
    double getLatency() const;
    double getPreResamplingRatio() const;
    double getPostResamplingRatio() const;
    /** The stretch the scaling source reaches (1 / its speed). The ratios and the
        stretch are those of the settings last set; the stages glide to them. */
    double getStretch() const;

    // AudioSource
    void prepareToPlay (int samplesPerBlockExpected, double sampleRate) override;
    void releaseResources() override;
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& bufferToFill) override;

    /** The output stage's volume, 0 to 1 (unity). */
    void setVolume (float gain);
    float getVolume() const;

    /** The largest factor the controls set, and its inverse the smallest. */
    static constexpr double largestFactor = 10.0;
    /** The largest transposition either way, in cents: 12 semitones and 50 cents. */
    static constexpr double largestTranspose = 1250.0;
    /** The largest pitch, and speed over pitch, the stages are prepared for: the
        largest factor transposed up by largestTranspose (2^(1250/1200) = 2.06, so
        20.6), rounded up. */
    static constexpr double largestRatio = 21.0;

private:
    /** Runs a load of the file source, which stops the transport, while a paused
        chain runs on silently. */
    bool heldAside (const std::function<bool()>& load);
    /** How a jump asked for now is made (see FileAudioSource::Jump). */
    FileAudioSource::Jump jumpNow() const;
    /** What the stages after the file source hold, in file samples, with this many
        device samples on top. */
    double lagInFileSamples (double deviceSamples) const;

    // From the file outwards; in this order so that each stage is destroyed
    // before the one it reads from.
    std::unique_ptr<FileAudioSource> fileSource;
    std::unique_ptr<ChainResampler> preResampler;
    std::unique_ptr<juce::AudioSource> scalingInputTap;
    std::unique_ptr<ScalingAudioSource> scalingSource;
    std::unique_ptr<juce::AudioSource> scalingOutputTap;
    std::unique_ptr<ChainResampler> postResampler;
    /** The stage the device pulls. */
    std::unique_ptr<OutputStage> outputStage;
    struct Settings
    {
        double speed = 1.0, pitch = 1.0;
    };
    /** Moves the settings the stages play at towards the ones last set, by a block of
        this many samples (or all the way), and gives them to the stages. */
    void glide (int numSamples, bool atOnce);
    /** from moved towards to by a factor of e^logStep, stopping at to. */
    static double approach (double from, double to, double logStep);
    void applyToStages (Settings s);
    /** How long a change of the settings takes to reach the stages. */
    static constexpr double glideSeconds = 0.2;
    /** The settings last set, from the message thread. */
    std::atomic<double> targetSpeed { 1.0 }, targetPitch { 1.0 };
    // On the thread that renders: the settings played and the ones being glided to,
    // the glide's steps in log speed and log pitch per sample, and whether a block
    // was rendered since prepareToPlay.
    Settings played, glidingTo;
    double speedStep = 0.0, pitchStep = 0.0;
    bool rendered = false;

    std::atomic<int> blockSize { 0 }, deviceLatency { 0 };
    /** The scaling source's lag at the last block rendered, for the message thread. */
    std::atomic<int> scalingLatency { 0 };
    /** How far the scaling source's input ran ahead of its output, likewise. */
    std::atomic<int> scalingInputAhead { 0 };
    std::atomic<double> outputRate { 0.0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlaybackChain)
};
