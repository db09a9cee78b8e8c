// The player's real window as it opens on the screen: its title, its place and
// size, its title bar and corner resizer, and the main component inside it,
// whose controls follow the window when it is resized.

#include "MainContentComponent.h"
#include "MainWindow.h"
#include "app_test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <vector>

namespace
{

using Bounds = juce::Rectangle<int>;

// Opens the player's real window on the desktop and checks how it sits on the screen, how it is
// decorated and how its content follows it. The tests reach the main component through content()
// and find its controls by name or by kind, since they start from the window and not from the
// component's getters. Rectangles are compared in the main component's coordinates, whichever part
// holds the control. The window is the last member and so is destroyed first, before JUCE shuts
// down and the temporary home goes.
class MainWindowTest : public ::testing::Test
{
protected:
    MainContentComponent& content()
    {
        auto* main = dynamic_cast<MainContentComponent*> (window.getContentComponent());

        // Throws because a function that returns a reference cannot use a fatal gtest assertion;
        // gtest reports the exception as a failure of the running test.
        if (main == nullptr)
            throw std::runtime_error ("the window does not hold the main component");

        return *main;
    }

    /** The main component's controls, those inside its parts included. */
    std::vector<juce::Component*> controls()
    {
        std::vector<juce::Component*> found;
        // A std::function and not auto, because the lambda calls itself by name.
        const std::function<void (juce::Component&)> collect = [&] (juce::Component& parent) {
            for (auto* child : parent.getChildren())
            {
                // These three are containers whose children are wanted, so they are searched and
                // not listed themselves. Any other child is listed whole, without a look at what
                // it contains.
                if (dynamic_cast<ScalingControls*> (child) != nullptr || dynamic_cast<DirectoryBrowser*> (child) != nullptr
                    || dynamic_cast<CpuMeter*> (child) != nullptr)
                    collect (*child);
                else
                    found.push_back (child);
            }
        };
        collect (content());
        return found;
    }

    /** A control's bounds in the main component's coordinates. */
    Bounds boundsOf (juce::Component& control)
    {
        return content().getLocalArea (control.getParentComponent(), control.getBounds());
    }

    /** The bounds of the main component's control with that name. */
    Bounds childBounds (const juce::String& name)
    {
        // The first control with the name wins, so this suits names that occur once. With no match
        // the failure is recorded and an empty rectangle returned, which lets the test go on to
        // the other controls.
        for (auto* child : controls())
            if (child->getName() == name)
                return boundsOf (*child);

        ADD_FAILURE() << "no control named " << name;
        return {};
    }

    razuzidtest::TemporaryHome home;
    juce::ScopedJuceInitialiser_GUI gui;
    razuzidApplication::MainWindow window { "razuzid" };
};

TEST_F (MainWindowTest, OpensCentredWithTheMainComponentAtItsSize)
{
    EXPECT_EQ (window.getName(), "razuzid");
    EXPECT_TRUE (window.isOnDesktop());
    EXPECT_TRUE (window.isVisible());
    EXPECT_EQ (window.getBackgroundColour(),
               juce::Desktop::getInstance().getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));

    EXPECT_EQ (content().getBounds(), Bounds (0, 0, 400, 720));
    // With no border the content fills the window exactly, which is why the window's size and the
    // component's are the same numbers throughout.
    EXPECT_EQ (window.getContentComponentBorder(), juce::BorderSize<int>());

    // The user area leaves out what the desktop reserves, such as a task bar, so the window is
    // centred in the usable part of the screen.
    const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    const auto placed = window.getScreenBounds();
    EXPECT_EQ (placed.getWidth(), 400);
    EXPECT_EQ (placed.getHeight(), 720);
    // One pixel is allowed because halving an odd size in whole numbers rounds.
    EXPECT_LE (std::abs (placed.getCentreX() - screen.getCentreX()), 1) << placed.toString();
    EXPECT_LE (std::abs (placed.getCentreY() - screen.getCentreY()), 1) << placed.toString();
}

TEST_F (MainWindowTest, HasANativeTitleBarWithAllButtonsAndACornerResizer)
{
    EXPECT_TRUE (window.isUsingNativeTitleBar());

    const int flags = window.getDesktopWindowStyleFlags();
    // The flags are bits of one number; testing them one by one lets a failure name the missing
    // one.
    for (const int flag : { juce::ComponentPeer::windowHasTitleBar, juce::ComponentPeer::windowHasMinimiseButton,
                            juce::ComponentPeer::windowHasMaximiseButton, juce::ComponentPeer::windowHasCloseButton,
                            juce::ComponentPeer::windowIsResizable })
        EXPECT_NE (flags & flag, 0) << "style flag " << flag;

    EXPECT_TRUE (window.isResizable());

    juce::Component* corner = nullptr;
    for (auto* child : window.getChildren())
        if (dynamic_cast<juce::ResizableCornerComponent*> (child) != nullptr)
            corner = child;

    // The framework hides it under a native title bar, whose frame resizes.
    ASSERT_NE (corner, nullptr) << "no corner resizer";
    // Hidden or not, the corner is still laid out, so its lower right point has to meet the
    // window's.
    EXPECT_EQ (corner->getBounds().getBottomRight(), window.getLocalBounds().getBottomRight());
}

