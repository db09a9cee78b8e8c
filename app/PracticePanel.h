#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

#include "PlaybackChain.h"
#include "WaveformView.h"

/** What plays and where: the file's name and "elapsed / total" at the heard
    position, the waveform to seek on and to drag a loop across, and a row with
    the loop toggle and the A and B buttons, whose right part the main component
    gives to controls of its own, and above them all a line left to the main
    component too (for the transposition and what plays). The actions are also the keys' (see the main
    component). */
class PracticePanel : public juce::Component, private juce::Timer
{
public:
    explicit PracticePanel (PlaybackChain& chain);
    ~PracticePanel() override;

    /** The file now playing (its waveform is read anew) and the chain's loop in it. */
    void showFile (const juce::File& file);

    /** Called on the message thread when the loop was set, changed or cleared here. */
    std::function<void()> onLoopChange;

    /** Seeks by that many seconds from the heard position. */
    void seekBy (double seconds);
    /** Seeks to the loop's start, or to the file's start without a loop. */
    void seekToStart();
    /** Sets A (B) at the heard position; B also turns the loop on. */
    void setLoopStartHere();
    void setLoopEndHere();
    void toggleLoop();
    /** Clears the loop; false when there was none. */
    bool clearLoop();

    /** The row's part right of the loop's buttons, in this component's coordinates. */
    juce::Rectangle<int> getFreeArea() const noexcept { return freeArea; }

    /** The line above the file's name, in this component's coordinates. */
    juce::Rectangle<int> getTopArea() const noexcept { return topArea; }

    WaveformView& getWaveform() noexcept { return waveform; }
    juce::Label& getNameLabel() noexcept { return nameLabel; }
    juce::Label& getTimeLabel() noexcept { return timeLabel; }
    juce::ToggleButton& getLoopButton() noexcept { return loopButton; }
    juce::TextButton& getAButton() noexcept { return aButton; }
    juce::TextButton& getBButton() noexcept { return bButton; }

    /** "m:ss", or "h:mm:ss" from an hour on. */
    static juce::String formatTime (double seconds);

    void resized() override;

    static constexpr int preferredHeight = 144;

private:
    void timerCallback() override;
    void clicked (double seconds);
    void dragged (double start, double end);
    void setLoop (double start, double end, bool on);
    void showLoop();

    PlaybackChain& chain;
    juce::AudioThumbnailCache thumbnailCache { 4 };
    WaveformView waveform;
    juce::Label nameLabel, timeLabel;
    juce::ToggleButton loopButton { "Loop" };
    juce::TextButton aButton { "A" }, bButton { "B" };
    juce::Rectangle<int> freeArea, topArea;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PracticePanel)
};
