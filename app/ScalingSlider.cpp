#include "ScalingSlider.h"

#include <cmath>
#include <regex>

namespace
{
constexpr double smallestPercent = 10.0, largestPercent = 1000.0;

/** A decimal number, with '.' as its decimal mark and an optional exponent. */
bool isNumber (const juce::String& text)
{
    static const std::regex number (R"([+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?)");
    return std::regex_match (text.toStdString(), number);
}

bool isTimes (juce::juce_wchar c) { return c == 'x' || c == 'X' || c == 0xd7; }
} // namespace

double ScalingSlider::factorFromValue (double value)
{
    return value >= 0.0 ? 1.0 / (1.0 - 0.9 * value)
                        : 1.0 + 0.9 * value;
}

double ScalingSlider::valueFromFactor (double factor)
{
    return factor >= 1.0 ? (factor - 1.0) / (factor * 9.0 / 10.0)
                         : (factor - 1.0) * 10.0 / 9.0;
}

double ScalingSlider::getValueFromText (const juce::String& typed)
{
    // A factor carries a times sign before or after it, a percentage may end in
    // '%', and a decimal comma reads as a point.
    auto text = typed.trim();
    bool factor = false;

    if (text.isNotEmpty() && isTimes (text[0]))
    {
        factor = true;
        text = text.substring (1).trim();
    }
    else if (text.isNotEmpty() && isTimes (text.getLastCharacter()))
    {
        factor = true;
        text = text.dropLastCharacters (1).trim();
    }
    else if (text.endsWithChar ('%'))
    {
        text = text.dropLastCharacters (1).trim();
    }

    text = text.replaceCharacter (',', '.');

    if (! isNumber (text))
        return getValue();

    // Too many digits for a double read as an endless number of their sign,
    // which the clamp below turns into a limit.
    const double percent = text.getDoubleValue() * (factor ? 100.0 : 1.0);
    return valueFromFactor (juce::jlimit (smallestPercent, largestPercent, percent) / 100.0);
}

juce::String ScalingSlider::getTextFromValue (double value)
{
    const double percent = 100.0 * factorFromValue (value);

    if (! std::isfinite (percent))
        return "%";

    // Rounded to hundredths once values a rounding apart are made equal, so that the
    // two doubles one slider step can land on show the same text.
    const double hundredths = std::round (std::round (percent * 1.0e6) / 1.0e4);
    return juce::String (hundredths / 100.0, 2) + "%";
}
