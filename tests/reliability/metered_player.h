// The real main component with two meters around its scaling source, which keep the
// phase vocoder's books from outside: every sample the scaling source pulls from the
// pre-resampler, and every output block weighed by the stretch the phase vocoder asks
// input for. The controls, the file loading and stepping, and the audio callbacks stay
// the component's own; only the middle of the chain is rebuilt around the meters.
#pragma once

#include <memory>
#include <string>

#include "player_support.h"

namespace reltest
{

/** Written on the rendering thread only. */
struct Books
{
    /** The sum of outLen / stretch over the output blocks minus the input pulled: the
        input still owed, which the phase vocoder keeps within half a sample. */
    double residue = 0.0;
    double largestResidue = 0.0;
    long long inputPulled = 0;
    long long outputBlocks = 0;
    /** The first fault found, empty while there is none. */
    std::string fault;
};

class MeteredPlayer : public OpenPlayer
{
public:
    /** Shuts the component's own audio device down: the caller is the device. */
    MeteredPlayer();
    ~MeteredPlayer() override;

    const Books& books() const { return ledger; }

private:
    class InputMeter;
    class OutputMeter;

    Books ledger;
    std::unique_ptr<InputMeter> inputMeter;
    std::unique_ptr<OutputMeter> outputMeter;
};

} // namespace reltest
