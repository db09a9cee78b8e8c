#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Keeps a resizable top-level window within the largest screen (at most 8192
    a side): the toolkit's image for a window much larger than that overflows
    and the first paint crashes.

    Its resize limit is the window's maximum size, which a window manager
    applies to the user's resizing. A resize the window system applies without
    asking (another client of the display, no window manager) is sent back at
    once, and no repaint is queued for the window while it is too large. The
    window owns the guard as its cached image, which is what the toolkit asks
    before it queues a repaint; the guard paints nothing of its own. */
class WindowSizeGuard : private juce::CachedComponentImage,
                        private juce::ComponentListener
{
public:
    /** Installs a guard on the window, which owns and deletes it. */
    static void install (juce::ResizableWindow& window);

    /** The largest size a window may take. */
    static juce::Point<int> largestSize();

    ~WindowSizeGuard() override;

private:
    explicit WindowSizeGuard (juce::ResizableWindow& window);

    bool fits() const;

    void paint (juce::Graphics&) override;
    bool invalidateAll() override             { return fits(); }
    bool invalidate (const juce::Rectangle<int>&) override { return fits(); }
    void releaseResources() override          {}

    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;
    void componentBeingDeleted (juce::Component&) override;

    juce::ResizableWindow* window;

    JUCE_DECLARE_NON_COPYABLE (WindowSizeGuard)
};
