/*
 * Builds the window around its content, places it from the state kept in the content's settings,
 * and stores that state again on destruction.
 */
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
    auto* content = new MainContentComponent();
    // The window owns the content from here and takes its size.
    setContentOwned (content, true);
    setResizable (true, true);
    WindowSizeGuard::install (*this);

    // False when the stored state cannot be parsed, such as an empty one: the content's size then
    // stands, centred.
    if (! restoreWindowStateFromString (content->getSettings().getWindowState()))
        centreWithSize (getWidth(), getHeight());

    setVisible (true);
}

razuzidApplication::MainWindow::~MainWindow()
{
    // While the window is whole: the content, and its settings, go after this.
    if (auto* content = dynamic_cast<MainContentComponent*> (getContentComponent()))
        content->getSettings().setWindowState (getWindowStateAsString());
}

void razuzidApplication::MainWindow::closeButtonPressed()
{
    // Deletes nothing here; the application object handles the request.
    juce::JUCEApplication::getInstance()->systemRequestedQuit();
}
