// The directory browser of a real main component over a real temporary
// directory tree: listing, double-clicks, "Up", Prev and Next, and the
// automatic advance when a file ends, rendered through the real chain.

#include "stand_in_device.h"

#include <gtest/gtest.h>

namespace
{

using razuzidtest::StandInDevice;
using razuzidtest::runMessagesFor;
using razuzidtest::runMessagesUntil;

class DirectoryBrowserTest : public ::testing::Test
{
protected:
    DirectoryBrowserTest()
    {
        // Listed in this order: a sub-directory sits between audio files,
        // and a text file is not listed at all.
        razuzidtest::writeTone (root.getChildFile ("a.wav"), shortFile);
        razuzidtest::writeTone (root.getChildFile ("b").getChildFile ("inner.wav"), shortFile);
        razuzidtest::writeTone (root.getChildFile ("c.wav"), shortFile);
        root.getChildFile ("d.txt").replaceWithText ("not audio");
        razuzidtest::writeTone (root.getChildFile ("e.wav"), shortFile);

        // The field starts at the (temporary) home directory; move it to the tree.
        runMessagesFor (20);
        browseTo (root);
    }

    // Waits until the list shows the directory, read whole.
    bool listed (const juce::File& directory)
    {
        return runMessagesUntil ([&] {
            return model.getDirectory() == directory && ! model.isLoading();
        });
    }

    // Reads the directory again and waits for the listing.
    bool relisted (const juce::StringArray& expected)
    {
        model.refresh();
        return runMessagesUntil ([&] { return listing() == expected; });
    }

    // Waits until what was asked for has been opened (or refused).
    bool opened()
    {
        return runMessagesUntil ([&] { return ! main.isOpening(); });
    }

    void browseTo (const juce::File& directory)
    {
        browser.getDirectoryField().setCurrentFile (directory, true, juce::sendNotification);
        ASSERT_TRUE (listed (directory));
    }

    juce::StringArray listing() const
    {
        juce::StringArray names;

        for (const auto& entry : model.getListing().entries)
            names.add (entry.name);

        return names;
    }

    juce::String playing() const { return main.getChain().getCurrentFile().getFileName(); }

    // Renders a few blocks between deliveries of messages, in place of the
    // device, until the condition holds.
    bool renderUntil (const std::function<bool()>& condition)
    {
        return runMessagesUntil ([&] {
            for (int i = 0; i < 8; ++i)
                device.render();

            return condition();
        });
    }

    void click (juce::Button& button)
    {
        button.triggerClick();
        runMessagesFor (20);
        ASSERT_TRUE (opened());
    }

    // Long enough for a few clicks while the stand-in device renders, short
    // enough to render to its end at once.
    static constexpr int shortFile = 44100;

