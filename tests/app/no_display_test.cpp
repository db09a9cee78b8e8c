// Without a display the real player says so in one line on standard error and
// ends with status 1, instead of crashing in the toolkit's window code.

#include <gtest/gtest.h>

#include <cstdlib>

#include <juce_core/juce_core.h>

namespace
{

struct Case
{
    const char* display; // null: DISPLAY unset
    const char* said;
};

TEST (NoDisplay, OneLineOnStandardErrorAndStatusOne)
{
    const Case cases[] = {
        { nullptr,    "razuzid: cannot open a window: DISPLAY is not set" },
        { "",         "razuzid: cannot open a window: DISPLAY is not set" },
        { ":65000",   "razuzid: cannot open a window: the X display \":65000\" does not answer" },
        { "garbage",  "razuzid: cannot open a window: the X display \"garbage\" does not answer" },
    };

    const juce::String ownDisplay = juce::SystemStats::getEnvironmentVariable ("DISPLAY", {});

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.display == nullptr ? "unset" : c.display);

        // The child inherits this process's environment.
        if (c.display == nullptr)
            unsetenv ("DISPLAY");
        else
            setenv ("DISPLAY", c.display, 1);

        juce::ChildProcess player;
        const bool started = player.start (RAZUZID_PLAYER_PATH, juce::ChildProcess::wantStdErr);
        setenv ("DISPLAY", ownDisplay.toRawUTF8(), 1);
        ASSERT_TRUE (started);

        // The limit only keeps a faulty build from hanging the test.
        const bool ended = player.waitForProcessToFinish (60000);
        if (! ended)
            player.kill();
        ASSERT_TRUE (ended) << "the player did not end by itself";

        EXPECT_EQ (player.getExitCode(), 1u);

        // A Debug build also prints the toolkit's version line.
        juce::StringArray lines;
        lines.addLines (player.readAllProcessOutput());
        lines.removeEmptyStrings();
        lines.removeString ("JUCE v" + juce::SystemStats::getJUCEVersion().fromFirstOccurrenceOf ("JUCE v", false, false));
        EXPECT_EQ (lines.joinIntoString ("\n"), juce::String (c.said));
    }
}

} // namespace
