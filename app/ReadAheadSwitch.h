#pragma once

#include <array>
#include <atomic>
#include <memory>

#include <juce_audio_basics/juce_audio_basics.h>

/** The file source's read-ahead: two buffers over one source, of which one is played.
    The other can be made to read ahead from another position and the sound moved to
    it at a position of the played one, within a block: a change made ahead of what is
    played (a loop set) is then heard without the buffer being emptied under it.

    Positions are those of the buffer played. prepareOther, arm and setNextReadPosition
    are called from the message thread, getNextAudioBlock from the audio thread. */
class ReadAheadSwitch : public juce::PositionableAudioSource
{
public:
    ReadAheadSwitch (juce::PositionableAudioSource& source, juce::TimeSliceThread& thread, int samplesToBuffer);
    ~ReadAheadSwitch() override;

    /** The buffer not played starts reading ahead at `position` (prepared the first
        time, which allocates). Disarms a switch. */
    void prepareOther (juce::int64 position);
    /** Whether the buffer played, or the other, holds `samples` from where it is
        (or will be) played. */
    bool isReady (int samples) const;
    bool isOtherReady (int samples) const;
    /** The block that reaches position `at` of the buffer played goes on in the other;
        false, and nothing armed, when the buffer played has passed `at` already. */
    bool arm (juce::int64 at);
    enum class Switch { none, armed, done, missed };
    /** What became of the switch last armed: missed when a block came past its
        position before it was armed there (the buffer played goes on). */
    Switch getSwitch() const noexcept { return (Switch) state.load(); }

    void prepareToPlay (int samplesPerBlockExpected, double sampleRate) override;
    void releaseResources() override;
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override;
    /** Moves the buffer played, disarming a switch. */
    void setNextReadPosition (juce::int64 newPosition) override;
    juce::int64 getNextReadPosition() const override;
    juce::int64 getTotalLength() const override;
    bool isLooping() const override { return false; }

private:
    juce::BufferingAudioSource& playedBuffer() const noexcept { return *buffers[(size_t) played.load()]; }
    juce::BufferingAudioSource& otherBuffer() const noexcept { return *buffers[(size_t) (1 - played.load())]; }

    std::array<std::unique_ptr<juce::BufferingAudioSource>, 2> buffers;
    std::array<bool, 2> prepared { false, false };
    int blockSize = 0;
    double rate = 0.0;
    std::atomic<int> played { 0 };
    std::atomic<juce::int64> armedAt { -1 };
    std::atomic<int> state { (int) Switch::none };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReadAheadSwitch)
};
