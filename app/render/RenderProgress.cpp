/*
 * Writes progress, notes and errors to standard error, keeping a bar on the last line of a
 * terminal. A note or an error first wipes the bar, prints its line and has the bar drawn again
 * below from the values update last stored, so barShown must match what is on screen. Quiet mode
 * drops the bar and the notes but not the errors.
 */
#include "RenderProgress.h"

#include <cmath>
#include <unistd.h>

RenderProgress::RenderProgress (bool q, bool t) : quiet (q), terminal (t) {}

void RenderProgress::write (const juce::String& text)
{
    const auto* bytes = text.toRawUTF8();
    // A write may take only part of the text, so the loop goes on with the rest.
    for (size_t size = std::strlen (bytes); size > 0;)
    {
        const auto written = ::write (STDERR_FILENO, bytes, size);
        if (written <= 0)
            return;
        bytes += written;
        size -= (size_t) written;
    }
}

void RenderProgress::update (double f, double seconds)
{
    fraction = juce::jlimit (0.0, 1.0, f);
    secondsRendered = seconds;

    if (! quiet && terminal)
        drawBar();
}

void RenderProgress::drawBar()
{
    constexpr int width = 30;
    const auto filled = (int) std::floor (fraction * width);
    const double elapsed = (juce::Time::getMillisecondCounterHiRes() - startTime) / 1000.0;

    juce::String line = "\r[" + juce::String::repeatedString ("#", filled)
                        + juce::String::repeatedString ("-", width - filled) + "] "
                        + juce::String ((int) std::floor (fraction * 100.0)).paddedLeft (' ', 3) + "%";

    // The speed and the time left once there is something to measure them by.
    if (elapsed > 0.2 && fraction > 0.0)
    {
        // After 10 s at a quarter done, 10 * 0.75 / 0.25 gives 30 s, shown as 0:30.
        const auto left = (int) std::ceil (elapsed * (1.0 - fraction) / fraction);
        line << "  " << juce::String (secondsRendered / elapsed, 1) << "x real time  "
             << left / 60 << ":" << juce::String (left % 60).paddedLeft ('0', 2) << " left";
    }

    // The closing escape clears what a longer earlier line left behind.
    write (line + "\x1b[K");
    barShown = true;
}

void RenderProgress::clearBar()
{
    if (barShown)
        write ("\r\x1b[K");
    barShown = false;
}

void RenderProgress::note (const juce::String& line)
{
    if (quiet)
        return;
    clearBar();
    write (line + "\n");
    if (terminal)
        drawBar();
}

void RenderProgress::error (const juce::String& line)
{
    clearBar();
    write ("razuzid-render: " + line + "\n");
    if (terminal && ! quiet)
        drawBar();
}

void RenderProgress::finish()
{
    if (barShown)
        write ("\n");
    barShown = false;
}
