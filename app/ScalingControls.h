#pragma once

#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

#include "PlaybackMode.h"
#include "ScalingSlider.h"

/** The playback mode box, its label and the scaling slider. Laid out as the
    mode row (label, box, and a part left free for the main component's own
    controls) above the slider's row. */
class ScalingControls : public juce::Component,
                        private juce::Slider::Listener,
                        private juce::ComboBox::Listener
{
public:
    ScalingControls();
    ~ScalingControls() override;

    /** Called on the message thread when the mode or the factor changed. */
    std::function<void (PlaybackMode mode, double factor)> onChange;

    PlaybackMode getMode() const noexcept { return mode; }
    /** The factor the slider stands for, 0.1 to 10. */
    double getFactor() const;

    /** Moves the slider by the given number of keyboard steps (ten of its
        intervals each); onChange hears of it asynchronously. */
    void nudge (int steps);
    /** Puts the slider back at 100 %; onChange hears of it asynchronously. */
    void resetFactor();
    /** Shows the mode and the factor (limited to the slider's range) without
        telling onChange: for values the caller applies itself. */
    void setModeAndFactor (PlaybackMode newMode, double factor);

    /** The mode row's part right of the box, in this component's coordinates:
        the main component puts a control of its own there. */
    juce::Rectangle<int> getFreeArea() const noexcept { return freeArea; }

    ScalingSlider& getSlider() noexcept { return slider; }
    juce::ComboBox& getModeBox() noexcept { return modeBox; }
    juce::Label& getModeLabel() noexcept { return modeLabel; }

    void resized() override;

    static constexpr int modeRowHeight = 40, sliderRowHeight = 40;

private:
    void sliderValueChanged (juce::Slider*) override;
    void comboBoxChanged (juce::ComboBox*) override;
    void changed();

    juce::Label modeLabel { "Playback mode:" };
    juce::ComboBox modeBox;
    ScalingSlider slider;
    PlaybackMode mode = PlaybackMode::timeScaling;
    juce::Rectangle<int> freeArea;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScalingControls)
};
