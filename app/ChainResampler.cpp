#include "ChainResampler.h"

#include <cmath>

namespace
{
constexpr int channelCount = 2;

/** Within this of 1 neither filter is applied, as in JUCE's resampler. */
constexpr double unfilteredBelow = 1.0001, unfilteredAbove = 0.9999;

/** The filters' ratio is at least this far from 1 (a cut-off at 0.45 of the lower rate at
    most): closer, JUCE's low-pass has its poles so near the Nyquist frequency that every
    change of its coefficients, and every start, rings for hundreds of samples (a step of
    1.4 to 1.7 times a tone's own as the slider moves through 100 %), for images it would
    take away above 0.45 of the rate. */
constexpr double filterNearest = 0.9;

double filterRatio (double r)
{
    return r > 1.0 ? juce::jmax (r, 1.0 / filterNearest) : juce::jmin (r, filterNearest);
}
} // namespace

ChainResampler::ChainResampler (juce::AudioSource* inputSource, double largestRatio)
    : input (inputSource), largest (largestRatio)
{
    jassert (input != nullptr);
}

ChainResampler::Biquad ChainResampler::Biquad::lowPassFor (double frequencyRatio)
{
    // JUCE's createLowPass, step for step, so that a steady ratio gives its bits.
    const double proportionalRate = (frequencyRatio > 1.0) ? 0.5 / frequencyRatio : 0.5 * frequencyRatio;
    const double n = 1.0 / std::tan (juce::MathConstants<double>::pi * juce::jmax (0.001, proportionalRate));
    const double nSquared = n * n;
    const double c1 = 1.0 / (1.0 + juce::MathConstants<double>::sqrt2 * n + nSquared);

    Biquad c;
    c.b0 = c1;
    c.b1 = c1 * 2.0f;
    c.b2 = c1;
    c.a1 = c1 * 2.0 * (1.0 - nSquared);
    c.a2 = c1 * (1.0 - juce::MathConstants<double>::sqrt2 * n + nSquared);
    return c;
}

ChainResampler::Filtering ChainResampler::filteringFor (double r) noexcept
{
    return r > unfilteredBelow ? Filtering::input : r < unfilteredAbove ? Filtering::output : Filtering::none;
}

void ChainResampler::filter (float* samples, int count, const Biquad& c, FilterState& s) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        const double in = samples[i];
        double out = c.b0 * in + c.b1 * s.x1 + c.b2 * s.x2 - c.a1 * s.y1 - c.a2 * s.y2;

        // As JUCE's on Intel: what would turn denormal is 0.
        if (! (out < -1.0e-8 || out > 1.0e-8))
            out = 0;

        s.x2 = s.x1;
        s.x1 = in;
        s.y2 = s.y1;
        s.y1 = out;
        samples[i] = (float) out;
    }
}

void ChainResampler::setResamplingRatio (double samplesInPerOutputSample)
{
    jassert (samplesInPerOutputSample > 0);
    ratio = juce::jmax (0.0, samplesInPerOutputSample);
}

void ChainResampler::prepareToPlay (int samplesPerBlockExpected, double sampleRate)
{
    // Sized as JUCE's would be for a block that comes out at the largest ratio's: the input
    // takes blocks of about that many samples, at the device's own rate.
    const double held = ratio.load();
    const double r = held > 0.0 ? held : 1.0;
    const auto block = (int) std::ceil (samplesPerBlockExpected * largest / r);
    const int inputBlock = juce::roundToInt (block * r);
    input->prepareToPlay (inputBlock, sampleRate);

    raw.setSize (channelCount, inputBlock + 32);
    filtered.setSize (channelCount, inputBlock + 32);
    const int outBlock = juce::jmax (1, samplesPerBlockExpected);
    unfilteredOut.setSize (channelCount, outBlock);
    filteredOut.setSize (channelCount, outBlock);
    postOut.setSize (channelCount, outBlock);

    if (filteringFor (r) == Filtering::input)
        inputFilter = Biquad::lowPassFor (filterRatio (r));
    if (filteringFor (r) == Filtering::output)
        outputFilter = Biquad::lowPassFor (filterRatio (r));
    lastRatio = r;
    flushBuffers();
}

void ChainResampler::flushBuffers()
{
    raw.clear();
    filtered.clear();
    bufferPos = 0;
    sampsInBuffer = 0;
    subSampleOffset = 0.0;

    for (int ch = 0; ch < channelCount; ++ch)
        inputStates[ch] = outputStates[ch] = {};

    // Nothing came out before: the next block starts with its own filtering.
    fresh = true;
    crossed = crossingLength;
}

void ChainResampler::releaseResources()
{
    input->releaseResources();
    raw.setSize (channelCount, 0);
    filtered.setSize (channelCount, 0);
    unfilteredOut.setSize (channelCount, 0);
    filteredOut.setSize (channelCount, 0);
    postOut.setSize (channelCount, 0);
}

