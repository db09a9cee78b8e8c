#include "WindowSizeGuard.h"

void WindowSizeGuard::install (juce::ResizableWindow& window)
{
    window.setCachedComponentImage (new WindowSizeGuard (window));
}

WindowSizeGuard::WindowSizeGuard (juce::ResizableWindow& w)
    : window (&w)
{
    if (auto* constrainer = w.getConstrainer())
    {
        const auto largest = largestSize();
        constrainer->setMaximumSize (largest.x, largest.y);
    }

    w.addComponentListener (this);
}

WindowSizeGuard::~WindowSizeGuard()
{
    if (window != nullptr)
        window->removeComponentListener (this);
}

juce::Point<int> WindowSizeGuard::largestSize()
{
    constexpr int limit = 8192;
    juce::Point<int> largest;

    for (const auto& display : juce::Desktop::getInstance().getDisplays().displays)
        largest = { juce::jmax (largest.x, display.totalArea.getWidth()),
                    juce::jmax (largest.y, display.totalArea.getHeight()) };

    if (largest.x <= 0 || largest.y <= 0)
        return { limit, limit };

    return { juce::jmin (largest.x, limit), juce::jmin (largest.y, limit) };
}

bool WindowSizeGuard::fits() const
{
    if (window == nullptr)
        return true;

    // The toolkit scales a repaint by the window system's size over the
    // window's, so both must fit.
    const auto largest = largestSize();
    const auto within = [largest] (juce::Rectangle<int> r) { return r.getWidth() <= largest.x && r.getHeight() <= largest.y; };
    auto* peer = window->getPeer();
    return within (window->getBounds()) && (peer == nullptr || within (peer->getBounds()));
}

void WindowSizeGuard::paint (juce::Graphics& g)
{
    // Asked only of a component painted inside a parent; a window has none.
    if (window != nullptr && fits())
        window->paintEntireComponent (g, false);
}

void WindowSizeGuard::componentMovedOrResized (juce::Component&, bool, bool wasResized)
{
    if (! wasResized || fits())
        return;

    const auto largest = largestSize();
    window->setSize (juce::jmin (window->getWidth(), largest.x), juce::jmin (window->getHeight(), largest.y));
    // The repaints asked for while it was too large were dropped.
    window->repaint();
}

void WindowSizeGuard::componentBeingDeleted (juce::Component&)
{
    window->removeComponentListener (this);
    window = nullptr;
}
