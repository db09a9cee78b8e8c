#pragma once

#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

#include "PlaybackMode.h"

/** The transposition, apart from the mode and the scaling slider: semitones
    (-12 to +12) and cents (-50 to +50), each a box with buttons, a reset button,
    and on their right the line saying what plays (see showWhatPlays). */
class TransposeControls : public juce::Component
{
public:
    TransposeControls();

    /** Called on the message thread when the transposition changed. */
    std::function<void()> onChange;

    int getSemitones() const;
    int getCents() const;
    /** The whole transposition in cents. */
    int getTotalCents() const { return 100 * getSemitones() + getCents(); }
    /** Sets both, each limited to its range; onChange hears of a change. */
    void setTranspose (int semitones, int cents);
    /** Moves by that many semitones, keeping the cents. */
    void transposeBy (int semitones) { setTranspose (getSemitones() + semitones, getCents()); }
    void reset() { setTranspose (0, 0); }

    juce::Slider& getSemitoneBox() noexcept { return semitoneBox; }
    juce::Slider& getCentBox() noexcept { return centBox; }
    juce::TextButton& getResetButton() noexcept { return resetButton; }

    /** Shows what plays at this mode and slider factor with the transposition. */
    void showWhatPlays (PlaybackMode mode, double factor);
    juce::Label& getWhatPlaysLabel() noexcept { return whatPlays; }

    /** What plays, in a musician's words: "Speed 75 % · Pitch -2 st +10 ct", and in
        the modes that change the pitch the slider's own share in semitones too. */
    static juce::String describe (PlaybackMode mode, double factor, int transposeCents);

    void resized() override;

private:
    juce::Slider semitoneBox { juce::Slider::IncDecButtons, juce::Slider::TextBoxLeft };
    juce::Slider centBox { juce::Slider::IncDecButtons, juce::Slider::TextBoxLeft };
    juce::TextButton resetButton { "0" };
    juce::Label whatPlays;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TransposeControls)
};
