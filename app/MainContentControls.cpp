// The scaling controls and the keyboard of the main component.
// Placeholder bodies until the controls' own implementation replaces them.
#include "MainContentComponent.h"

void MainContentComponent::sliderValueChanged (juce::Slider*) {}

void MainContentComponent::comboBoxChanged (juce::ComboBox*) {}

bool MainContentComponent::keyPressed (const juce::KeyPress&, juce::Component*) { return true; }

bool MainContentComponent::keyStateChanged (bool, juce::Component*) { return true; }

void MainContentComponent::applyScaling() {}
