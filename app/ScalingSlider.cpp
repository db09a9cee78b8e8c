#include "ScalingSlider.h"

#include <cmath>

double ScalingSlider::factorFromValue (double value)
{
    return value >= 0.0 ? 1.0 / (1.0 - 0.9 * value)
                        : 1.0 + 0.9 * value;
}

double ScalingSlider::getValueFromText (const juce::String& text)
{
    const double x = juce::Slider::getValueFromText (text) / 100.0;

    // A run of digits too long for a double reads as infinity; the quotient
    // below would then be NaN, which the slider's clamping lets through.
    if (std::isinf (x))
        return x > 0.0 ? getMaximum() : getMinimum();

    if (std::isnan (x))
        return getValue();

    return x >= 1.0 ? (x - 1.0) / (x * 9.0 / 10.0)
                    : (x - 1.0) * 10.0 / 9.0;
}

juce::String ScalingSlider::getTextFromValue (double value)
{
    const double percent = std::round (100.0 * factorFromValue (value));

    if (! std::isfinite (percent))
        return "%";

    return juce::String (static_cast<juce::int64> (percent)) + "%";
}
