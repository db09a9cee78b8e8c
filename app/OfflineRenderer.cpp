#include "OfflineRenderer.h"

#include <cmath>

namespace
{
constexpr double slowest = 0.1, fastest = 10.0; // of the speed, the pitch and the scaling source
constexpr int synthesisHop = 1024;              // of the phase vocoder

juce::AudioFormatReader* sectionOf (juce::AudioFormatReader& file, juce::Range<juce::int64> range)
{
    range = range.getIntersectionWith ({ 0, file.lengthInSamples });
    return range.isEmpty() ? nullptr : new juce::AudioSubsectionReader (&file, range.getStart(), range.getLength(), false);
}
} // namespace

juce::String OfflineRenderer::describeUnplayable (double speed, double pitch)
{
    const auto outside = [] (double x) { return ! (x >= slowest && x <= fastest); };

    if (outside (speed))
        return "the speed must lie between 10% and 1000%";
    if (outside (pitch))
        return "the pitch must lie between 0.1 and 10 times (about -39.9 to +39.9 semitones)";
    if (outside (speed / pitch))
        return "the speed divided by the pitch must lie between 0.1 and 10";
    return {};
}

OfflineRenderer::OfflineRenderer (std::unique_ptr<juce::AudioFormatReader> reader, double speed, double pitch,
                                  juce::Range<juce::int64> range)
    : file (std::move (reader)),
      section (sectionOf (*file, range)),
      source (section != nullptr ? section.get() : file.get(), false),
      numChannels (juce::jlimit (1, 2, (int) file->numChannels)),
      sampleRate (file->sampleRate)
{
    jassert (describeUnplayable (speed, pitch).isEmpty());

    // The pitch moves with the resamplers, the pre-resampler raising it and the
    // post-resampler lowering it, and the scaling source makes up the speed.
    const double preRatio = juce::jmax (pitch, 1.0), postRatio = juce::jmin (pitch, 1.0);
    const double scalingSpeed = speed / pitch;
    preResampler.setResamplingRatio (preRatio);
    postResampler.setResamplingRatio (postRatio);
    scalingSource.setSpeed (scalingSpeed);

    // The phase vocoder's output lags its input by its processing delay (4096 input
    // samples, before the first frame's centre at 2048) stretched, plus a frame's
    // hop; after the post-resampler the lag is longer by the inverse of its ratio.
    const double stretch = synthesisHop / std::round (synthesisHop * scalingSpeed);
    latency = (juce::int64) std::llround ((2048.0 * stretch + 3072.0) / postRatio);

    const auto inputLength = section != nullptr ? section->lengthInSamples : file->lengthInSamples;
    length = (juce::int64) std::llround ((double) inputLength / speed);

    postResampler.prepareToPlay (blockSize, sampleRate);

    for (auto left = latency; left > 0; left -= blockSize)
        pull ((int) juce::jmin<juce::int64> (left, blockSize));
}

OfflineRenderer::~OfflineRenderer()
{
    postResampler.releaseResources();
}

void OfflineRenderer::pull (int samples)
{
    block.clear();
    postResampler.getNextAudioBlock ({ &block, 0, samples });
}

int OfflineRenderer::renderNextBlock (juce::AudioBuffer<float>& buffer)
{
    const auto samples = (int) juce::jmin (length - position, (juce::int64) juce::jmin (blockSize, buffer.getNumSamples()));
    if (samples <= 0)
        return 0;

    pull (samples);

    for (int ch = 0; ch < juce::jmin (numChannels, buffer.getNumChannels()); ++ch)
        buffer.copyFrom (ch, 0, block, ch, 0, samples);

    position += samples;
    return samples;
}
