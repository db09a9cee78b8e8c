// Quitting while the Audio Settings dialog is open: the player's window and its
// main component go, as at the end of the program, with the dialog still up.
// The dialog, launched asynchronously, held the device selector of the main
// component's device manager and outlived it, and its destruction at the
// toolkit's shutdown read freed memory (AddressSanitizer: heap-use-after-free in
// the selector's destructor). It must go with the main component.

#include "MainWindow.h"
#include "app_test_support.h"

#include <gtest/gtest.h>

namespace
{

juce::Component* settingsDialog()
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* c = desktop.getComponent (i); c != nullptr && c->getName() == "Audio Settings")
            return c;
    return nullptr;
}

TEST (QuitWithSettingsOpen, TheDialogGoesWithTheMainComponentBeforeTheAudioShutsDown)
{
    razuzidtest::TemporaryHome home;
    juce::ScopedJuceInitialiser_GUI gui;

    for (const int dialogs : { 1, 2 })
    {
        SCOPED_TRACE (juce::String (dialogs) + " dialogs");
        auto window = std::make_unique<razuzidApplication::MainWindow> ("razuzid");

        // The settings button, clicked as a user clicks it.
        juce::Button* button = nullptr;
        for (auto* child : window->getContentComponent()->getChildren())
            if (child->getName() == "Open Device Manager")
                button = dynamic_cast<juce::Button*> (child);
        ASSERT_NE (button, nullptr);

        for (int i = 0; i < dialogs; ++i)
            button->triggerClick();
        ASSERT_TRUE (razuzidtest::runMessagesUntil ([] { return settingsDialog() != nullptr; }));

        // The program ends: the window goes, the message loop runs on briefly.
        window.reset();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
        EXPECT_EQ (settingsDialog(), nullptr);
    }
    // The toolkit's shutdown follows, as at the end of the program.
}

} // namespace