void ChainResampler::readInput (int needed, int channels)
{
    // The ring as JUCE's fills it; the input filter runs on every sample read, applied or not.
    int bufferSize = raw.getNumSamples();
    int endOfBufferPos = bufferPos + sampsInBuffer;

    while (needed > sampsInBuffer)
    {
        endOfBufferPos %= bufferSize;
        const int numToDo = juce::jmin (needed - sampsInBuffer, bufferSize - endOfBufferPos);
        input->getNextAudioBlock ({ &raw, endOfBufferPos, numToDo });

        for (int ch = 0; ch < channels; ++ch)
        {
            filtered.copyFrom (ch, endOfBufferPos, raw, ch, endOfBufferPos, numToDo);
            filter (filtered.getWritePointer (ch, endOfBufferPos), numToDo, inputFilter, inputStates[ch]);
        }

        sampsInBuffer += numToDo;
        endOfBufferPos += numToDo;
    }
}

void ChainResampler::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    // A block longer than the scratch buffers goes through in pieces of their length.
    for (int done = 0; done < info.numSamples;)
    {
        const int piece = juce::jmin (info.numSamples - done, juce::jmax (1, unfilteredOut.getNumSamples()));
        renderPiece ({ info.buffer, info.startSample + done, piece });
        done += piece;
    }
}

void ChainResampler::renderPiece (const juce::AudioSourceChannelInfo& info)
{
    const double localRatio = ratio.load();
    const Filtering now = filteringFor (localRatio);

    // Each filter takes the new ratio's coefficients on its own side of 1 and keeps its
    // last ones otherwise, running on.
    if (lastRatio != localRatio)
    {
        if (now == Filtering::input)
            inputFilter = Biquad::lowPassFor (filterRatio (localRatio));
        if (now == Filtering::output)
            outputFilter = Biquad::lowPassFor (filterRatio (localRatio));
        lastRatio = localRatio;
    }

    if (now != filtering && ! fresh)
    {
        crossingFrom = filtering;
        crossed = 0;
    }
    filtering = now;
    fresh = false;

    const int sampsNeeded = juce::roundToInt (info.numSamples * localRatio) + 3;
    int bufferSize = raw.getNumSamples();

    // Only when prepared for less than this ratio (as JUCE's, which grows here too).
    if (bufferSize < sampsNeeded + 8)
    {
        bufferPos %= juce::jmax (1, bufferSize);
        bufferSize = sampsNeeded + 32;
        raw.setSize (channelCount, bufferSize, true, true);
        filtered.setSize (channelCount, bufferSize, true, true);
    }

    bufferPos %= bufferSize;
    const int channels = juce::jmin (channelCount, info.buffer->getNumChannels());
    readInput (sampsNeeded, channels);

    // The input filter's sound is interpolated only while it is heard.
    const bool inputHeard = filtering == Filtering::input || (crossed < crossingLength && crossingFrom == Filtering::input);
    int nextPos = (bufferPos + 1) % bufferSize;

    for (int m = 0; m < info.numSamples; ++m)
    {
        jassert (sampsInBuffer > 0);
        const float alpha = (float) subSampleOffset;

        for (int ch = 0; ch < channels; ++ch)
        {
            const float* r = raw.getReadPointer (ch);
            unfilteredOut.setSample (ch, m, r[bufferPos] + alpha * (r[nextPos] - r[bufferPos]));

            if (inputHeard)
            {
                const float* f = filtered.getReadPointer (ch);
                filteredOut.setSample (ch, m, f[bufferPos] + alpha * (f[nextPos] - f[bufferPos]));
            }
        }

        subSampleOffset += localRatio;

        while (subSampleOffset >= 1.0)
        {
            if (++bufferPos >= bufferSize)
                bufferPos = 0;

            --sampsInBuffer;
            nextPos = (bufferPos + 1) % bufferSize;
            subSampleOffset -= 1.0;
        }
    }

    // The output filter runs on the unfiltered output, applied or not.
    for (int ch = 0; ch < channels; ++ch)
    {
        postOut.copyFrom (ch, 0, unfilteredOut, ch, 0, info.numSamples);
        filter (postOut.getWritePointer (ch), info.numSamples, outputFilter, outputStates[ch]);
    }

    const auto sound = [this] (Filtering f) -> const juce::AudioBuffer<float>& {
        return f == Filtering::input ? filteredOut : f == Filtering::output ? postOut : unfilteredOut;
    };
    const auto& heard = sound (filtering);
    const auto& before = sound (crossingFrom);
    const int crossing = juce::jmax (0, juce::jmin (crossingLength - crossed, info.numSamples));

    for (int ch = 0; ch < channels; ++ch)
    {
        float* out = info.buffer->getWritePointer (ch, info.startSample);
        const float* to = heard.getReadPointer (ch);
        const float* from = before.getReadPointer (ch);

        for (int m = 0; m < crossing; ++m)
        {
            const float w = (float) (crossed + m + 1) / (float) crossingLength;
            out[m] = from[m] + w * (to[m] - from[m]);
        }

        juce::FloatVectorOperations::copy (out + crossing, to + crossing, info.numSamples - crossing);
    }

    crossed += crossing;
}
