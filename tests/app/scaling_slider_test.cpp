// The scaling slider's text box: what it shows for a value and what it makes
// of typed text, exercised through a real slider and its own text box.

#include "ScalingSlider.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

class ScalingSliderTest : public ::testing::Test
{
protected:
    ScalingSliderTest()
    {
        slider.setRange (-1.0, 1.0, 0.0005);
        slider.setValue (0.0, juce::dontSendNotification);
    }

    juce::Label& textBox()
    {
        for (auto* child : slider.getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child))
                return *label;

        throw std::runtime_error ("the slider has no text box");
    }

    // Types the text into the text box as a user would and commits it.
    void type (const juce::String& text)
    {
        textBox().setText (text, juce::sendNotificationSync);
    }

    juce::ScopedJuceInitialiser_GUI gui;
    ScalingSlider slider;
};

TEST_F (ScalingSliderTest, ShowsTheFactorAsAPercentageWithTwoDecimals)
{
    struct Case { double value; const char* text; };
    const Case cases[] = {
        {  0.0,    "100.00%" },
        {  1.0,    "1000.00%" },
        { -1.0,    "10.00%" },
        {  0.5,    "181.82%" },
        { -0.5,    "55.00%" },
        {  0.5555, "199.98%" },
        { -0.5555, "50.01%" },
        {  0.9,    "526.32%" },
        { -0.9,    "19.00%" },
        // One step of the slider from the centre shows.
        {  0.0005, "100.05%" },
        { -0.0005, "99.96%" },
        {  0.058,  "105.51%" },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (slider.getTextFromValue (c.value), c.text) << "value " << c.value;

        slider.setValue (c.value, juce::dontSendNotification);
        EXPECT_EQ (textBox().getText(), c.text) << "text box at value " << c.value;
    }
}

TEST_F (ScalingSliderTest, TypedTextSetsAValueInRangeOnTheGridOrKeepsTheCurrentOne)
{
    const auto manyNines = juce::String::repeatedString ("9", 400);
    const double start = 0.25; // 129.03%, where the slider is before each case

    struct Case { juce::String typed; double value; const char* shown; };
    const Case cases[] = {
        { "200%",               0.5555, "199.98%" },
        { "50%",               -0.5555, "50.01%" },
        { "100%",               0.0,    "100.00%" },
        { "182",                0.5005, "181.97%" },
        { "150",                0.3705, "150.03%" },
        { "  +300 %",           0.7405, "299.81%" },
        { "105.95%",            0.0625, "105.96%" },
        // A factor, with a times sign before or after it, and a decimal comma.
        { "1.5x",               0.3705, "150.03%" },
        { "x1.5",               0.3705, "150.03%" },
        { juce::String::fromUTF8 ("\xc3\x97" "1.5"), 0.3705, "150.03%" },
        { "1,5x",               0.3705, "150.03%" },
        { "X 2",                0.5555, "199.98%" },
        { "x2",                 0.5555, "199.98%" },
        { "0.5x",              -0.5555, "50.01%" },
        // Numbers outside 10 % to 1000 % are clamped.
        { "0%",                -1.0,    "10.00%" },
        { "0",                 -1.0,    "10.00%" },
        { "0.5",               -1.0,    "10.00%" },
        { "1,5",               -1.0,    "10.00%" },
        { "-3",                -1.0,    "10.00%" },
        { "-40%",              -1.0,    "10.00%" },
        { "5000%",              1.0,    "1000.00%" },
        { "20x",                1.0,    "1000.00%" },
        { "1e999%",             1.0,    "1000.00%" },
        // Too many digits for a double: read as an endless percentage.
        { manyNines + "%",      1.0,    "1000.00%" },
        { "-" + manyNines,     -1.0,    "10.00%" },
        // Text that is no number keeps the current value.
        { "abc",                start,  "129.03%" },
        { "",                   start,  "129.03%" },
        { "nan",                start,  "129.03%" },
        { "%",                  start,  "129.03%" },
        { "x",                  start,  "129.03%" },
        { "150%x",              start,  "129.03%" },
        { "1.5.2",              start,  "129.03%" },
        { "12abc",              start,  "129.03%" },
    };

    for (const auto& c : cases)
    {
        slider.setValue (start, juce::dontSendNotification);
        type (c.typed);

        const auto typed = "typed \"" + c.typed.substring (0, 24) + "\"";
        const double v = slider.getValue();
        ASSERT_TRUE (std::isfinite (v)) << typed;
        EXPECT_NEAR (v, c.value, 1e-9) << typed;
        EXPECT_EQ (textBox().getText(), c.shown) << typed;
    }
}

TEST_F (ScalingSliderTest, EveryShownTextReadsBackToTheSameText)
{
    for (int step = -2000; step <= 2000; ++step)
    {
        const double value = step * 0.0005;
        const auto text = slider.getTextFromValue (value);

        // setValue clamps to the range and snaps to the grid, as typing does.
        slider.setValue (slider.getValueFromText (text), juce::dontSendNotification);
        ASSERT_EQ (slider.getTextFromValue (slider.getValue()), text) << "value " << value;
    }
}

TEST (ScalingSliderFactor, EqualDistancesFromTheCentreGiveReciprocalFactors)
{
    EXPECT_DOUBLE_EQ (ScalingSlider::factorFromValue (-1.0), 0.1);
    EXPECT_DOUBLE_EQ (ScalingSlider::factorFromValue (0.0), 1.0);
    EXPECT_DOUBLE_EQ (ScalingSlider::factorFromValue (1.0), 10.0);

    for (double v = 0.0; v <= 1.0; v += 0.125)
        EXPECT_NEAR (ScalingSlider::factorFromValue (v) * ScalingSlider::factorFromValue (-v), 1.0, 1e-12) << v;
}

} // namespace