    razuzidtest::TemporaryHome home;
    juce::ScopedJuceInitialiser_GUI gui;
    MainContentComponent main;
    StandInDevice device { main };
    DirectoryBrowser& browser { main.getBrowser() };
    DirectoryModel& model { browser.getModel() };
    juce::File root { home.directory().getChildFile ("music") };
};

TEST_F (DirectoryBrowserTest, ListsSubDirectoriesAndAudioFilesOfTheField)
{
    EXPECT_EQ (listing(), juce::StringArray ({ "a.wav", "b", "c.wav", "e.wav" }));
    EXPECT_EQ (browser.getDirectoryField().getCurrentFile(), root);
}

TEST_F (DirectoryBrowserTest, DoubleClickEntersSubDirectoriesAndUpLeavesThem)
{
    const auto sub = root.getChildFile ("b");

    browser.open (sub);
    ASSERT_TRUE (listed (sub));
    EXPECT_EQ (listing(), juce::StringArray ({ "inner.wav" }));
    EXPECT_EQ (browser.getDirectoryField().getCurrentFile(), sub);

    click (browser.getUpButton());
    ASSERT_TRUE (listed (root));
    EXPECT_EQ (browser.getDirectoryField().getCurrentFile(), root);
    EXPECT_EQ (listing(), juce::StringArray ({ "a.wav", "b", "c.wav", "e.wav" }));

    // Up again, to the home directory the field started at.
    click (browser.getUpButton());
    ASSERT_TRUE (listed (home.directory()));
    EXPECT_EQ (listing(), juce::StringArray ({ "music" }));

    // Every directory the field was set to is in its drop-down, each once.
    const auto recent = browser.getDirectoryField().getRecentlyUsedFilenames();
    EXPECT_EQ (recent.size(), 3) << recent.joinIntoString (", ");
    for (const auto& directory : { home.directory(), root, sub })
        EXPECT_TRUE (recent.contains (directory.getFullPathName())) << directory.getFullPathName();
}

TEST_F (DirectoryBrowserTest, DoubleClickOnAFilePlaysItFromTheStart)
{
    device.startRendering();
    const auto c = root.getChildFile ("c.wav");

    browser.open (c);
    ASSERT_TRUE (opened());
    EXPECT_EQ (playing(), "c.wav");
    EXPECT_TRUE (main.getChain().isPlaying());
    EXPECT_TRUE (main.getPlayButton().getToggleState());

    // Again on the file that is playing, a quarter of the way in: it starts over.
    const juce::int64 quarter = shortFile / 4;
    ASSERT_TRUE (runMessagesUntil ([&] { return main.getChain().getNextReadPosition() > quarter; }));
    browser.open (c);
    ASSERT_TRUE (opened());
    EXPECT_LT (main.getChain().getNextReadPosition(), quarter);
    EXPECT_TRUE (main.getChain().isPlaying());
}

TEST_F (DirectoryBrowserTest, PrevAndNextStepOverSubDirectoriesAndStopAtBothEnds)
{
    // A file named like a sound that does not decode is listed, but refused.
    ASSERT_TRUE (root.getChildFile ("d.wav").replaceWithText ("RIFF and nothing after it"));
    ASSERT_TRUE (relisted ({ "a.wav", "b", "c.wav", "d.wav", "e.wav" }));

    device.startRendering();
    ASSERT_TRUE (main.loadFile (root.getChildFile ("a.wav")));

    struct Step { bool next; const char* expected; };
    const Step steps[] = {
        { false, "a.wav" }, // first file: Prev does nothing
        { true,  "c.wav" }, // over the sub-directory
        { true,  "e.wav" }, // over the file that does not decode
        { true,  "e.wav" }, // last file: Next does nothing
        { false, "c.wav" }, // over it again
        { false, "a.wav" },
    };

    for (const auto& s : steps)
    {
        click (s.next ? main.getNextButton() : main.getPrevButton());
        EXPECT_EQ (playing(), s.expected) << (s.next ? "Next" : "Prev");
        EXPECT_TRUE (main.getChain().isPlaying());
        EXPECT_EQ (browser.getFileList().getSelectedFile(), main.getChain().getCurrentFile());
    }
}

TEST_F (DirectoryBrowserTest, StepsNothingWhenThePlayingFileIsNotListed)
{
    // Playing a file of the tree while another directory is browsed.
    ASSERT_TRUE (main.loadFile (root.getChildFile ("c.wav")));
    browseTo (root.getChildFile ("b"));

    for (auto* button : { &main.getNextButton(), &main.getPrevButton() })
    {
        click (*button);
        EXPECT_EQ (playing(), "c.wav");
    }

    // Its end does not advance either.
    ASSERT_TRUE (renderUntil ([&] { return ! main.getChain().isPlaying(); }));
    runMessagesFor (50);
    EXPECT_EQ (playing(), "c.wav");

    // Back in its directory, but the file is gone and the list rescanned.
    browseTo (root);
    ASSERT_TRUE (root.getChildFile ("c.wav").deleteFile());
    ASSERT_TRUE (relisted ({ "a.wav", "b", "e.wav" }));

    for (auto* button : { &main.getNextButton(), &main.getPrevButton() })
    {
        click (*button);
        EXPECT_EQ (main.getChain().getCurrentFile(), root.getChildFile ("c.wav"));
    }
}

TEST_F (DirectoryBrowserTest, AFileThatEndsIsFollowedByTheNextAndTheLastEndsPlaybackUntilPlayIsPressed)
{
    ASSERT_TRUE (main.loadFile (root.getChildFile ("a.wav")));

    ASSERT_TRUE (renderUntil ([&] { return playing() == "c.wav"; }));
    EXPECT_TRUE (main.getChain().isPlaying());

    ASSERT_TRUE (renderUntil ([&] { return playing() == "e.wav"; }));
    EXPECT_TRUE (main.getChain().isPlaying());

    // After the last file the transport stops and stays on that file.
    ASSERT_TRUE (renderUntil ([&] { return ! main.getChain().isPlaying(); }));
    runMessagesFor (50);
    EXPECT_EQ (playing(), "e.wav");
    EXPECT_FALSE (main.getChain().isPlaying());
    EXPECT_TRUE (main.getChain().hasStreamFinished());
    EXPECT_FALSE (main.getPlayButton().getToggleState());

    // The play button then plays that file again from its start.
    click (main.getPlayButton());
    EXPECT_TRUE (main.getPlayButton().getToggleState());
    EXPECT_TRUE (main.getChain().isPlaying());
    EXPECT_EQ (playing(), "e.wav");
    EXPECT_LT (main.getChain().getNextReadPosition(), shortFile / 2);
    ASSERT_TRUE (renderUntil ([&] { return main.getChain().getNextReadPosition() > shortFile / 2; }));
    EXPECT_TRUE (main.getChain().isPlaying());
}

/** The first component of the type inside the component that passes the
    test, depth first. */
template <typename Type>
Type* findInside (juce::Component& component, const std::function<bool (Type&)>& test = [] (Type&) { return true; })
{
    if (auto* found = dynamic_cast<Type*> (&component); found != nullptr && test (*found))
        return found;

    for (auto* child : component.getChildren())
        if (auto* found = findInside<Type> (*child, test))
            return found;

    return nullptr;
}

/** The file browser of the chooser dialog that is showing, if one is. */
juce::FileBrowserComponent* chooserShowing()
{
    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
        if (auto* dialog = dynamic_cast<juce::FileChooserDialogBox*> (juce::TopLevelWindow::getTopLevelWindow (i)))
            return findInside<juce::FileBrowserComponent> (*dialog);

    return nullptr;
}

TEST_F (DirectoryBrowserTest, TheChooserShowsTheBrowsedAudioFilesAndAFileChosenElsewhereMovesTheBrowser)
{
    const auto elsewhere = home.directory().getChildFile ("elsewhere");
    razuzidtest::writeTone (elsewhere.getChildFile ("x.wav"), shortFile);
    razuzidtest::writeTone (elsewhere.getChildFile ("y.wav"), shortFile);
    device.startRendering();

    main.getLoadButton().triggerClick();
    juce::FileBrowserComponent* chooser = nullptr;
    ASSERT_TRUE (runMessagesUntil ([&] { return (chooser = chooserShowing()) != nullptr; }));

    // It starts in the browsed directory and offers what the player opens.
    EXPECT_EQ (chooser->getRoot(), root);
    EXPECT_TRUE (chooser->isFileSuitable (root.getChildFile ("a.wav")));
    EXPECT_FALSE (chooser->isFileSuitable (root.getChildFile ("d.txt")));

    // A file from another directory, chosen as a user would.
    chooser->setRoot (elsewhere);
    chooser->setFileName ("x.wav");
    auto* open = findInside<juce::TextButton> (*chooser->getTopLevelComponent(),
                                               [] (juce::TextButton& b) { return b.getButtonText() == "Open"; });
    ASSERT_NE (open, nullptr);
    open->triggerClick();

    ASSERT_TRUE (runMessagesUntil ([&] { return playing() == "x.wav" && chooserShowing() == nullptr; }));
    EXPECT_EQ (browser.getDirectory(), elsewhere);
    ASSERT_TRUE (listed (elsewhere));
    EXPECT_TRUE (runMessagesUntil ([&] { return browser.getFileList().getSelectedFile() == elsewhere.getChildFile ("x.wav"); }));

    // Next goes on from it in its own directory.
    click (main.getNextButton());
    EXPECT_EQ (playing(), "y.wav");
}

} // namespace
