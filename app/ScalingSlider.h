#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The one scaling control of the player.

    The slider value v in [-1, 1] stands for a factor r between 0.1 and 10:
    r = 1 / (1 - 0.9 v) for v >= 0 and r = 1 + 0.9 v below, so equal distances
    left and right of the centre give reciprocal factors. The text box shows and
    accepts r as a percentage of normal speed; everything else is the default
    slider behaviour.
*/
class ScalingSlider : public juce::Slider
{
public:
    /** The factor r that a slider value stands for. */
    static double factorFromValue (double value);

    /** Reads the leading number of the text as a percentage and returns the
        slider value whose factor it is; the slider then clamps and snaps it.
        A number too long for a double counts as an endless percentage of its
        sign, so the result is always finite and the slider never gets NaN. */
    double getValueFromText (const juce::String& text) override;

    /** The factor as a whole percentage, for example "182%" for v = 0.5. */
    juce::String getTextFromValue (double value) override;
};
