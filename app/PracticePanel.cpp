/*
 * Shows where in the file the sound is and turns clicks, drags and buttons into seeks and loops of
 * the playback chain. The chain alone holds the loop: handlers read it from there, work out the
 * new range and pass it to setLoop, which gives it to the chain, redraws from what the chain then
 * reports and calls onLoopChange. A timer polls the position heard for the label and the waveform.
 * Positions come from getHeardPosition, not the read position, so that a mark lands on what the
 * listener hears.
 */
#include "PracticePanel.h"

#include <cmath>

PracticePanel::PracticePanel (PlaybackChain& c)
    : chain (c), waveform (formatManager, thumbnailCache)
{
    waveform.onClick = [this] (double seconds) { clicked (seconds); };
    waveform.onDrag = [this] (double start, double end) { dragged (start, end); };
    addAndMakeVisible (waveform);

    timeLabel.setJustificationType (juce::Justification::centredRight);
    for (auto* label : { &nameLabel, &timeLabel })
    {
        // Clicks on the labels go through to what lies behind them.
        label->setInterceptsMouseClicks (false, false);
        addAndMakeVisible (label);
    }

    loopButton.setTooltip ("Loop between A and B on or off; Escape clears the loop");
    aButton.setTooltip ("Set the loop's start (A) at the position heard: key [");
    bButton.setTooltip ("Set the loop's end (B) at the position heard and loop: key ]");
    loopButton.onClick = [this] { toggleLoop(); };
    aButton.onClick = [this] { setLoopStartHere(); };
    bButton.onClick = [this] { setLoopEndHere(); };

    for (auto* button : std::initializer_list<juce::Button*> { &loopButton, &aButton, &bButton })
    {
        // The keys stay with the main component, wherever the focus was.
        button->setWantsKeyboardFocus (false);
        addAndMakeVisible (button);
    }

    // About every 33 ms, often enough for the position to move smoothly over the waveform.
    startTimerHz (30);
}

PracticePanel::~PracticePanel()
{
    // No callback may come once the members it uses are being destroyed.
    stopTimer();
}

// The file has to be loaded in the chain already, since its length and loop are read from there.
// The last call fills in time and position without waiting for the timer. onLoopChange is not
// called, as nothing was changed here.
void PracticePanel::showFile (const juce::File& file)
{
    nameLabel.setText (file.getFileName(), juce::dontSendNotification);
    waveform.setFile (file, chain.getLengthInSeconds());
    showLoop();
    timerCallback();
}

juce::String PracticePanel::formatTime (double seconds)
{
    // Whole seconds, rounded down: 59.9 gives 0:59 and 3725.9 gives 1:02:05. A negative time shows
    // as 0:00.
    const auto total = (int) std::floor (juce::jmax (0.0, seconds));
    const int h = total / 3600, m = (total / 60) % 60, s = total % 60;

    if (h > 0)
        return juce::String::formatted ("%d:%02d:%02d", h, m, s);

    return juce::String::formatted ("%d:%02d", m, s);
}

void PracticePanel::timerCallback()
{
    const double length = chain.getLengthInSeconds();
    // With a length of 0 the position is held at 0 and the text is empty. The label repaints only
    // when its text changes, so most of these calls cost little.
    const double heard = juce::jlimit (0.0, length, chain.getHeardPosition());
    const auto text = length > 0.0 ? formatTime (heard) + " / " + formatTime (length) : juce::String();
    timeLabel.setText (text, juce::dontSendNotification);
    waveform.setPosition (heard);
}

void PracticePanel::seekBy (double seconds)
{
    const double length = chain.getLengthInSeconds();
    // Counted from the sound heard, since the read position runs ahead by what the chain and the
    // device hold. Heard at 3 s, a step of -5 goes to 0.
    chain.seek (juce::jlimit (0.0, length, chain.getHeardPosition() + seconds));
}

void PracticePanel::seekToStart()
{
    const auto loop = chain.getLoop();
    chain.seek (loop.on ? loop.start : 0.0);
}

void PracticePanel::setLoop (double start, double end, bool on)
{
    chain.setLoop (start, end, on);
    // Read back from the chain before onLoopChange, so that its receiver finds chain and display
    // in agreement.
    showLoop();

    if (onLoopChange)
        onLoopChange();
}

