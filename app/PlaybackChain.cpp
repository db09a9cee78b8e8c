#include "PlaybackChain.h"

#include <algorithm>
#include <cmath>

PlaybackChain::PlaybackChain (bool readAheadOnThread, const Taps& taps)
{
    fileSource = std::make_unique<FileAudioSource> (readAheadOnThread);

    // The pre-resampler's ratio rises up to the largest pitch; the post-resampler's
    // stays at or below 1.
    preResampler = std::make_unique<ChainResampler> (fileSource.get(), largestRatio);
    juce::AudioSource* scalingInput = preResampler.get();

    if (taps.scalingInput)
        scalingInput = (scalingInputTap = taps.scalingInput (*preResampler)).get();

    scalingSource = std::make_unique<ScalingAudioSource> (scalingInput, false, 2, largestRatio);
    juce::AudioSource* scalingOutput = scalingSource.get();

    if (taps.scalingOutput)
        scalingOutput = (scalingOutputTap = taps.scalingOutput (*scalingSource)).get();

    postResampler = std::make_unique<ChainResampler> (scalingOutput, 1.0);
    outputStage = std::make_unique<OutputStage> (*postResampler);
}

PlaybackChain::~PlaybackChain()
{
    // No device pulls the chain any more: the transport is let go at once, where its
    // stop would wait for a block to pass through it.
    fileSource->setSource (nullptr);

    // The stages that read from another go before it.
    outputStage.reset();
    postResampler.reset();
    scalingOutputTap.reset();
    scalingSource.reset();
    scalingInputTap.reset();
    preResampler.reset();
    fileSource.reset();
}

bool PlaybackChain::loadFile (const juce::File& file)
{
    return heldAside ([&] { return fileSource->loadFile (file); });
}

bool PlaybackChain::loadReader (std::unique_ptr<juce::AudioFormatReader> reader, const juce::File& file)
{
    return heldAside ([&] { return fileSource->loadReader (std::move (reader), file); });
}

bool PlaybackChain::heldAside (const std::function<bool()>& load)
{
    // The transport's stop, part of a load, waits for a block to pass through it: a
    // paused chain runs on silently for it, and holds again with the new file at its
    // start.
    const bool paused = outputStage->isPaused();

    if (paused)
        outputStage->pause (false);

    const bool loaded = load();

    if (paused)
        outputStage->pause (true);

    return loaded;
}

juce::File PlaybackChain::getCurrentFile() const { return fileSource->currentFile; }

void PlaybackChain::start()
{
    if (hasStreamFinished())
        fileSource->setPosition (0.0);

    fileSource->start();
    outputStage->resume();
}

void PlaybackChain::stop() { outputStage->pause (true); }
bool PlaybackChain::isPlaying() const { return fileSource->isPlaying() && ! outputStage->isPaused(); }
bool PlaybackChain::hasStreamFinished() const
{
    // Before the first file the transport has no source to ask.
    return fileSource->currentFile != juce::File() && fileSource->hasStreamFinished();
}

double PlaybackChain::getPosition() const
{
    const double fileRate = fileSource->getFileSampleRate();
    return fileRate > 0.0 ? (double) fileSource->getFilePositionBefore (0) / fileRate : 0.0;
}

double PlaybackChain::getLengthInSeconds() const
{
    const double fileRate = fileSource->getFileSampleRate();
    return fileRate > 0.0 ? (double) fileSource->getFileLength() / fileRate : 0.0;
}
juce::int64 PlaybackChain::getNextReadPosition() const { return fileSource->getNextReadPosition(); }

void PlaybackChain::addChangeListener (juce::ChangeListener* listener) { fileSource->addChangeListener (listener); }
void PlaybackChain::removeChangeListener (juce::ChangeListener* listener) { fileSource->removeChangeListener (listener); }

