// The engines compared, behind one interface: each delivers one block of output per call and
// pulls as much input as it asks for.
#ifndef ORVEL_COMPARE_STRETCHERS_H
#define ORVEL_COMPARE_STRETCHERS_H

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "audio_input.h"

// Output samples per call, as the audio device asks for them.
constexpr int kBlockLength = 512;

// The input sound followed by silence, handed out front to back.
class InputCursor {
public:
    // `padded` holds the sound and zeros after it, enough for the requests of a run.
    explicit InputCursor(const std::array<std::vector<float>, 2>& padded) : padded_(padded) {}

    // The next n samples of both channels; the cursor moves past them.
    const float* const* take(std::size_t n);
    std::size_t position() const { return position_; }

private:
    const std::array<std::vector<float>, 2>& padded_;
    std::size_t position_ = 0;
    std::array<std::vector<float>, 2> beyond_;
    const float* pointers_[2] = {nullptr, nullptr};
};

class Stretcher {
public:
    virtual ~Stretcher() = default;
    // Writes kBlockLength samples into out[0] and out[1].
    virtual void processBlock(InputCursor& input, float* const out[2]) = 0;
};

// orvel: the channels each on their own; orvelLinked: their phases rebuilt together.
enum class Engine { orvel, orvelLinked, rubberbandR2, rubberbandR3, soundtouch };

struct EngineInfo {
    Engine engine;
    std::string name;       // table heading
    std::string shortName;  // column and file key
};

// The engine first, then every peer this build links.
std::vector<EngineInfo> availableEngines();
// For the stereo figures: the phase vocoder unlinked and linked, then the peers.
std::vector<EngineInfo> stereoEngines();
// Peers the build was configured without, for the report.
std::vector<std::string> missingPeers();

// The phase vocoder's per-bin arithmetic from now on: "scalar", "sse2" or "avx" (the widest
// the processor runs by default, as in the library). False when it is not there.
bool setOrvelLanes(const std::string& name);

std::unique_ptr<Stretcher> makeStretcher(Engine engine, double stretch, int rate);

// The stretch an engine really applies when asked for `stretch`: the phase vocoder rounds
// its analysis hop to whole samples, the peers take the ratio as given.
double appliedStretch(Engine engine, double stretch);

#endif
