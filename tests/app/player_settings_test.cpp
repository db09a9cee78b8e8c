// What the player remembers from one run to the next, through the real main
// component and window in a temporary HOME: a run sets the controls, the
// directory, the window's place, a file's position and loop, and closes; the
// next shows them all, with its file paused where it was, writes nothing for
// having restored them, and plays them. A damaged settings file gives the
// defaults and is replaced; a settings directory that cannot be made leaves
// the player working and writes nothing.

#include "MainWindow.h"
#include "stand_in_device.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace
{

using razuzidtest::frequencyOf;
using razuzidtest::runMessagesFor;
using razuzidtest::runMessagesUntil;

// Built anew on each call, so that the ~ follows the HOME in force at that moment. A constant made
// before the fixture's temporary home would name the real one.
juce::File settingsFile() { return juce::File ("~/.config/razuzid/razuzid.settings"); }

/** What the device gets from the component over that many samples, rendered now. */
juce::AudioBuffer<float> render (MainContentComponent& main, int length)
{
    juce::AudioBuffer<float> out (2, length);

    // The last block is cut to what is left, so that no block runs past the buffer. Together the
    // blocks cover every sample, which matters because a new AudioBuffer's contents are undefined.
    for (int start = 0; start < length; start += razuzidtest::StandInDevice::blockSize)
        main.getNextAudioBlock ({ &out, start, juce::jmin (razuzidtest::StandInDevice::blockSize, length - start) });

    return out;
}

class Settings : public ::testing::Test
{
protected:
    // EXPECT and not ASSERT, since googletest's fatal assertions cannot be used in a constructor.
    Settings()
    {
        razuzidtest::writeTone (tone, 20 * 44100);
        EXPECT_TRUE (other.createDirectory());
    }

    // Declared first, so that it is made before JUCE starts up and outlives everything else here.
    // The files below are also initialised from its directory, so the order of these members
    // matters.
    razuzidtest::TemporaryHome home;
    juce::ScopedJuceInitialiser_GUI gui;
    juce::File songs { home.directory().getChildFile ("songs") };
    juce::File tone { songs.getChildFile ("tone.wav") };
    juce::File other { home.directory().getChildFile ("other") };
};

TEST_F (Settings, ARunRemembersWhatTheOneBeforeSetAndPlaysIt)
{
    // Outlives the first run's component, as the later runs are compared with it.
    double heardAtExit = 0.0;
    {
        MainContentComponent main;
        razuzidtest::StandInDevice device { main };
        device.startRendering();

        // Two directories in this order, so that the recent list must put songs first and other
        // after it.
        main.getBrowser().setDirectory (other);
        main.getBrowser().setDirectory (songs);
        main.getScalingControls().getModeBox().setSelectedId ((int) PlaybackMode::both, juce::sendNotificationSync);
        main.getScalingControls().getSlider().setValue (ScalingSlider::valueFromFactor (0.75), juce::sendNotificationSync);
        main.getTransposeControls().setTranspose (2, 10);
        main.getVolumeSlider().setValue (50.0, juce::sendNotificationSync);

        ASSERT_TRUE (main.loadFile (tone));
        main.getPracticePanel().getWaveform().onDrag (2.0, 12.0); // a loop, as a drag sets it
        // Inside the loop of 2 to 12 s, so that playing on past 5.5 s meets neither end of it.
        main.getChain().seek (5.0);
        ASSERT_TRUE (runMessagesUntil ([&] { return main.getChain().getHeardPosition() > 5.5; }));
        main.getPlayButton().setToggleState (false, juce::sendNotification);
        // The position is read only once the chain reports that it has stopped. Read earlier, it
        // could still move on and differ from the one remembered.
        ASSERT_TRUE (runMessagesUntil ([&] { return ! main.getChain().isPlaying(); }));
        heardAtExit = main.getChain().getHeardPosition();

        // Written soon after a change, without waiting for the end.
        EXPECT_TRUE (runMessagesUntil ([&] {
            // Checked while the component still exists, so its closing cannot be what wrote the
            // file.
            return settingsFile().loadFileAsString().contains (tone.getFullPathName());
        })) << settingsFile().getFullPathName();
    }

    // Read after the first run's component is gone, so that it holds whatever closing saved too.
    // The passes below compare the whole text with it.
    const auto written = settingsFile().loadFileAsString();
    ASSERT_NE (juce::parseXML (written), nullptr) << written;
    EXPECT_EQ (settingsFile().getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1)
        << "nothing but the settings file";

    // The next run shows it all, with the file paused where it was heard.
    for (const bool play : { false, true })
    {
        // A run that only restored wrote nothing.
        EXPECT_EQ (settingsFile().loadFileAsString(), written);

        MainContentComponent main;
        razuzidtest::StandInDevice device { main };
        auto& chain = main.getChain();
        // The file comes back only once messages run, so nothing about it can be checked straight
        // after construction.
        ASSERT_TRUE (runMessagesUntil ([&] { return chain.getCurrentFile() == tone; }));
        runMessagesFor (100); // the mode box's own notification

        EXPECT_EQ (main.getScalingControls().getMode(), PlaybackMode::both);
        EXPECT_NEAR (main.getScalingControls().getFactor(), 0.75, 0.001);
        EXPECT_EQ (main.getTransposeControls().getSemitones(), 2);
        EXPECT_EQ (main.getTransposeControls().getCents(), 10);
        EXPECT_TRUE (main.getTransposeControls().getWhatPlaysLabel().getText().startsWith ("Speed 75 %"))
            << main.getTransposeControls().getWhatPlaysLabel().getText();
        EXPECT_DOUBLE_EQ (main.getVolumeSlider().getValue(), 50.0);
        EXPECT_FLOAT_EQ (chain.getVolume(), 0.5f);
        EXPECT_EQ (main.getBrowser().getDirectory(), songs);
        const auto recent = main.getBrowser().getRecentDirectories();
        EXPECT_EQ (recent.indexOf (songs.getFullPathName()), 0) << recent.joinIntoString (", ");
        // Any place after songs will do, which leaves room for other directories between the two.
        EXPECT_GE (recent.indexOf (other.getFullPathName()), 1) << recent.joinIntoString (", ");

        const auto loop = chain.getLoop();
        EXPECT_NEAR (loop.start, 2.0, 1e-4);
        EXPECT_NEAR (loop.end, 12.0, 1e-4);
        EXPECT_TRUE (loop.on);
        EXPECT_FALSE (chain.isPlaying());
        EXPECT_FALSE (main.getPlayButton().getToggleState());
        EXPECT_NEAR (chain.getPosition(), heardAtExit, 0.01);
        EXPECT_EQ (main.getPracticePanel().getNameLabel().getText(), "tone.wav");

        if (! play)
        {
            // Twice the save delay, so that a save wrongly set off by restoring would reach the
            // disk. The comparison at the top of the next pass would then catch it.
            runMessagesFor (2 * PlayerSettings::saveDelayMs);
            continue;
        }

        main.getPlayButton().setToggleState (true, juce::sendNotification);
        EXPECT_TRUE (chain.isPlaying());
        // Three seconds at speed 0.75 use up 2.25 s of the file. From a little past 5.5 s that
        // ends near 7.8 s, well before the loop's end at 12 s.
        const auto out = render (main, 3 * 44100);
        // The speed lowers the pitch too in this mode: 440 * 0.75 = 330 Hz. Raised by 2 semitones
        // and 10 cents, that is 210 cents or a factor of about 1.129, it gives about 372.6 Hz.
        const double expected = 440.0 * 0.75 * std::pow (2.0, 210.0 / 1200.0);

        for (int channel = 0; channel < 2; ++channel)
        {
            // Only the last of the three seconds is measured, which leaves the first two for the
            // sound to settle after the start.
            const double measured = frequencyOf (out, channel, 2 * 44100, 44100, 44100.0);
            // The difference in cents, 0 when equal. Five cents are about 1.1 Hz at this pitch.
            EXPECT_NEAR (1200.0 * std::log2 (measured / expected), 0.0, 5.0) << "channel " << channel;
            // A peak of 0.5 at volume 0.5 is 0.25, and a sine's RMS is its peak over the root of
            // 2, so about 0.177. At full volume it would be 0.354, far outside the tolerance.
            EXPECT_NEAR (out.getRMSLevel (channel, 2 * 44100, 44100), 0.5 * 0.5 / std::sqrt (2.0), 0.03)
                << "at half the volume, channel " << channel;
        }

    }
}

TEST_F (Settings, AFileLeftAtItsEndComesBackPausedAtItsStart)
{
    {
        // A scope of its own, so that the settings object is gone and its file written before the
        // component reads it. The place, 20.0 s, is exactly the tone's length.
        PlayerSettings settings;
        settings.setLastPlace ({ tone, 20.0 });
    }

    MainContentComponent main;
    razuzidtest::StandInDevice device { main };
    ASSERT_TRUE (runMessagesUntil ([&] { return main.getChain().getCurrentFile() == tone; }));
    EXPECT_DOUBLE_EQ (main.getChain().getPosition(), 0.0);
    EXPECT_FALSE (main.getChain().isPlaying());
}

TEST_F (Settings, TheWindowOpensWhereItWasClosed)
{
    const juce::Rectangle<int> placed (50, 40, 500, 650);
    {
        razuzidApplication::MainWindow window ("razuzid");
        window.setBounds (placed);
        // The window may take its new bounds only after messages have run. Closed before that, it
        // could remember another place.
        ASSERT_TRUE (runMessagesUntil ([&] { return window.getBounds() == placed; }));
    }

    razuzidApplication::MainWindow window ("razuzid");
    EXPECT_TRUE (runMessagesUntil ([&] { return window.getBounds() == placed; })) << window.getBounds().toString();
}

TEST_F (Settings, ADamagedFileGivesTheDefaultsAndIsReplaced)
{
    // The third text breaks off inside a value, and its readable speed of 0.5 must not be used
    // either. The last is well-formed XML whose values are each unusable, such as an unknown mode,
    // a speed that is no number and a loop that ends before it starts.
    const char* const damaged[] = {
        "",
        "not a settings file",
        "<?xml version=\"1.0\"?>\n<PROPERTIES>\n  <VALUE name=\"speed\" val=\"0.5\"/>\n  <VALUE name=\"volu",
        "PROP\xff\xff\xff\x7f",
        "<?xml version=\"1.0\"?>\n<PROPERTIES>\n"
        "  <VALUE name=\"mode\" val=\"7\"/>\n  <VALUE name=\"speed\" val=\"fast\"/>\n"
        "  <VALUE name=\"semitones\" val=\"nan\"/>\n  <VALUE name=\"cents\" val=\"\"/>\n"
        "  <VALUE name=\"volume\" val=\"inf\"/>\n  <VALUE name=\"directory\" val=\"songs\"/>\n"
        "  <VALUE name=\"recentDirectories\" val=\"&lt;broken\"/>\n  <VALUE name=\"window\" val=\"0 0 -5 x\"/>\n"
        "  <VALUE name=\"lastFile\" val=\"/nowhere/gone.wav\"/>\n  <VALUE name=\"position\" val=\"-1e308\"/>\n"
        "  <VALUE name=\"loops\" val=\"&lt;loops&gt;&lt;loop file=&quot;/nowhere/gone.wav&quot; start=&quot;9&quot; "
        "end=&quot;1&quot;/&gt;&lt;/loops&gt;\"/>\n"
        "</PROPERTIES>\n",
    };

    for (const char* contents : damaged)
    {
        const auto where = ::testing::Message() << "settings file \"" << std::string (contents).substr (0, 40) << "\"";
        ASSERT_TRUE (settingsFile().getParentDirectory().createDirectory());
        // Replaces what the pass before left behind. None of the texts holds a zero byte, so
        // strlen gives the full length.
        ASSERT_TRUE (settingsFile().replaceWithData (contents, std::strlen (contents)));
        {
            razuzidApplication::MainWindow window ("razuzid");
            auto& main = *dynamic_cast<MainContentComponent*> (window.getContentComponent());
            razuzidtest::StandInDevice device { main };
            // A fixed wait, because the defaults expected below are there from the start and give
            // no change to wait for.
            runMessagesFor (200);

            EXPECT_EQ (main.getScalingControls().getMode(), PlaybackMode::timeScaling) << where;
            EXPECT_DOUBLE_EQ (main.getScalingControls().getFactor(), 1.0) << where;
            EXPECT_EQ (main.getTransposeControls().getTotalCents(), 0) << where;
            EXPECT_DOUBLE_EQ (main.getVolumeSlider().getValue(), 100.0) << where;
            EXPECT_EQ (main.getBrowser().getDirectory(), home.directory()) << where;
            EXPECT_EQ (main.getChain().getCurrentFile(), juce::File()) << where;
            EXPECT_EQ (window.getBounds().getWidth(), 400) << where;

            // A change gives the run something to save, so that closing the window replaces the
            // damaged file.
            main.getVolumeSlider().setValue (40.0, juce::sendNotificationSync);
        }

        juce::PropertiesFile::Options options;
        // Read back through a separate object once the window is gone, so the values come from the
        // disk and not from the player's memory.
        juce::PropertiesFile written (settingsFile(), options);
        EXPECT_TRUE (written.isValidFile()) << where;
        EXPECT_EQ (written.getValue ("volume"), "40.0") << where;
        EXPECT_EQ (written.getValue ("directory"), home.directory().getFullPathName()) << where;
        EXPECT_EQ (settingsFile().getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1)
            << where << ": nothing but the settings file";
    }
}

TEST_F (Settings, ASettingsDirectoryThatCannotBeMadeLeavesThePlayerWorkingAndWritesNothing)
{
    // Run as root, a directory's permissions stop nothing: a file stands where
    // the settings directory would be made.
    const auto config = home.directory().getChildFile (".config");
    ASSERT_TRUE (config.replaceWithText ("a file"));
    {
        razuzidApplication::MainWindow window ("razuzid");
        auto& main = *dynamic_cast<MainContentComponent*> (window.getContentComponent());
        razuzidtest::StandInDevice device { main };
        device.startRendering();

        ASSERT_TRUE (main.loadFile (tone));
        main.getVolumeSlider().setValue (40.0, juce::sendNotificationSync);
        main.getTransposeControls().setTranspose (-3, 0);
        // Long enough for a delayed save to be tried and to fail while the player is running.
        runMessagesFor (3 * PlayerSettings::saveDelayMs);

        EXPECT_TRUE (main.getChain().isPlaying());
        // Three semitones down is 2 to the power of -3/12, about 0.841.
        EXPECT_NEAR (main.getChain().getPitch(), std::pow (2.0, -0.25), 1e-9);
        EXPECT_FALSE (main.getSettings().save());
    }

    EXPECT_EQ (config.loadFileAsString(), "a file");
    // The desktop's own cache aside.
    juce::StringArray left;
    for (const auto& entry : home.directory().findChildFiles (juce::File::findFilesAndDirectories, true, "*", juce::File::FollowSymlinks::no))
        if (! entry.isAChildOf (home.directory().getChildFile (".cache")) && entry.getFileName() != ".cache")
            left.add (entry.getRelativePathFrom (home.directory()));
    // The order in which files are found is not fixed, so the names are sorted. Case counts, and
    // the dot of .config sorts before the letters.
    left.sort (false);
    EXPECT_EQ (left.joinIntoString (" "), ".config other songs songs/tone.wav");
}

} // namespace