void PlaybackChain::setScaling (PlaybackMode mode, double factor, double transposeCents)
{
    const double cents = juce::jlimit (-largestTranspose, largestTranspose, transposeCents);
    const double transposition = std::pow (2.0, cents / 1200.0);
    // Below a tenth the post-resampler, pulling fewer than a twentieth of the device's
    // samples from the scaling source, was heard to stay silent past 5 s: the pitch
    // stops at a tenth there (only "Pitch shifting" at its slider's bottom, transposed
    // down, reaches it).
    const double pitch = (mode == PlaybackMode::timeScaling ? 1.0 : factor) * transposition;
    setSpeedAndPitch (mode == PlaybackMode::pitchShifting ? 1.0 : factor, juce::jmax (1.0 / largestFactor, pitch));
}

void PlaybackChain::setSpeedAndPitch (double newSpeed, double newPitch)
{
    targetSpeed = newSpeed;
    targetPitch = newPitch;
}

void PlaybackChain::glide (int numSamples, bool atOnce)
{
    const Settings to { targetSpeed.load(), targetPitch.load() };

    if (atOnce)
        played = to;
    else
    {
        // A new setting is reached in a straight line of log speed and log pitch over
        // glideSeconds from where the stages play. A jump of the pitch before the phase
        // vocoder gives it frames holding both tones, which it turned into a dip or a
        // step where the change reached the output (at 125 %, "Time scaling" to
        // "Pitch shifting" 1.37 dB; back, and "Both" to "Time scaling", 1.36 and 1.37
        // times the tone's step); a glide keeps one tone in each frame.
        if (to.speed != glidingTo.speed || to.pitch != glidingTo.pitch)
        {
            const double samples = juce::jmax (1.0, glideSeconds * outputRate.load());
            speedStep = std::abs (std::log (to.speed / played.speed)) / samples;
            pitchStep = std::abs (std::log (to.pitch / played.pitch)) / samples;
        }

        played.speed = approach (played.speed, to.speed, speedStep * numSamples);
        played.pitch = approach (played.pitch, to.pitch, pitchStep * numSamples);
    }

    glidingTo = to;
    applyToStages (played);
}

double PlaybackChain::approach (double from, double to, double logStep)
{
    const double next = from * std::exp (to > from ? logStep : -logStep);
    return (to > from) == (next > to) ? to : next;
}

void PlaybackChain::applyToStages (Settings s)
{
    // Raising the pitch resamples before the scaling source, lowering it
    // resamples after: the post-resampler's ratio stays at or below 1, so the
    // scaling source is asked for about one device block at most, which is
    // what its buffers are sized for. The scaling source makes up the speed.
    preResampler->setResamplingRatio (std::max (s.pitch, 1.0));
    postResampler->setResamplingRatio (std::min (s.pitch, 1.0));
    scalingSource->setSpeed (s.speed / s.pitch);
}

double PlaybackChain::getLatency() const
{
    // The resamplers interpolate without delay; the post-resampler spreads the
    // scaling source's lag over more samples.
    return scalingSource->getLatency() / postResampler->getResamplingRatio();
}

void PlaybackChain::setVolume (float gain) { outputStage->setVolume (gain); }
float PlaybackChain::getVolume() const { return outputStage->getVolume(); }

double PlaybackChain::getPreResamplingRatio() const { return std::max (targetPitch.load(), 1.0); }
double PlaybackChain::getPostResamplingRatio() const { return std::min (targetPitch.load(), 1.0); }
double PlaybackChain::getStretch() const { return 1.0 / std::min (targetSpeed.load() / targetPitch.load(), largestRatio); }

FileAudioSource::Jump PlaybackChain::jumpNow() const
{
    // While it plays the old place fades out and the stages are emptied before the new
    // place plays; paused, they are emptied before it plays again.
    if (! fileSource->isPlaying())
        return FileAudioSource::Jump::atOnce;

    return outputStage->isPaused() ? FileAudioSource::Jump::flushed : FileAudioSource::Jump::faded;
}

void PlaybackChain::seek (double seconds)
{
    fileSource->jumpTo ((juce::int64) std::llround (seconds * fileSource->getFileSampleRate()), jumpNow());
}

