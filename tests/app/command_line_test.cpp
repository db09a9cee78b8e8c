// The player refuses command-line arguments: started with any, the real binary
// echoes them, says so and ends by itself with status 0, without a window.

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

namespace
{

struct Case
{
    juce::StringArray arguments;
    juce::String echoed;
};

TEST (CommandLine, AnyArgumentIsEchoedAndRefused)
{
    const Case cases[] = {
        { { "song.wav" },             "song.wav" },
        { { "-v", "two words" },      "-v \"two words\"" },
        { { "/tmp/Grüße/é.flac" },    "/tmp/Grüße/é.flac" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.echoed.toStdString());

        juce::StringArray command { RAZUZID_PLAYER_PATH };
        command.addArray (c.arguments);

        juce::ChildProcess player;
        ASSERT_TRUE (player.start (command, juce::ChildProcess::wantStdOut));

        // A player that opened its window would keep running until closed;
        // the limit only keeps a faulty build from hanging the test.
        const bool ended = player.waitForProcessToFinish (60000);
        if (! ended)
            player.kill();
        ASSERT_TRUE (ended) << "the player did not end by itself";

        EXPECT_EQ (player.getExitCode(), 0u);
        EXPECT_EQ (player.readAllProcessOutput(),
                   c.echoed + "\nCommand line not supported\n");
    }
}

} // namespace
