#include "TransposeControls.h"

#include <cmath>

namespace
{
const juce::String minus (juce::CharPointer_UTF8 ("\xe2\x88\x92"));

/** "+2", "-2" with a minus sign, "0". */
juce::String signedNumber (int n)
{
    return n > 0 ? "+" + juce::String (n) : n < 0 ? minus + juce::String (-n) : juce::String ("0");
}

/** Cents as semitones and the cents left over, these within -50 to +50. */
juce::String semitonesAndCents (int cents)
{
    const int semitones = (int) std::lround (cents / 100.0);
    const int rest = cents - 100 * semitones;
    return signedNumber (semitones) + " st" + (rest != 0 ? " " + signedNumber (rest) + " ct" : juce::String());
}
} // namespace

TransposeControls::TransposeControls()
{
    semitoneBox.setRange (-12.0, 12.0, 1.0);
    semitoneBox.setTextValueSuffix (" st");
    semitoneBox.setTooltip ("Transpose in semitones: keys + and -; Backspace resets speed and transpose");
    centBox.setRange (-50.0, 50.0, 1.0);
    centBox.setTextValueSuffix (" ct");
    centBox.setTooltip ("Fine tuning in cents");
    resetButton.setTooltip ("Transpose back to 0 (Backspace resets the speed too)");
    resetButton.onClick = [this] { reset(); };

    for (auto* box : { &semitoneBox, &centBox })
    {
        box->setValue (0.0, juce::dontSendNotification);
        box->setIncDecButtonsMode (juce::Slider::incDecButtonsNotDraggable);
        box->setTextBoxStyle (juce::Slider::TextBoxLeft, false, 40, 20);
        box->onValueChange = [this] {
            if (onChange)
                onChange();
        };
        addAndMakeVisible (box);
    }

    addAndMakeVisible (resetButton);

    whatPlays.setInterceptsMouseClicks (false, false);
    whatPlays.setFont (juce::Font (13.0f));
    whatPlays.setMinimumHorizontalScale (0.6f);
    addAndMakeVisible (whatPlays);
}

void TransposeControls::showWhatPlays (PlaybackMode mode, double factor)
{
    whatPlays.setText (describe (mode, factor, getTotalCents()), juce::dontSendNotification);
}

int TransposeControls::getSemitones() const { return (int) std::lround (semitoneBox.getValue()); }
int TransposeControls::getCents() const { return (int) std::lround (centBox.getValue()); }

void TransposeControls::setTranspose (int semitones, int cents)
{
    // Each box sends its own change; both settle before onChange is asked.
    const auto callback = std::move (onChange);
    onChange = nullptr;
    const bool changed = semitones != getSemitones() || cents != getCents();
    semitoneBox.setValue (semitones, juce::sendNotificationSync);
    centBox.setValue (cents, juce::sendNotificationSync);
    onChange = callback;

    if (changed && onChange)
        onChange();
}

juce::String TransposeControls::describe (PlaybackMode mode, double factor, int transposeCents)
{
    const double speed = mode == PlaybackMode::pitchShifting ? 1.0 : factor;
    const double sliderCents = mode == PlaybackMode::timeScaling ? 0.0 : 1200.0 * std::log2 (factor);
    const int pitchCents = (int) std::lround (sliderCents) + transposeCents;

    auto text = "Speed " + juce::String (speed * 100.0, 1).trimCharactersAtEnd ("0").trimCharactersAtEnd (".")
                + " % " + juce::String (juce::CharPointer_UTF8 ("\xc2\xb7")) + " Pitch "
                + semitonesAndCents (pitchCents);

    if (mode != PlaybackMode::timeScaling)
    {
        const double sliderSemitones = sliderCents / 100.0;
        const auto magnitude = juce::String (std::abs (sliderSemitones), 2);
        text << " (slider " << (sliderSemitones < -0.005 ? minus : juce::String ("+")) << magnitude << " st)";
    }

    return text;
}

void TransposeControls::resized()
{
    // From the left: the semitones, the cents, the reset button, and what plays
    // in the rest. Each box is its 40-pixel text and two 22-pixel buttons: the
    // look and feel indents a button's text by 4 to 7 pixels a side, and "+"
    // needs 9 of what is left, or it is drawn as "..".
    constexpr int boxWidth = 84, resetWidth = 22, gap = 4;

    auto area = getLocalBounds();
    semitoneBox.setBounds (area.removeFromLeft (boxWidth));
    area.removeFromLeft (gap);
    centBox.setBounds (area.removeFromLeft (boxWidth));
    area.removeFromLeft (gap);
    resetButton.setBounds (area.removeFromLeft (resetWidth));
    area.removeFromLeft (gap);
    whatPlays.setBounds (area);
}
