#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The player's one top-level window. It owns the main component, which sets
    the window's initial size; closing the window quits the program. */
class MainWindow : public juce::DocumentWindow
{
public:
    explicit MainWindow (const juce::String& name);
    ~MainWindow() override = default;

    void closeButtonPressed() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
};
