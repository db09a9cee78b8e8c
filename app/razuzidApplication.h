/*
 * Declares the JUCE application object, which owns the main window and lets several instances run
 * side by side.
 */
#pragma once

#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

/** The player process: one window, no command-line arguments. */
class razuzidApplication : public juce::JUCEApplication
{
public:
    /** The one top-level window (MainWindow.h). */
    class MainWindow;

    /* Only declared here, as is the destructor: deleting through the unique_ptr needs MainWindow's
       full definition. */
    razuzidApplication();
    ~razuzidApplication() override;

    const juce::String getApplicationName() override    { return "razuzid"; }
    const juce::String getApplicationVersion() override { return "0.1.0"; }
    bool moreThanOneInstanceAllowed() override          { return true; }

    void initialise (const juce::String& commandLine) override;
    void shutdown() override;

    void anotherInstanceStarted (const juce::String&) override {}

    void systemRequestedQuit() override { quit(); }

private:
    std::unique_ptr<MainWindow> mainWindow;
};
