// The real main component with two meters around its scaling source, which keep the
// phase vocoder's books from outside: every sample the scaling source pulls from the
// pre-resampler, and every output block weighed by the stretch the phase vocoder asks
// input for. The controls, the file loading and stepping, and the audio callbacks stay
// the component's own; only the middle of the chain has the meters put around it.
#pragma once

#include <string>

#include "player_support.h"

namespace razuzidtest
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

/** The books, made before the component whose meters keep them. */
struct Ledger
{
    Books ledger;
};

class MeteredPlayer : private Ledger, public MainContentComponent
{
public:
    /** Shuts the component's own audio device down: the caller is the device. */
    MeteredPlayer();
    ~MeteredPlayer() override;

    const Books& books() const { return ledger; }

private:
    class InputMeter;
    class OutputMeter;

    /** The meters around the chain's scaling source, kept in the books given. */
    static PlaybackChain::Taps meters (Books& books);
};

} // namespace razuzidtest