void PracticePanel::showLoop()
{
    const auto loop = chain.getLoop();
    waveform.setLoop (loop.start, loop.end, loop.on);
    // Sent with a notification, the change would count as a click and run toggleLoop again.
    loopButton.setToggleState (loop.on, juce::dontSendNotification);
}

void PracticePanel::setLoopStartHere()
{
    // B stays where it was, or at the file's end when it would not lie after A.
    const auto loop = chain.getLoop();
    const double a = chain.getHeardPosition();
    // For a loop from 10 to 20 in a file of 60 s, A set at 15 gives 15 to 20, and at 25 gives 25
    // to 60. Looping stays on or off as it was.
    setLoop (a, loop.end > a ? loop.end : chain.getLengthInSeconds(), loop.on);
}

void PracticePanel::setLoopEndHere()
{
    // A stays where it was, or at the file's start when it would not lie before B.
    const auto loop = chain.getLoop();
    const double b = chain.getHeardPosition();
    // For a loop from 10 to 20, B set at 15 gives 10 to 15, and at 5 gives 0 to 5. Unlike A, this
    // switches looping on.
    setLoop (loop.start < b ? loop.start : 0.0, b, true);
}

void PracticePanel::toggleLoop()
{
    const auto loop = chain.getLoop();

    // Without a range there is nothing to switch, and showLoop puts the button back to the chain's
    // state should the click have changed it.
    if (loop.end > loop.start)
        setLoop (loop.start, loop.end, ! loop.on);
    else
        showLoop();
}

// Forgets the range too, even of a loop that is switched off; false tells the caller that there
// was none to clear.
bool PracticePanel::clearLoop()
{
    const auto loop = chain.getLoop();

    if (loop.end <= loop.start)
        return false;

    setLoop (0.0, 0.0, false);
    return true;
}

void PracticePanel::clicked (double seconds)
{
    // A click outside the loop leaves it.
    const auto loop = chain.getLoop();

    // The end is outside: with a loop from 10 to 20, a click at 20 clears it. The seek comes last
    // because setLoop makes a jump of its own, to where the sound had reached.
    if (loop.on && (seconds < loop.start || seconds >= loop.end))
        clearLoop();

    chain.seek (seconds);
}

void PracticePanel::dragged (double start, double end)
{
    // Heard outside the new loop, playing goes to its start.
    const double heard = chain.getHeardPosition();
    // The position was read before this, as setting the loop makes the chain jump. Heard at 35, a
    // drag from 30 to 40 plays on; heard at 12, it goes to 30.
    setLoop (start, end, true);

    if (heard < start || heard >= end)
        chain.seek (start);
}

void PracticePanel::resized()
{
    // From the top: the main component's line, a gap, the info line (name left, time
    // right), the waveform, and the row of the loop's buttons with the free part on
    // its right.
    constexpr int topHeight = 24, topGap = 10, infoHeight = 20, infoGap = 2, waveHeight = 60, rowGap = 4, rowHeight = 24,
                  timeWidth = 120, loopWidth = 60, letterWidth = 30, buttonGap = 4;

    // Each strip is cut from what the one before left, so the order of the calls is the layout.
    // The heights add up to 144.
    auto area = getLocalBounds();
    topArea = area.removeFromTop (topHeight);
    area.removeFromTop (topGap);

    auto info = area.removeFromTop (infoHeight);
    timeLabel.setBounds (info.removeFromRight (juce::jmin (timeWidth, info.getWidth())));
    nameLabel.setBounds (info);

    area.removeFromTop (infoGap);
    waveform.setBounds (area.removeFromTop (waveHeight));
    area.removeFromTop (rowGap);

    auto row = area.removeFromTop (rowHeight);
    loopButton.setBounds (row.removeFromLeft (loopWidth));
    row.removeFromLeft (buttonGap);
    aButton.setBounds (row.removeFromLeft (letterWidth));
    row.removeFromLeft (buttonGap);
    bButton.setBounds (row.removeFromLeft (letterWidth));
    row.removeFromLeft (buttonGap);
    // What is left of the row after 132 pixels of buttons and gaps.
    freeArea = row;
}
