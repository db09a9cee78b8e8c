// The player's real window resized far beyond the screen, by the program and
// from outside as another client of the display does it without a window
// manager: it is brought back to the largest screen before it is painted at
// that size (the toolkit's image for it overflowed and the paint crashed).

// GoogleTest first: the X headers define names (None, Bool) it uses.
#include <gtest/gtest.h>

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "MainWindow.h"
#include "app_test_support.h"

namespace
{

::Window xWindow (juce::Component& window) { return (::Window) window.getPeer()->getNativeHandle(); }

/** Another client of the display: what it does reaches the player only as
    events of the window system. */
class OtherClient
{
public:
    OtherClient() : display (x->xOpenDisplay (nullptr)) {}
    ~OtherClient() { x->xCloseDisplay (display); }

    /** Resizes the player's window; the display has done it when this returns. */
    void resize (juce::Component& window, int width, int height)
    {
        x->xResizeWindow (display, xWindow (window), (unsigned) width, (unsigned) height);
        x->xSync (display, False);
    }

    /** The size of the window as the display has it. */
    juce::Point<int> sizeOf (juce::Component& window)
    {
        ::Window root;
        int left = 0, top = 0;
        unsigned width = 0, height = 0, border = 0, depth = 0;
        x->xGetGeometry (display, xWindow (window), &root, &left, &top, &width, &height, &border, &depth);
        return { (int) width, (int) height };
    }

private:
    juce::X11Symbols* x = juce::X11Symbols::getInstance();
    ::Display* display;
};

class WindowSizeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The toolkit sets the window's bounds once more at its first paint.
        window.getPeer()->performAnyPendingRepaintsNow();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    }

    bool withinTheScreen (juce::Point<int> size) const
    {
        return size.x <= screen.getWidth() && size.y <= screen.getHeight();
    }

    /** The window's size as the toolkit's side of the window system has it. */
    juce::Point<int> peerSize() const
    {
        const auto bounds = window.getPeer()->getBounds();
        return { bounds.getWidth(), bounds.getHeight() };
    }

    razuzidtest::TemporaryHome home;
    juce::ScopedJuceInitialiser_GUI gui;
    razuzidApplication::MainWindow window { "razuzid" };
    const juce::Rectangle<int> screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->totalArea;
    OtherClient other;
};

TEST_F (WindowSizeTest, ItsLargestSizeIsTheScreens)
{
    ASSERT_NE (window.getConstrainer(), nullptr);
    EXPECT_EQ (window.getConstrainer()->getMaximumWidth(), screen.getWidth());
    EXPECT_EQ (window.getConstrainer()->getMaximumHeight(), screen.getHeight());
}

TEST_F (WindowSizeTest, AResizeFarBeyondTheScreenIsBroughtBackAndTheWindowKeepsPainting)
{
    const std::pair<int, int> sizes[] = { { 30000, 30000 }, { 30000, 300 }, { 300, 30000 }, { 32767, 32767 } };

    for (const bool outside : { true, false })
    {
        for (const auto& [width, height] : sizes)
        {
            SCOPED_TRACE ((outside ? "from outside, " : "by the program, ") + juce::String (width) + " x "
                          + juce::String (height));

            if (outside)
            {
                other.resize (window, width, height);
                ASSERT_EQ (other.sizeOf (window), juce::Point<int> (width, height));
            }
            else
            {
                window.setSize (width, height);
            }

            // The window is sent back inside the screen and painted there.
            EXPECT_TRUE (razuzidtest::runMessagesUntil ([&] {
                return withinTheScreen (other.sizeOf (window)) && withinTheScreen (peerSize());
            })) << "displayed at " << other.sizeOf (window).toString();
            EXPECT_EQ (window.getWidth(), juce::jmin (width, screen.getWidth()));
            EXPECT_EQ (window.getHeight(), juce::jmin (height, screen.getHeight()));
            window.getPeer()->performAnyPendingRepaintsNow();

            window.setSize (400, 600);
            EXPECT_TRUE (razuzidtest::runMessagesUntil ([&] { return other.sizeOf (window) == juce::Point<int> (400, 600); }));
        }
    }

    // A size within the screen is kept as it is.
    other.resize (window, 640, 480);
    EXPECT_TRUE (razuzidtest::runMessagesUntil ([&] { return window.getWidth() == 640 && window.getHeight() == 480; }));
}

} // namespace
