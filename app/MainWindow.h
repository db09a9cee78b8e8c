#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "razuzidApplication.h"

/** The player's one top-level window. It owns the main component, which sets
    the window's initial size (or the run before's, from its settings); closing the window quits the program. It is never
    larger than the largest screen (WindowSizeGuard.h). */
class razuzidApplication::MainWindow : public juce::DocumentWindow
{
public:
    /** Opens where the window was at the end of the run before, or centred. */
    explicit MainWindow (const juce::String& name);
    /** Leaves the window's place with the main component's settings. */
    ~MainWindow() override;

    void closeButtonPressed() override;

private:
    JUCE_DECLARE_NON_COPYABLE (MainWindow)
};
