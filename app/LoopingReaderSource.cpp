#include "LoopingReaderSource.h"

#include <cmath>
#include <limits>

namespace
{
/** Far enough beyond anything read for a read-ahead buffer to hold none of it. */
constexpr juce::int64 segmentGap = 1 << 24;
constexpr juce::int64 endless = std::numeric_limits<juce::int64>::max() / 4;
} // namespace

LoopingReaderSource::LoopingReaderSource (std::unique_ptr<juce::AudioFormatReader> r)
    : reader (std::move (r)), fileLength (reader->lengthInSamples)
{
}

LoopingReaderSource::Segment LoopingReaderSource::makeSegment (juce::int64 from, const Loop& loop) const
{
    Segment s;
    s.origin = juce::jmax (position, furthest) + segmentGap;
    s.from = juce::jlimit ((juce::int64) 0, fileLength, from);
    s.loop = loop;
    s.loop.on = loop.on && loop.isValid();

    if (s.loop.on)
    {
        // A crossfade no longer than half the loop, nor than what lies before A.
        const auto wanted = (juce::int64) std::lround (crossfadeSeconds * reader->sampleRate);
        s.crossfade = (int) juce::jmin (wanted, (s.loop.end - s.loop.start) / 2, s.loop.start);
    }

    return s;
}

juce::int64 LoopingReaderSource::startSegment (juce::int64 from, const Loop& loop)
{
    const juce::ScopedLock lock (segmentLock);
    segment = makeSegment (from, loop);
    continuedAt = -1;
    return segment.origin;
}

juce::int64 LoopingReaderSource::continueSegment (juce::int64 at, const Loop& loop)
{
    const juce::ScopedLock lock (segmentLock);
    auto t = at;
    const auto& s = segmentAt (t);
    const auto from = fileAt (s, t);
    previous = segment;
    segment = makeSegment (from, loop);
    continuedAt = at;
    return segment.origin;
}

const LoopingReaderSource::Segment& LoopingReaderSource::segmentAt (juce::int64& t) const noexcept
{
    if (continuedAt < 0 || t >= segment.origin)
        return segment;

    // Just before the new origin lie the positions before the one continued (what a
    // reader that moved holds); far before it, the previous segment's own, which a
    // buffer left behind reads at most a buffer's length on.
    if (t >= segment.origin - segmentGap / 2)
        t += continuedAt - segment.origin;

    return previous;
}

juce::int64 LoopingReaderSource::fileAt (const Segment& s, juce::int64 timelinePosition) noexcept
{
    const auto unrolled = s.from + juce::jmax ((juce::int64) 0, timelinePosition - s.origin);

    if (! s.loop.on || unrolled < s.loop.end)
        return unrolled;

    return s.loop.start + (unrolled - s.loop.end) % (s.loop.end - s.loop.start);
}

juce::int64 LoopingReaderSource::filePositionAt (juce::int64 timelinePosition) const
{
    const juce::ScopedLock lock (segmentLock);
    auto t = timelinePosition;
    const auto& s = segmentAt (t); // moves t into the segment's own positions
    return fileAt (s, t);
}

LoopingReaderSource::Loop LoopingReaderSource::getLoop() const
{
    const juce::ScopedLock lock (segmentLock);
    return segment.loop;
}

juce::int64 LoopingReaderSource::getTotalLength() const
{
    const juce::ScopedLock lock (segmentLock);
    return segment.loop.on ? endless : segment.origin + (fileLength - segment.from);
}

void LoopingReaderSource::prepareToPlay (int samplesPerBlockExpected, double)
{
    // Each read-ahead buffer prepares its source, the second while the first reads.
    const juce::ScopedLock lock (segmentLock);
    if (returnBuffer.getNumSamples() < samplesPerBlockExpected || returnBuffer.getNumChannels() < 2)
        returnBuffer.setSize (2, juce::jmax (1, samplesPerBlockExpected));
}

void LoopingReaderSource::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    const juce::ScopedLock lock (segmentLock);
    int done = 0;

    // In runs that end where the file position jumps (at B) or the crossfade
    // starts (B minus its length), or at the end of the file. A buffer that still
    // reads before a continuing segment reads the one continued.
    while (done < info.numSamples)
    {
        auto t = position + done;
        const auto& s = segmentAt (t);
        const auto filePos = fileAt (s, t);
        juce::int64 runEnd = fileLength;

        if (s.loop.on)
            runEnd = filePos < s.loop.end - s.crossfade ? s.loop.end - s.crossfade : s.loop.end;

        const int run = (int) juce::jlimit ((juce::int64) 1, (juce::int64) (info.numSamples - done), runEnd - filePos);
        readRun ({ info.buffer, info.startSample + done, run }, filePos, s);
        done += run;
    }

    position += info.numSamples;
    furthest = juce::jmax (furthest, position);
}

void LoopingReaderSource::readRun (const juce::AudioSourceChannelInfo& info, juce::int64 filePos, const Segment& s)
{
    // The reader fills what lies beyond the file with zeros.
    reader->read (info.buffer, info.startSample, info.numSamples, filePos, true, true);

    const auto fadeStart = s.loop.end - s.crossfade;

    if (! s.loop.on || s.crossfade == 0 || filePos < fadeStart || filePos >= s.loop.end)
        return;

    // The samples before A come in as those before B go out: at B the sound is
    // A's, and the loop lasts B - A exactly.
    const auto length = s.loop.end - s.loop.start;

    if (returnBuffer.getNumSamples() < info.numSamples)
        returnBuffer.setSize (2, info.numSamples, false, false, true);

    reader->read (&returnBuffer, 0, info.numSamples, filePos - length, true, true);

    const int channels = juce::jmin (2, info.buffer->getNumChannels());

    for (int i = 0; i < info.numSamples; ++i)
    {
        const double phase = (double) (filePos + i - fadeStart + 0.5) / s.crossfade;
        const float in = (float) std::sin (0.5 * juce::MathConstants<double>::pi * phase);
        const float gainIn = in * in, gainOut = 1.0f - gainIn;

        for (int ch = 0; ch < channels; ++ch)
        {
            auto* out = info.buffer->getWritePointer (ch, info.startSample);
            out[i] = gainOut * out[i] + gainIn * returnBuffer.getSample (ch, i);
        }
    }
}
