#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

/** The content of the "Audio Settings" dialog: the toolkit's device selector on the
    dialog's light grey (240), drawn in the toolkit's light colour scheme, so that its
    labels, boxes and buttons are dark on light where the player's own dark scheme
    would draw white labels nearly invisible on that grey. */
class AudioSettingsPanel : public juce::Component
{
public:
    explicit AudioSettingsPanel (juce::AudioDeviceManager& deviceManager);
    ~AudioSettingsPanel() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** The dialog's background. */
    static juce::Colour backgroundColour() { return juce::Colour::fromRGB (240, 240, 240); }

private:
    // Declared first, so that it outlives the selector that draws with it.
    juce::LookAndFeel_V4 lightLook { juce::LookAndFeel_V4::getLightColourScheme() };
    juce::AudioDeviceSelectorComponent selector;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioSettingsPanel)
};
