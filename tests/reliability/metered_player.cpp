#include "metered_player.h"

#include <cmath>

#include "pv_state.h"

namespace razuzidtest
{

/** Passes the scaling source's requests on to the pre-resampler and counts the samples
    they take. */
class MeteredPlayer::InputMeter : public juce::AudioSource
{
public:
    InputMeter (juce::AudioSource& source, Books& books) : input (source), ledger (books) {}

    void prepareToPlay (int blockSize, double sampleRate) override { input.prepareToPlay (blockSize, sampleRate); }
    void releaseResources() override { input.releaseResources(); }

    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override
    {
        input.getNextAudioBlock (info);
        ledger.inputPulled += info.numSamples;
        ledger.residue -= info.numSamples;
    }

private:
    juce::AudioSource& input;
    Books& ledger;
};

/** Hands the post-resampler's requests to the scaling source in pieces no longer than
    the block it was prepared for, the pieces the scaling source makes itself, so that
    each is one request of the phase vocoder; weighs each by the stretch that request
    uses (the one the phase reconstruction applied last), and after each holds the books
    against the phase vocoder's own. */
class MeteredPlayer::OutputMeter : public juce::AudioSource
{
public:
    OutputMeter (ScalingAudioSource& source, Books& books) : scaling (source), ledger (books) {}

    void prepareToPlay (int blockSize, double sampleRate) override
    {
        blockLimit = juce::jmax (1, blockSize);
        scaling.prepareToPlay (blockSize, sampleRate);
        ledger.residue = 0.0; // a fresh phase vocoder owes nothing

        if (scaling.getPhaseVocoder() == nullptr)
            fail ("no phase vocoder after prepareToPlay (" + std::to_string (blockSize) + " samples)");
    }

    void releaseResources() override { scaling.releaseResources(); }

    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override
    {
        for (int done = 0; done < info.numSamples;)
        {
            const int piece = juce::jmin (blockLimit, info.numSamples - done);
            const auto* pv = scaling.getPhaseVocoder();

            // A restart (a jump, or a file cut short by another) ran a new stream on its
            // own, which the books take up as the phase vocoder has it.
            if (pv != nullptr && scaling.getRestarts() != restartsSeen)
            {
                restartsSeen = scaling.getRestarts();
                ledger.residue = pv->out_in_offset - static_cast<double> (pv->marginIn);
            }

            if (pv != nullptr)
                // The request for a block is made with the stretch of the frame read last.
                ledger.residue += piece / orvel_rtdgtreal_processor_framevalue_s (pv->processor);

            scaling.getNextAudioBlock ({ info.buffer, info.startSample + done, piece });
            done += piece;
            ++ledger.outputBlocks;

            if (pv != nullptr)
                check (*pv);
        }
    }

private:
    void check (const orvel_pv_state_s& pv)
    {
        // Input the phase vocoder asked for beyond outLen / S to keep output held is not owed.
        const double residue = ledger.residue + static_cast<double> (pv.marginIn);
        const double owed = std::abs (residue);
        ledger.largestResidue = juce::jmax (ledger.largestResidue, owed);

        if (owed > 0.5 + 1.0e-9)
            fail ("input out of step: " + std::to_string (residue) + " samples owed");
        else if (std::abs (residue - pv.out_in_offset) > 1.0e-6)
            fail ("the input pulled (" + std::to_string (residue) + " owed) is not what the phase vocoder took ("
                  + std::to_string (pv.out_in_offset) + " owed)");
    }

    void fail (const std::string& what)
    {
        if (ledger.fault.empty())
            ledger.fault = what;
    }

    ScalingAudioSource& scaling;
    Books& ledger;
    int blockLimit = 1;
    int restartsSeen = 0;
};

PlaybackChain::Taps MeteredPlayer::meters (Books& books)
{
    PlaybackChain::Taps taps;
    taps.scalingInput = [&books] (juce::AudioSource& preResampler) {
        return std::make_unique<InputMeter> (preResampler, books);
    };
    taps.scalingOutput = [&books] (ScalingAudioSource& scaling) {
        return std::make_unique<OutputMeter> (scaling, books);
    };
    return taps;
}

MeteredPlayer::MeteredPlayer() : MainContentComponent (meters (ledger))
{
    shutdownAudio();
}

MeteredPlayer::~MeteredPlayer() = default;

} // namespace razuzidtest
