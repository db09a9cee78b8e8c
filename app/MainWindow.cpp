#include "MainWindow.h"

#include "MainContentComponent.h"
#include "WindowSizeGuard.h"

razuzidApplication::MainWindow::MainWindow (const juce::String& name)
    : juce::DocumentWindow (name,
                            juce::Desktop::getInstance().getDefaultLookAndFeel()
                                .findColour (juce::ResizableWindow::backgroundColourId),
                            juce::DocumentWindow::allButtons)
{
    setUsingNativeTitleBar (true);
    setContentOwned (new MainContentComponent(), true);
    setResizable (true, true);
    WindowSizeGuard::install (*this);
    centreWithSize (getWidth(), getHeight());
    setVisible (true);
}

void razuzidApplication::MainWindow::closeButtonPressed()
{
    juce::JUCEApplication::getInstance()->systemRequestedQuit();
}
