// The "Audio Settings" dialog's content as drawn: every label reads dark on the
// dialog's light grey.

#include "AudioSettingsPanel.h"
#include "app_test_support.h"

#include <gtest/gtest.h>

namespace
{

float darkest (const juce::Image& image, juce::Rectangle<int> area)
{
    float least = 1.0f;
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            least = std::min (least, pixels.getPixelColour (x, y).getPerceivedBrightness());

    return least;
}

TEST (AudioSettingsPanel, EveryLabelIsDrawnDarkOnTheLightGrey)
{
    razuzidtest::TemporaryHome home;
    juce::ScopedJuceInitialiser_GUI gui;
    juce::AudioDeviceManager devices;
    devices.initialiseWithDefaultDevices (0, 2);

    AudioSettingsPanel panel (devices);
    const auto picture = panel.createComponentSnapshot (panel.getLocalBounds());
    const float background = AudioSettingsPanel::backgroundColour().getPerceivedBrightness();

    int labels = 0;
    std::function<void (juce::Component&)> visit = [&] (juce::Component& c) {
        for (auto* child : c.getChildren())
        {
            if (! child->isVisible())
                continue;

            if (auto* label = dynamic_cast<juce::Label*> (child); label != nullptr && label->getText().isNotEmpty())
            {
                ++labels;
                const auto area = panel.getLocalArea (label->getParentComponent(), label->getBounds())
                                      .getIntersection (panel.getLocalBounds());
                // Text at least half the scale darker than the grey around it.
                EXPECT_LT (darkest (picture, area), background - 0.5f) << label->getText();
            }

            visit (*child);
        }
    };
    visit (panel);

    // "Output:" and "Audio device type:" at least, and the rate and block rows
    // when a device opened.
    EXPECT_GE (labels, 2);
    EXPECT_EQ (picture.getPixelAt (2, 2), AudioSettingsPanel::backgroundColour());
    devices.closeAudioDevice();
}

} // namespace
