/*
 * Puts the engines behind processBlock, which pulls input from an InputCursor until it can write a
 * block of kBlockLength samples. makeStretcher picks the class by Engine value; the peers and
 * their list entries exist where the build switches them on. gOrvelLanes is shared state:
 * setOrvelLanes writes it and the OrvelStretcher constructor reads it, so lanes have to be chosen
 * before makeStretcher is called. The cursor hands out silence past its end, so blocks can still
 * be requested after the sound is over.
 */
#include "stretchers.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "pv_state.h"
#include "rtpghi_state.h"

#if ORVEL_COMPARE_RUBBERBAND
#include <rubberband/RubberBandStretcher.h>
#endif
#if ORVEL_COMPARE_SOUNDTOUCH
#include <SoundTouch.h>
#endif

namespace {

constexpr int kSynthesisHop = 1024;

// A change here reaches stretchers built afterwards; one that exists keeps the lanes it was given.
int gOrvelLanes = ORVEL_BINS_BEST;

// Both channels point at one shared buffer, which grows to the largest n asked for. A later,
// larger request may move it, so use the pointers before calling again, and from one thread.
const float* const* zeros(std::size_t n)
{
    static std::vector<float> silence;
    static const float* pointers[2];
    if (silence.size() < n)
        silence.assign(n, 0.0f);
    pointers[0] = pointers[1] = silence.data();
    return pointers;
}

// Driven exactly as the scaling audio source drives it: ask for the input length of the
// block, hand over that much input with the stretch, receive the block.
class OrvelStretcher final : public Stretcher {
public:
    OrvelStretcher(double stretch, bool linked) : stretch_(stretch)
    {
        // Two channels, blocks of 512, speeds up to 10: the player's configuration.
        if (orvel_pv_init_s(2, kBlockLength, 10.0, &pv_) != ORVEL_OK ||
            orvel_pv_setlinked_s(pv_, linked ? 1 : 0) != ORVEL_OK)
            throw std::runtime_error("orvel_pv_init_s failed");
        // Replaces the per-bin functions after init, since pghi exists only from then on. A null
        // result means this processor or build lacks the lanes, and is refused here before any
        // block runs.
        pv_->pghi->bins = orvel_rtpghi_bins_get(gOrvelLanes);
        if (pv_->pghi->bins == nullptr)
            throw std::runtime_error("these lanes are not available here");
    }
    ~OrvelStretcher() override { orvel_pv_done_s(&pv_); }

    void processBlock(InputCursor& input, float* const out[2]) override
    {
        // The length must be asked for anew before each execute, and exactly that many samples
        // taken, so that the cursor's position stays in step with what the vocoder has consumed.
        const int need = orvel_pv_nextinlen_s(pv_, kBlockLength);
        orvel_pv_execute_s(pv_, input.take(static_cast<std::size_t>(need)), need, 2, kBlockLength,
                           out, stretch_);
    }

private:
    orvel_pv_state_s* pv_ = nullptr;
    double stretch_;
};

#if ORVEL_COMPARE_RUBBERBAND
// Real-time mode on this thread alone, fed what it asks for until a block is ready; the
// start pad it prefers goes in with the first block.
class RubberBandPeer final : public Stretcher {
public:
    RubberBandPeer(double stretch, int rate, bool finer)
        : rb_(static_cast<std::size_t>(rate), 2,
              RubberBand::RubberBandStretcher::OptionProcessRealTime |
                  RubberBand::RubberBandStretcher::OptionThreadingNever |
                  (finer ? RubberBand::RubberBandStretcher::OptionEngineFiner
                         : RubberBand::RubberBandStretcher::OptionEngineFaster),
              stretch, 1.0)
    {
    }

    void processBlock(InputCursor& input, float* const out[2]) override
    {
        // The pad is silence from zeros, not from the cursor, so position() does not count it. The
        // flag keeps it from going in again in the middle of the sound.
        if (!padded_) {
            const std::size_t pad = rb_.getPreferredStartPad();
            if (pad > 0)
                rb_.process(zeros(pad), pad, false);
            padded_ = true;
        }
        // One call may need several rounds or none: output beyond the block stays inside the
        // stretcher for the next call.
        while (rb_.available() < kBlockLength) {
            // The stretcher can ask for 0 samples while less than a block is ready; feeding a
            // block's worth then keeps the loop moving.
            std::size_t n = rb_.getSamplesRequired();
            if (n == 0)
                n = kBlockLength;
            // The final flag stays false throughout, because the cursor continues with silence and
            // the stream has no last piece.
            rb_.process(input.take(n), n, false);
        }
        rb_.retrieve(out, kBlockLength);
    }

private:
    RubberBand::RubberBandStretcher rb_;
    bool padded_ = false;
};
#endif

#if ORVEL_COMPARE_SOUNDTOUCH
// Interleaved samples in input steps of one block's worth at the requested tempo.
class SoundTouchPeer final : public Stretcher {
public:
    SoundTouchPeer(double stretch, int rate)
        : step_(static_cast<std::size_t>(std::lround(kBlockLength / stretch))),
          interleavedIn_(2 * step_), interleavedOut_(2 * kBlockLength)
    {
        st_.setSampleRate(static_cast<unsigned>(rate));
        st_.setChannels(2);
        // Tempo is the inverse of stretch: twice the length is tempo 0.5.
        st_.setTempo(1.0 / stretch);
    }

