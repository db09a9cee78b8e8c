#include "OfflineRenderer.h"

#include <cmath>

juce::String OfflineRenderer::describeUnplayable (double speed, double pitch)
{
    // What the player's controls reach, and its chain was prepared for: the
    // slider's speeds, a pitch down to a tenth (see PlaybackChain::setScaling) and
    // up to the largest ratio, and the stretch within the largest ratio either way.
    // A bound is taken with a margin of rounding: the slider's top, 1 / (1 - 0.9),
    // is 10.000000000000002.
    constexpr double rounding = 1.0e-9;
    const auto within = [] (double x, double lowest, double highest) {
        return x >= lowest * (1.0 - rounding) && x <= highest * (1.0 + rounding);
    };
    constexpr double ratio = PlaybackChain::largestRatio, factor = PlaybackChain::largestFactor;

    if (! within (speed, 1.0 / factor, factor))
        return "the speed must lie between 10% and 1000%";
    if (! within (pitch, 1.0 / factor, ratio))
        return "the pitch must lie between 0.1 and 21 times (about -39.9 to +52.7 semitones)";
    if (! within (speed / pitch, 1.0 / ratio, ratio))
        return "the speed divided by the pitch must lie between 1/21 and 21";
    return {};
}

OfflineRenderer::OfflineRenderer (std::unique_ptr<juce::AudioFormatReader> reader, double speed, double pitch,
                                  juce::Range<juce::int64> range)
    : numChannels (juce::jlimit (1, 2, (int) reader->numChannels)),
      sampleRate (reader->sampleRate)
{
    jassert (describeUnplayable (speed, pitch).isEmpty());

    // A range is read through a section of the file, which ends where the range does.
    range = range.getIntersectionWith ({ 0, reader->lengthInSamples });
    if (! range.isEmpty())
    {
        wholeFile = std::move (reader);
        reader.reset (new juce::AudioSubsectionReader (wholeFile.get(), range.getStart(), range.getLength(), false));
    }

    length = (juce::int64) std::llround ((double) reader->lengthInSamples / speed);
    const bool loaded = chain.loadReader (std::move (reader), {});
    jassert (loaded);
    juce::ignoreUnused (loaded);

    chain.setSpeedAndPitch (speed, pitch);
    chain.prepareToPlay (blockSize, sampleRate);
    chain.start();

    // Whole blocks are pulled, as a device pulls them, and the latency's samples
    // skipped in them; the chain knows its latency at these settings once it has
    // rendered a block with them.
    pull();
    const auto latency = std::llround (chain.getLatency());
    auto pulled = (juce::int64) blockSize;
    for (; pulled <= latency; pulled += blockSize)
        pull();
    unread = (int) (pulled - latency);
}

OfflineRenderer::~OfflineRenderer()
{
    chain.stop();
    chain.releaseResources();
}

void OfflineRenderer::pull()
{
    block.clear();
    chain.getNextAudioBlock ({ &block, 0, blockSize });
    unread = blockSize;
}

int OfflineRenderer::renderNextBlock (juce::AudioBuffer<float>& buffer)
{
    const auto wanted = (int) juce::jmin (length - position, (juce::int64) juce::jmin (blockSize, buffer.getNumSamples()));

    for (int done = 0; done < wanted;)
    {
        if (unread == 0)
            pull();

        const int n = juce::jmin (unread, wanted - done);
        for (int ch = 0; ch < juce::jmin (numChannels, buffer.getNumChannels()); ++ch)
            buffer.copyFrom (ch, done, block, ch, blockSize - unread, n);
        unread -= n;
        done += n;
    }

    position += juce::jmax (0, wanted);
    return juce::jmax (0, wanted);
}
