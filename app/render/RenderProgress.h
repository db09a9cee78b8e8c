#pragma once

#include <juce_core/juce_core.h>

/** What razuzid-render shows on standard error while it works: on a terminal one
    line redrawn in place (a bar, the percentage, the speed as a multiple of real
    time, the time left), elsewhere plain lines, a few per output. Messages go
    above the bar. Called from one thread. */
class RenderProgress
{
public:
    RenderProgress (bool quiet, bool terminal);

    /** Where the work stands: the share done (0..1) and the seconds of sound
        rendered, since the start. */
    void update (double fraction, double secondsRendered);

    /** A plain line about one output. */
    void note (const juce::String& line);

    /** An error line, shown also when quiet. */
    void error (const juce::String& line);

    bool isTerminal() const noexcept { return terminal; }

    /** Ends the bar's line. */
    void finish();

private:
    void write (const juce::String& text);
    void clearBar();
    void drawBar();

    const bool quiet, terminal;
    const double startTime = juce::Time::getMillisecondCounterHiRes();
    double fraction = 0.0, secondsRendered = 0.0;
    bool barShown = false;
};
