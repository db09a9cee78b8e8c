#pragma once

#include <memory>

#include <juce_audio_formats/juce_audio_formats.h>

/** Reads a file's samples along a timeline of its own that can loop.

    The timeline is made of segments: each starts at an origin on the timeline
    at a position of the file and plays on from there; with the loop on, every
    time it reaches B it goes on at A, sample-exact, the last samples before B
    crossfaded with those before A so that the return neither clicks nor leaves
    a gap. A new segment starts far beyond everything read so far, so that a
    buffer in front of this source keeps nothing of the old one.

    Reading happens on the read-ahead thread (or the rendering thread, offline);
    segments are started from the message thread. */
class LoopingReaderSource : public juce::PositionableAudioSource
{
public:
    struct Loop
    {
        juce::int64 start = 0, end = 0; // A and B, file samples
        bool on = false;

        bool isValid() const noexcept { return end > start; }
        bool operator== (const Loop& other) const noexcept
        {
            return start == other.start && end == other.end && on == other.on;
        }
    };

    explicit LoopingReaderSource (std::unique_ptr<juce::AudioFormatReader> reader);

    /** Starts a segment at file position `from` with the given loop, at a timeline
        position beyond any read so far; returns that timeline position. */
    juce::int64 startSegment (juce::int64 from, const Loop& loop);

    /** Starts a segment beyond any read so far, as startSegment, that goes on from
        the file position timeline position `at` has in the current segment, with
        the given loop: a reader that moves from `at` to the new segment's origin
        (the timeline position returned) hears no jump. The current segment stays
        for positions before the new one, so that a read-ahead buffer holding it
        plays on until it moves. */
    juce::int64 continueSegment (juce::int64 at, const Loop& loop);

    /** The file position that plays at a timeline position (positions before the
        segment count as its start, or, where a segment continues another, as the
        positions before the one it went on from). */
    juce::int64 filePositionAt (juce::int64 timelinePosition) const;

    Loop getLoop() const;
    juce::int64 getFileLength() const noexcept { return fileLength; }
    double getFileSampleRate() const noexcept { return reader->sampleRate; }

    /** How long the crossfade at the loop's return lasts. */
    static constexpr double crossfadeSeconds = 0.01;

    // PositionableAudioSource
    void prepareToPlay (int samplesPerBlockExpected, double sampleRate) override;
    void releaseResources() override {}
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override;
    void setNextReadPosition (juce::int64 newPosition) override { position = newPosition; }
    juce::int64 getNextReadPosition() const override { return position; }
    /** The end of the file on the timeline, or endless while the loop is on. */
    juce::int64 getTotalLength() const override;
    bool isLooping() const override { return false; }

private:
    struct Segment
    {
        juce::int64 origin = 0, from = 0;
        Loop loop;
        int crossfade = 0; // samples before A and B that are mixed at the return
    };

    Segment makeSegment (juce::int64 from, const Loop& loop) const;
    /** The segment a timeline position is read from, and the position in it. */
    const Segment& segmentAt (juce::int64& timelinePosition) const noexcept;
    static juce::int64 fileAt (const Segment& s, juce::int64 timelinePosition) noexcept;
    void readRun (const juce::AudioSourceChannelInfo& info, juce::int64 filePos, const Segment& s);

    std::unique_ptr<juce::AudioFormatReader> reader;
    const juce::int64 fileLength;
    juce::int64 position = 0;
    juce::int64 furthest = 0; // the end of the furthest block read
    Segment segment;
    Segment previous;             // the one segment continued, for positions before it
    juce::int64 continuedAt = -1; // where in previous segment continues; -1 for none
    juce::CriticalSection segmentLock; // never taken on the audio thread
    juce::AudioBuffer<float> returnBuffer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoopingReaderSource)
};
