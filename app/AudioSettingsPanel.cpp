/*
 * Wraps JUCE's device selector, set up without inputs or MIDI, and stretches it over the whole
 * panel.
 */
#include "AudioSettingsPanel.h"

AudioSettingsPanel::AudioSettingsPanel (juce::AudioDeviceManager& deviceManager)
    : selector (deviceManager, 0, 0, 0, 1, false, false, true, false)
{
    lightLook.setColour (juce::ResizableWindow::backgroundColourId, backgroundColour());
    setLookAndFeel (&lightLook);
    addAndMakeVisible (selector);
    setSize (500, 450);
}

AudioSettingsPanel::~AudioSettingsPanel()
{
    // Lets go of lightLook before that member is destroyed, as JUCE requires.
    setLookAndFeel (nullptr);
}

void AudioSettingsPanel::paint (juce::Graphics& g)
{
    g.fillAll (backgroundColour());
}

void AudioSettingsPanel::resized()
{
    selector.setBounds (getLocalBounds());
}
