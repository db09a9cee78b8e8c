#pragma once

#include <juce_core/juce_core.h>

/** Whether the player can open its window: the X display named by DISPLAY
    must accept a connection. Without one the toolkit's windows crash. */
namespace DisplayConnection
{
/** Empty when the display can be used, otherwise one line saying why not. */
juce::String problem();
} // namespace DisplayConnection
