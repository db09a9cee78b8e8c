#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "razuzidApplication.h"

/** The player's one top-level window. It owns the main component, which sets
    the window's initial size; closing the window quits the program. It is never
    larger than the largest screen (WindowSizeGuard.h). */
class razuzidApplication::MainWindow : public juce::DocumentWindow
{
public:
    explicit MainWindow (const juce::String& name);
    ~MainWindow() override = default;

    void closeButtonPressed() override;

private:
    JUCE_DECLARE_NON_COPYABLE (MainWindow)
};