double PlaybackChain::lagInFileSamples (double deviceSamples) const
{
    const double fileRate = fileSource->getFileSampleRate();
    const double rate = outputRate.load();

    // Back from the output through each stage, in its own input samples; the scaling
    // source's input ran ahead of its output by what it was after the block rendered
    // last (its lag and the margin it holds).
    const double stretch = scalingSource->getStretch();
    const double speed = stretch > 0.0 ? 1.0 / stretch : 0.0;
    const double atScalingOutput = deviceSamples * postResampler->getResamplingRatio();
    const double atScalingInput = atScalingOutput * speed + scalingInputAhead.load();
    const double atFileSource = atScalingInput * preResampler->getResamplingRatio();
    const double conversion = rate > 0.0 && fileRate > 0.0 ? fileRate / rate : 1.0;
    return atFileSource * conversion;
}

double PlaybackChain::getHeardPosition() const
{
    const double fileRate = fileSource->getFileSampleRate();

    if (fileRate <= 0.0)
        return 0.0;

    // The block just rendered starts playing now, behind what the device holds.
    const auto back = (juce::int64) std::llround (lagInFileSamples (blockSize.load() + deviceLatency.load()));
    return (double) fileSource->getFilePositionBefore (back) / fileRate;
}

void PlaybackChain::setLoop (double startSeconds, double endSeconds, bool on)
{
    const double fileRate = fileSource->getFileSampleRate();
    FileAudioSource::Loop loop;
    loop.start = (juce::int64) std::llround (juce::jmin (startSeconds, endSeconds) * fileRate);
    loop.end = (juce::int64) std::llround (juce::jmax (startSeconds, endSeconds) * fileRate);
    loop.on = on;

    if (! (loop == fileSource->getLoop()))
        fileSource->setLoop (loop, jumpNow());
}

PlaybackChain::LoopRange PlaybackChain::getLoop() const
{
    const double fileRate = fileSource->getFileSampleRate();
    const auto loop = fileSource->getLoop();

    if (fileRate <= 0.0)
        return {};

    return { (double) loop.start / fileRate, (double) loop.end / fileRate, loop.on };
}

void PlaybackChain::prepareToPlay (int samplesPerBlockExpected, double sampleRate)
{
    blockSize = samplesPerBlockExpected;
    outputRate = sampleRate;
    // The stages are prepared for the settings as set; they hold no sound until the
    // first block, which plays at once the settings set by then.
    glide (0, true);
    outputStage->prepareToPlay (samplesPerBlockExpected, sampleRate);
    rendered = false;
}

void PlaybackChain::releaseResources() { outputStage->releaseResources(); }

void PlaybackChain::getNextAudioBlock (const juce::AudioSourceChannelInfo& bufferToFill)
{
    // A jump: the output fades out and holds the stages, which are emptied, once the new
    // place is ready and the chain plays, from the file source outwards, the scaling
    // source reading on as it fills up again. Paused, they are held until it plays.
    const bool jumped = ! outputStage->isPaused() && fileSource->takeJumpReady();
    // The new place of a jump, whose stages were emptied, plays the settings as set.
    glide (bufferToFill.numSamples, jumped || ! rendered);
    rendered = true;

    if (jumped)
    {
        preResampler->flushBuffers();
        scalingSource->restart();
        postResampler->flushBuffers();
    }

    outputStage->holdForJump (fileSource->jumpPending());
    outputStage->getNextAudioBlock (bufferToFill);

    if (outputStage->isHeldForJump())
        fileSource->jumpSilenced();

    scalingLatency = scalingSource->getLatency();
    scalingInputAhead = scalingSource->getInputAhead();
    // A loop set goes on where the output is, and a jump reads ahead what the emptied
    // stages read as they fill up again: their lag, and a block.
    fileSource->setHeldAfter ((juce::int64) std::llround (lagInFileSamples (0.0)));
    fileSource->setJumpReadAhead ((int) std::ceil (lagInFileSamples (2.0 * blockSize.load())));
}
