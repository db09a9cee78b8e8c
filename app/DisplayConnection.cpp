// The toolkit's X11 window system is declared only with the X headers.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "DisplayConnection.h"

namespace DisplayConnection
{
juce::String problem()
{
    // The toolkit falls back to ":0.0" when DISPLAY is unset; an X client
    // without DISPLAY has no display of its own to open.
    const juce::String name = juce::SystemStats::getEnvironmentVariable ("DISPLAY", {});
    if (name.isEmpty())
        return "razuzid: cannot open a window: DISPLAY is not set";

    if (! juce::XWindowSystem::getInstance()->isX11Available())
        return "razuzid: cannot open a window: the X display \"" + name + "\" does not answer";

    return {};
}
} // namespace DisplayConnection