    void processBlock(InputCursor& input, float* const out[2]) override
    {
        // Counts are per channel, not interleaved values, here and in putSamples and
        // receiveSamples. What exceeds the block waits in the queue for the next call.
        while (st_.numSamples() < static_cast<unsigned>(kBlockLength)) {
            const float* const* in = input.take(step_);
            for (std::size_t i = 0; i < step_; ++i) {
                interleavedIn_[2 * i] = in[0][i];
                interleavedIn_[2 * i + 1] = in[1][i];
            }
            st_.putSamples(interleavedIn_.data(), static_cast<unsigned>(step_));
        }
        st_.receiveSamples(interleavedOut_.data(), kBlockLength);
        for (int i = 0; i < kBlockLength; ++i) {
            out[0][i] = interleavedOut_[2 * i];
            out[1][i] = interleavedOut_[2 * i + 1];
        }
    }

private:
    soundtouch::SoundTouch st_;
    // Must stay declared before the two buffers: members are initialised in this order, and
    // interleavedIn_ is sized from step_.
    std::size_t step_;
    std::vector<float> interleavedIn_, interleavedOut_;
};
#endif

}  // namespace

bool setOrvelLanes(const std::string& name)
{
    const std::pair<const char*, int> kinds[] = {
        {"scalar", ORVEL_BINS_SCALAR}, {"sse2", ORVEL_BINS_SSE2}, {"avx", ORVEL_BINS_AVX}};
    // A known name whose lanes are not available is treated like an unknown one: the result is
    // false and the earlier choice stays.
    for (const auto& k : kinds)
        if (name == k.first && orvel_rtpghi_bins_get(k.second) != nullptr) {
            gOrvelLanes = k.second;
            return true;
        }
    return false;
}

// Points straight into the padded sound while the request fits, else into a zero-filled copy. With
// 1000 samples, position 900 and n = 256, 100 are copied, 156 zeros follow and the position
// becomes 1156; later calls give silence. The next call overwrites the returned pointers, so
// consume the samples first. The sound is held by reference and must outlive the cursor.
const float* const* InputCursor::take(std::size_t n)
{
    const std::size_t length = padded_[0].size();
    for (int c = 0; c < 2; ++c) {
        if (position_ + n <= length) {
            pointers_[c] = padded_[c].data() + position_;
            continue;
        }
        // An engine that asks for more than the padding holds gets silence after it.
        beyond_[c].assign(n, 0.0f);
        if (position_ < length)
            std::copy(padded_[c].begin() + static_cast<std::ptrdiff_t>(position_), padded_[c].end(),
                      beyond_[c].begin());
        pointers_[c] = beyond_[c].data();
    }
    // Moved after the loop, so that both channels read from the same position.
    position_ += n;
    return pointers_;
}

std::vector<EngineInfo> availableEngines()
{
    // This entry has to stay first: stereoEngines renames index 0 and inserts the linked variant
    // right after it.
    std::vector<EngineInfo> engines{{Engine::orvel, "liborvel phase vocoder", "orvel"}};
#if ORVEL_COMPARE_RUBBERBAND
    engines.push_back({Engine::rubberbandR2, "Rubber Band R2 (faster)", "R2"});
    engines.push_back({Engine::rubberbandR3, "Rubber Band R3 (finer)", "R3"});
#endif
#if ORVEL_COMPARE_SOUNDTOUCH
    engines.push_back({Engine::soundtouch, "SoundTouch", "ST"});
#endif
    return engines;
}

std::vector<EngineInfo> stereoEngines()
{
    std::vector<EngineInfo> engines = availableEngines();
    engines[0].name = "liborvel, unlinked";
    engines.insert(engines.begin() + 1, {Engine::orvelLinked, "liborvel, linked", "linked"});
    return engines;
}

std::vector<std::string> missingPeers()
{
    std::vector<std::string> missing;
#if !ORVEL_COMPARE_RUBBERBAND
    missing.push_back("Rubber Band (librubberband-dev)");
#endif
#if !ORVEL_COMPARE_SOUNDTOUCH
    missing.push_back("SoundTouch (libsoundtouch-dev)");
#endif
    return missing;
}

std::unique_ptr<Stretcher> makeStretcher(Engine engine, double stretch, int rate)
{
    (void)rate;
    switch (engine) {
    case Engine::orvel:
        return std::make_unique<OrvelStretcher>(stretch, false);
    case Engine::orvelLinked:
        return std::make_unique<OrvelStretcher>(stretch, true);
#if ORVEL_COMPARE_RUBBERBAND
    case Engine::rubberbandR2:
        return std::make_unique<RubberBandPeer>(stretch, rate, false);
    case Engine::rubberbandR3:
        return std::make_unique<RubberBandPeer>(stretch, rate, true);
#endif
#if ORVEL_COMPARE_SOUNDTOUCH
    case Engine::soundtouch:
        return std::make_unique<SoundTouchPeer>(stretch, rate);
#endif
    // Reached by peers whose cases were left out of the build, so asking for one throws instead of
    // returning null.
    default:
        throw std::runtime_error("engine not built in");
    }
}

double appliedStretch(Engine engine, double stretch)
{
    if (engine != Engine::orvel && engine != Engine::orvelLinked)
        return stretch;
    // At stretch 1.5 the hop is 682.67, rounded to 683, and the stretch applied is 1024 / 683,
    // about 1.4993. Over a long sound that difference would shift the frames compared, so
    // measurements need this value rather than the one requested.
    const double hop = std::floor(kSynthesisHop / stretch + 0.5);
    return kSynthesisHop / hop;
}
