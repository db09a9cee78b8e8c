#include <iostream>
#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "MainWindow.h"

/** The player process: one window, no command-line arguments. */
class razuzidApplication : public juce::JUCEApplication
{
public:
    razuzidApplication() = default;

    const juce::String getApplicationName() override    { return "razuzid"; }
    const juce::String getApplicationVersion() override { return "0.1.0"; }
    bool moreThanOneInstanceAllowed() override          { return true; }

    void initialise (const juce::String& commandLine) override
    {
        if (commandLine.isNotEmpty())
        {
            // Refused before anything else exists: quitting here makes the
            // framework skip the message loop and end with status 0.
            std::cout << commandLine.toStdString() << std::endl;
            std::cout << "Command line not supported" << std::endl;
            quit();
            return;
        }

        mainWindow = std::make_unique<MainWindow> (getApplicationName());
    }

    void shutdown() override { mainWindow = nullptr; }

    void anotherInstanceStarted (const juce::String&) override {}

    void systemRequestedQuit() override { quit(); }

private:
    std::unique_ptr<MainWindow> mainWindow;
};

START_JUCE_APPLICATION (razuzidApplication)
