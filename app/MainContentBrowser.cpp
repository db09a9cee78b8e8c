// The directory browser and file stepping of the main component.
// Placeholder bodies until the browser's own implementation replaces them.
#include "MainContentComponent.h"

void MainContentComponent::fileDoubleClicked (const juce::File&) {}

void MainContentComponent::filenameComponentChanged (juce::FilenameComponent*) {}

void MainContentComponent::changeListenerCallback (juce::ChangeBroadcaster*) {}

void MainContentComponent::stepFile (bool) {}

void MainContentComponent::goToParentDirectory() {}
