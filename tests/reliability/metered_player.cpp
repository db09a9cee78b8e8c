#include "metered_player.h"

#include <cmath>

#include "pv_state.h"

namespace reltest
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

            if (pv != nullptr)
                ledger.residue += piece / orvel_rtpghi_getstretch_s (pv->pghi);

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
        const double owed = std::abs (ledger.residue);
        ledger.largestResidue = juce::jmax (ledger.largestResidue, owed);

        if (owed > 0.5 + 1.0e-9)
            fail ("input out of step: " + std::to_string (ledger.residue) + " samples owed");
        else if (std::abs (ledger.residue - pv.out_in_offset) > 1.0e-6)
            fail ("the input pulled (" + std::to_string (ledger.residue) + " owed) is not what the phase vocoder took ("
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
};

MeteredPlayer::MeteredPlayer()
{
    shutdownAudio();

    // The middle of the chain as the component builds it, with the meters around the
    // scaling source; its settings start at 1, as the controls' do at the centre.
    postResampler.reset();
    scalingSource.reset();
    inputMeter = std::make_unique<InputMeter> (*preResampler, ledger);
    scalingSource = std::make_unique<ScalingAudioSource> (inputMeter.get(), false, 2, 10.0);
    outputMeter = std::make_unique<OutputMeter> (*scalingSource, ledger);
    postResampler = std::make_unique<ChainResampler> (outputMeter.get(), 1.0);
}

MeteredPlayer::~MeteredPlayer()
{
    // The stages that read from the meters go before them.
    postResampler.reset();
    outputMeter.reset();
    scalingSource.reset();
    inputMeter.reset();
}

} // namespace reltest
