#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The one scaling control of the player.

    The slider value v in [-1, 1] stands for a factor r between 0.1 and 10:
    r = 1 / (1 - 0.9 v) for v >= 0 and r = 1 + 0.9 v below, so equal distances
    left and right of the centre give reciprocal factors. The text box shows r
    as a percentage of normal speed and accepts it as a percentage or a factor;
    everything else is the default slider behaviour.
*/
class ScalingSlider : public juce::Slider
{
public:
    /** The factor r that a slider value stands for, and the value for a factor. */
    static double factorFromValue (double value);
    static double valueFromFactor (double factor);

    /** The slider value for typed text: a percentage ("150%", "150") or a factor
        with a times sign ("1.5x", "x1.5", "×1.5"), a comma taken as a decimal
        point ("1,5x"), clamped to 10 % to 1000 % (a number too long for a double
        counts as an endless one of its sign); the slider then snaps it to its
        grid. Text that is no number leaves the current value. */
    double getValueFromText (const juce::String& text) override;

    /** The factor as a percentage with two decimals, for example "181.82%" for
        v = 0.5, so that every step of the slider shows. */
    juce::String getTextFromValue (double value) override;
};
