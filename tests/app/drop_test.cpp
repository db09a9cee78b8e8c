// Files and directories dropped on the real main component, through its drop
// target: a file plays and the browser moves to its directory, a directory is
// browsed, of several the first counts, and a file that cannot play is refused
// with the browser's message while the file before plays on.

#include "stand_in_device.h"

#include <gtest/gtest.h>

namespace
{

using razuzidtest::runMessagesUntil;

TEST (Drop, FilesPlayDirectoriesAreBrowsedTheFirstOfSeveralCountsAndRefusalsSaySo)
{
    razuzidtest::TemporaryHome home;
    juce::ScopedJuceInitialiser_GUI gui;
    const auto folder = home.directory().getChildFile ("songs");
    ASSERT_TRUE (folder.createDirectory());
    const auto tone = folder.getChildFile ("tone.wav"), other = home.directory().getChildFile ("other.wav");
    razuzidtest::writeTone (tone, 20 * 44100);
    razuzidtest::writeTone (other, 20 * 44100);
    const auto text = home.directory().getChildFile ("notes.wav");
    ASSERT_TRUE (text.replaceWithText ("not a sound"));

    MainContentComponent main;
    razuzidtest::StandInDevice device { main };
    device.startRendering();
    juce::FileDragAndDropTarget& target = main;
    auto& browser = main.getBrowser();

    EXPECT_TRUE (target.isInterestedInFileDrag ({ tone.getFullPathName() }));
    target.filesDropped ({ tone.getFullPathName(), other.getFullPathName() }, 100, 300);
    EXPECT_TRUE (runMessagesUntil ([&] { return main.getChain().getCurrentFile() == tone; }));
    EXPECT_TRUE (main.getChain().isPlaying());
    EXPECT_EQ (browser.getDirectory(), folder);

    target.filesDropped ({ home.directory().getFullPathName() }, 100, 300);
    EXPECT_EQ (browser.getDirectory(), home.directory());
    EXPECT_EQ (main.getChain().getCurrentFile(), tone) << "a directory dropped changes only what is browsed";

    target.filesDropped ({ text.getFullPathName() }, 100, 300);
    EXPECT_TRUE (runMessagesUntil ([&] { return ! main.isOpening() && browser.getMessage().isNotEmpty(); }));
    EXPECT_TRUE (browser.getMessage().startsWith ("Cannot play notes.wav")) << browser.getMessage();
    EXPECT_EQ (main.getChain().getCurrentFile(), tone);
    EXPECT_TRUE (main.getChain().isPlaying());
}
} // namespace
