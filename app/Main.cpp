#include <iostream>

#include "DisplayConnection.h"
#include "MainWindow.h"
#include "razuzidApplication.h"

razuzidApplication::razuzidApplication() = default;

razuzidApplication::~razuzidApplication() = default;

void razuzidApplication::initialise (const juce::String& commandLine)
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

    if (const auto problem = DisplayConnection::problem(); problem.isNotEmpty())
    {
        // The toolkit's windows would crash without a display.
        std::cerr << problem.toStdString() << std::endl;
        setApplicationReturnValue (1);
        quit();
        return;
    }

    mainWindow = std::make_unique<MainWindow> (getApplicationName());
}

void razuzidApplication::shutdown()
{
    mainWindow = nullptr;
}

START_JUCE_APPLICATION (razuzidApplication)
