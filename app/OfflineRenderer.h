#pragma once

#include <memory>

#include <juce_audio_formats/juce_audio_formats.h>

#include "PlaybackChain.h"

/** Pulls the player's playback chain offline, block by block, without a device
    and without a read-ahead thread, and gives what the player would play for the
    same settings, cut to the sound itself: the chain's start-up latency is dropped
    and its tail pulled out after the input ends, so that the output begins with the
    input's first sample and holds round (input length / speed) samples.

    The output runs at the input's sample rate, in the input's first two channels
    (one for a mono input). */
class OfflineRenderer
{
public:
    /** The block length the chain is pulled in. */
    static constexpr int blockSize = 512;

    /** Renders the reader's samples in `range` (all of them when the range is
        empty) at the given speed and pitch, which must be ones the chain takes
        (describeUnplayable gives none). */
    OfflineRenderer (std::unique_ptr<juce::AudioFormatReader> reader, double speed, double pitch,
                     juce::Range<juce::int64> range = {});
    ~OfflineRenderer();

    /** Why the chain cannot play at this speed and pitch, in a phrase, or empty
        when it can. */
    static juce::String describeUnplayable (double speed, double pitch);

    int getNumChannels() const noexcept { return numChannels; }
    double getSampleRate() const noexcept { return sampleRate; }

    /** Output samples in all, and delivered so far. */
    juce::int64 getLengthInSamples() const noexcept { return length; }
    juce::int64 getPosition() const noexcept { return position; }

    /** Writes the next output samples, at most blockSize and at most the
        buffer's length, to the start of the buffer's first getNumChannels()
        channels; returns how many (0 once all have been delivered). */
    int renderNextBlock (juce::AudioBuffer<float>& buffer);

private:
    void pull();

    std::unique_ptr<juce::AudioFormatReader> wholeFile; // when the chain reads a range of it; outlives the chain
    PlaybackChain chain { false };
    juce::AudioBuffer<float> block { 2, blockSize }; // the block pulled last
    int unread = 0;                                 // samples at its end not delivered yet
    int numChannels;
    double sampleRate;
    juce::int64 length;
    juce::int64 position = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OfflineRenderer)
};