TEST_F (MainWindowTest, ResizingTheWindowLaysTheControlsOutAgain)
{
    window.setSize (500, 700);
    // Resizing the window lays out its content within the same call, so no messages have to run
    // before the bounds are read.
    EXPECT_EQ (content().getBounds(), Bounds (0, 0, 500, 700));

    // The layout at 500 x 700, read back from the window's own component.
    const std::pair<const char*, Bounds> expected[] = {
        { "Directory",           { 10, 90, 430, 20 } },
        { "Up",                  { 440, 90, 50, 20 } },
        { "Prev",                { 210, 670, 20, 20 } },
        { "Next",                { 270, 670, 20, 20 } },
        { "Open Device Manager", { 390, 670, 100, 20 } },
        { "Load Audio File",     { 434, 14, 52, 32 } },
    };

    // At width 500 the up button ends at 440 + 50 = 490, the right margin of 10, and the directory
    // field fills 10 to 440 before it. Previous and next lie evenly around the centre at 250: 210
    // to 230 and 270 to 290. The bottom row starts at 700 - 30 = 670.
    for (const auto& [name, bounds] : expected)
        EXPECT_EQ (childBounds (name), bounds) << name;

    // The unnamed ones, through their kinds.
    for (auto* child : controls())
    {
        if (dynamic_cast<juce::ComboBox*> (child) != nullptr)
        {
            EXPECT_EQ (boundsOf (*child), Bounds (70, 14, 360, 32)) << "mode box";
        }
        else if (dynamic_cast<juce::Slider*> (child) != nullptr && child->getName().isEmpty())
        {
            // The empty name picks out the scaling slider; a slider that has a name is not held to
            // these bounds. Its width is 500 less the two margins of 10.
            EXPECT_EQ (boundsOf (*child), Bounds (10, 60, 480, 20)) << "slider";
        }
        else if (dynamic_cast<juce::FileListComponent*> (child) != nullptr)
        {
            EXPECT_EQ (boundsOf (*child), Bounds (10, 120, 480, 540)) << "file list";
        }
        else if (dynamic_cast<juce::ToggleButton*> (child) != nullptr)
        {
            EXPECT_EQ (boundsOf (*child), Bounds (235, 665, 30, 30)) << "play button";
        }
        else if (dynamic_cast<juce::ProgressBar*> (child) != nullptr)
        {
            EXPECT_EQ (boundsOf (*child), Bounds (10, 670, 100, 20)) << "CPU meter";
        }
    }
}

TEST_F (MainWindowTest, TheMouseRestingOnTheLoadButtonShowsItsFullName)
{
    juce::Component* button = nullptr;
    juce::TooltipWindow* tip = nullptr;

    // The direct children are enough here: the load button and the tooltip window both sit
    // straight in the main component.
    for (auto* child : content().getChildren())
    {
        if (child->getName() == "Load Audio File")
            button = child;
        if (auto* t = dynamic_cast<juce::TooltipWindow*> (child))
            tip = t;
    }

    ASSERT_NE (button, nullptr);
    ASSERT_NE (tip, nullptr) << "the window shows no tooltips";
    // Hidden before the pointer arrives, so the visibility awaited below is the work of the mouse
    // events.
    EXPECT_FALSE (tip->isVisible());
    EXPECT_EQ (tip->getTipFor (*button), "Load audio file");

    // The pointer rests on the button, trembling by a pixel, as the window
    // system reports it to the window.
    const auto centre = window.getLocalPoint (button, button->getLocalBounds().getCentre()).toFloat();
    int moves = 0;
    // A tooltip appears after the pointer has rested for a while, so the events are repeated while
    // messages run and time passes. The offset alternates between 1 and 0: the first call makes
    // moves 1 and 1 % 2 = 1, the second gives 0.
    EXPECT_TRUE (razuzidtest::runMessagesUntil ([&] {
        // The events enter through the window's peer, in the window's coordinates, and so take
        // JUCE's normal route to the button. The empty modifiers mean that no mouse button is
        // held.
        window.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse,
                                            centre.translated ((float) (++moves % 2), 0.0f), {},
                                            juce::MouseInputSource::defaultPressure,
                                            juce::MouseInputSource::defaultOrientation,
                                            juce::Time::currentTimeMillis());
        return tip->isVisible();
    }));
    // The tooltip window is a child of the main component, so its bounds are already in that
    // component's coordinates. The whole tip has to fit inside it, or its edge would be cut off.
    EXPECT_TRUE (content().getLocalBounds().contains (tip->getBounds())) << tip->getBounds().toString();
}

} // namespace
