#include "ScalingControls.h"

ScalingControls::ScalingControls()
{
    // Clicks on the free part of the mode row go to the control placed there.
    setInterceptsMouseClicks (false, true);

    addAndMakeVisible (modeLabel);

    modeBox.addItem ("Time scaling", (int) PlaybackMode::timeScaling);
    modeBox.addItem ("Pitch shifting", (int) PlaybackMode::pitchShifting);
    modeBox.addItem ("Both", (int) PlaybackMode::both);
    modeBox.setSelectedId ((int) PlaybackMode::timeScaling, juce::sendNotificationAsync);
    modeBox.addListener (this);
    addAndMakeVisible (modeBox);

    modeBox.setTooltip ("What the slider changes: the speed, the pitch, or both (Up and Down choose)");
    slider.setTooltip ("Speed or pitch factor: Left and Right wherever the focus is, Up and Down too; "
                       "Backspace puts it and the transposition back");
    slider.setRange (-1.0, 1.0, 0.0005);
    slider.addListener (this);
    addAndMakeVisible (slider);
}

ScalingControls::~ScalingControls()
{
    slider.removeListener (this);
    modeBox.removeListener (this);
}

double ScalingControls::getFactor() const
{
    return ScalingSlider::factorFromValue (slider.getValue());
}

void ScalingControls::nudge (int steps)
{
    slider.setValue (slider.getValue() + steps * 10.0 * slider.getInterval(), juce::sendNotificationAsync);
}

void ScalingControls::resetFactor()
{
    slider.setValue (ScalingSlider::valueFromFactor (1.0), juce::sendNotificationAsync);
}

void ScalingControls::setModeAndFactor (PlaybackMode newMode, double factor)
{
    mode = newMode;
    modeBox.setSelectedId ((int) newMode, juce::dontSendNotification);
    slider.setValue (ScalingSlider::valueFromFactor (juce::jlimit (0.1, 10.0, factor)), juce::dontSendNotification);
}

void ScalingControls::resized()
{
    // The mode row: a 60-pixel label, the box, and 60 pixels free at the right;
    // the box keeps its place after the label's width when there is no room,
    // and every control is inset 4 pixels (the slider 10) from its row's edges.
    constexpr int labelWidth = 60, freeWidth = 60, inset = 4, sliderInset = 10;

    auto area = getLocalBounds();
    auto modeRow = area.removeFromTop (modeRowHeight);
    modeLabel.setBounds (modeRow.withWidth (labelWidth).reduced (0, inset));

    auto rightOfLabel = modeRow.withTrimmedLeft (labelWidth);
    modeBox.setBounds (rightOfLabel.removeFromLeft (juce::jmax (0, rightOfLabel.getWidth() - freeWidth))
                                   .reduced (0, inset));
    freeArea = rightOfLabel.reduced (inset);

    slider.setBounds (area.removeFromTop (sliderRowHeight).reduced (0, sliderInset));
}

void ScalingControls::sliderValueChanged (juce::Slider*)
{
    changed();
}

void ScalingControls::comboBoxChanged (juce::ComboBox*)
{
    // Nothing selected (id 0) leaves the mode as it was.
    const int id = modeBox.getSelectedId();

    if (id < (int) PlaybackMode::timeScaling || id > (int) PlaybackMode::both)
        return;

    mode = (PlaybackMode) id;
    changed();
}

void ScalingControls::changed()
{
    if (onChange)
        onChange (mode, getFactor());
}
