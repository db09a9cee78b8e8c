/*
 * Wraps the progress component in a window that sizes itself to it, and turns the close button
 * into a cancel request.
 */
#include "ExportWindow.h"

ExportWindow::ExportWindow (ExportJob::Request request, ExportProgress::Finished onFinished,
                            juce::Component* centreAround)
    : juce::DocumentWindow ("Export", juce::LookAndFeel::getDefaultLookAndFeel().findColour (
                                          juce::ResizableWindow::backgroundColourId),
                            juce::DocumentWindow::closeButton),
      progress (new ExportProgress (std::move (request), std::move (onFinished)))
{
    setUsingNativeTitleBar (true);
    setContentOwned (progress, true);
    setResizable (false, false);
    // Needs the final size, which the content gave the window above.
    centreAroundComponent (centreAround, getWidth(), getHeight());
    setVisible (true);
}

void ExportWindow::closeButtonPressed()
{
    // The window stays open here; the export's end is reported through onFinished.
    progress->cancel();
}
