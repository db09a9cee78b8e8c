// The main component as the window shows it: its layout at the window's
// starting size and below the margins, and loading files.

#include "MainContentComponent.h"
#include "app_test_support.h"

#include <gtest/gtest.h>

namespace
{
using razuzidtest::findChild;
using razuzidtest::findWindow;


// Checks the player's main component without its window: where the controls land at given sizes,
// what names and ranges they carry, and how loading, choosing, pausing and rendering files behave.
// Layout tests set a size and compare rectangles, which controlsOf, panelOf and boundsIn gather
// from nested parts into one coordinate system. Playback tests write audio files below the
// temporary home, load them and read the play button and the chain side by side. Whatever finishes
// on the message thread is waited for with runMessagesUntil. The members are built in the order
// home, JUCE, component and destroyed in reverse, so the component goes while JUCE still runs.
class MainContentComponentTest : public ::testing::Test
{
protected:
    razuzidtest::TemporaryHome home;
    juce::ScopedJuceInitialiser_GUI gui;
    MainContentComponent component;
};

using Bounds = juce::Rectangle<int>;

struct Expected
{
    // Must be a key of the map that controlsOf returns; expectLayout looks it up with at(), which
    // throws for an unknown name.
    const char* control;
    Bounds bounds;
};

/** The controls of the layout by name, wherever they sit inside the component. */
std::map<juce::String, juce::Component*> controlsOf (MainContentComponent& c)
{
    auto& scaling = c.getScalingControls();
    auto& browser = c.getBrowser();

    return {
        { "modeBox", &scaling.getModeBox() },  { "scaleSlider", &scaling.getSlider() },
        { "directoryField", &browser.getDirectoryField() }, { "upButton", &browser.getUpButton() },
        { "fileList", &browser.getFileList() }, { "cpuMeter", &c.getCpuMeter() },
        { "prevButton", &c.getPrevButton() },  { "playButton", &c.getPlayButton() },
        { "nextButton", &c.getNextButton() },  { "deviceButton", &c.getDeviceButton() },
    };
}

/** A control's bounds in the main component's coordinates. */
Bounds boundsIn (MainContentComponent& c, juce::Component& control)
{
    // getBounds is relative to the direct parent, so the parent is the source of the conversion.
    // For a control placed straight in the main component it changes nothing; for one inside the
    // browser or the scaling controls it adds the offset of that part.
    return c.getLocalArea (control.getParentComponent(), control.getBounds());
}

void expectLayout (MainContentComponent& c, int width, int height, std::initializer_list<Expected> expected)
{
    // The layout runs inside setSize when the size changes, so the bounds can be read right after
    // it. With the size the component already has, nothing is laid out again and the earlier
    // bounds are what gets compared.
    c.setSize (width, height);

    const auto controls = controlsOf (c);
    // A control added to controlsOf without a rectangle in the callers' lists fails here. The
    // assertion leaves this function only; the calling test carries on with its next lines.
    ASSERT_EQ (expected.size(), controls.size());

    for (const auto& e : expected)
        EXPECT_EQ (boundsIn (c, *controls.at (e.control)), e.bounds)
            << e.control << " at " << width << " x " << height;
}

// The numbers hang together: the up button ends at 340 + 50 = 390, the right margin of 10; the
// play button's centre is 185 + 15 = 200, half the width; the bottom row starts at 720 - 30 = 690;
// and the list ends at 120 + 416 = 536, where the transposition controls begin.
TEST_F (MainContentComponentTest, StartsAtTheWindowSizeWithTheLayoutOfItsControls)
{
    // The size is read before expectLayout, which sets it itself and would hide a wrong starting
    // size.
    EXPECT_EQ (component.getWidth(), 400);
    EXPECT_EQ (component.getHeight(), 720);

    // Above the practice panel as at 400 x 600 without it, but for the list's foot,
    // which gives the panel's top line its room; the bottom row 120 lower.
    expectLayout (component, 400, 720, {
        { "modeBox",        { 70, 14, 260, 32 } },
        { "scaleSlider",    { 10, 60, 380, 20 } },
        { "directoryField", { 10, 90, 330, 20 } },
        { "upButton",       { 340, 90, 50, 20 } },
        { "fileList",       { 10, 120, 380, 416 } },
        { "cpuMeter",       { 10, 690, 100, 20 } },
        { "prevButton",     { 160, 690, 20, 20 } },
        { "playButton",     { 185, 685, 30, 30 } },
        { "nextButton",     { 220, 690, 20, 20 } },
        { "deviceButton",   { 290, 690, 100, 20 } },
    });
}

/** The practice panel's parts by name. */
std::map<juce::String, juce::Component*> panelOf (MainContentComponent& c)
{
    auto& panel = c.getPracticePanel();

    // The transposition controls come from the main component and not from the panel, but they
    // stand in the same stack of rows and so are checked with it.
    return {
        { "name", &panel.getNameLabel() }, { "time", &panel.getTimeLabel() },
        { "waveform", &panel.getWaveform() }, { "loop", &panel.getLoopButton() },
        { "A", &panel.getAButton() }, { "B", &panel.getBButton() },
        { "transpose", &c.getTransposeControls() },
    };
}

TEST_F (MainContentComponentTest, PracticePanelSitsBetweenTheFileListAndTheBottomRow)
{
    component.setSize (400, 720);
    const auto parts = panelOf (component);
    // The bounds are worked out at each call from the stored pointers, so the result follows the
    // component's current size.
    const auto at = [&] (const char* name) { return boundsIn (component, *parts.at (name)); };

    // The name and the time share one line, and how they divide it is left open: their union gives
    // the line, the next two checks pin its outer ends. Downwards the rows are 536 to 560, 570 to
    // 590, 592 to 652 and 656 to 680, which leaves 10 above the bottom row at 690.
    EXPECT_EQ (at ("name").getUnion (at ("time")), Bounds (10, 570, 380, 20)) << "info line";
    EXPECT_EQ (at ("name").getX(), 10);
    EXPECT_EQ (at ("time").getRight(), 390);
    EXPECT_EQ (at ("waveform"), Bounds (10, 592, 380, 60));
    EXPECT_EQ (at ("transpose"), Bounds (10, 536, 380, 24)) << "the transposition and what plays";

    const auto row = Bounds (10, 656, 380, 24);
    for (const char* button : { "loop", "A", "B" })
        EXPECT_TRUE (row.contains (at (button))) << button << " at " << at (button).toString();

    // The row's right part is left to the main component's own controls.
    const auto& panel = component.getPracticePanel();
    // The free area is in the panel's own coordinates; adding the panel's position moves it into
    // those of the panel's parent, where the other rectangles are.
    const auto free = panel.getFreeArea() + panel.getPosition();
    EXPECT_EQ (free.getRight(), 390);
    EXPECT_EQ (free.getY(), 656);
    // With the right end at 390, a width of 200 or more means that the free part starts at 190 or
    // further left.
    EXPECT_GE (free.getWidth(), 200);
    EXPECT_FALSE (free.intersects (at ("B")));

    // Resized, the panel keeps its height and the list takes the rest; small,
    // nothing overlaps.
    for (const auto& [w, h] : { std::pair { 500, 900 }, std::pair { 400, 500 }, std::pair { 300, 330 }, std::pair { 200, 200 } })
    {
        component.setSize (w, h);
        // The two maps share no key, so merging them loses nothing: 10 controls and 7 panel parts
        // make 17 entries.
        auto all = controlsOf (component);
        for (const auto& [name, part] : panelOf (component))
            all[name] = part;

        // The panel's full height is demanded at heights 900 and 500. At 330 and 200 there may not
        // be room for it, and just the overlap check below applies.
        if (h >= 500)
        {
            EXPECT_EQ (component.getPracticePanel().getHeight(), PracticePanel::preferredHeight) << w << " x " << h;
        }

        for (const auto& [a, first] : all)
            for (const auto& [b, second] : all)
            {
                // Skipping a >= b drops a control against itself and the mirrored half of the
                // pairs, which leaves 17 * 16 / 2 = 136. The name and the time are exempt because
                // they share the info line, so 135 pairs are compared at each size.
                if (a >= b || (a == "name" && b == "time"))
                    continue;

                const auto one = boundsIn (component, *first), other = boundsIn (component, *second);
                // A control squeezed to no width or height covers nothing, so its position does
                // not matter.
                if (! one.isEmpty() && ! other.isEmpty())
                {
                    EXPECT_FALSE (one.intersects (other)) << a << " and " << b << " at " << w << " x " << h;
                }
            }
    }
}

// The transport buttons hold their sizes of 20 and 30 around the centre of what is left. At width
// 100 the play button runs from 35 to 65 around 50. At width 15 the working area is empty and its
// centre falls on the margin at 10, so the play button starts at -5 and the previous button at
// -30, outside the component.
TEST_F (MainContentComponentTest, SmallSizesShrinkControlsToNothingAndNeverBelow)
{
    // The directory row and the transport row have no room left; the
    // transport buttons keep their size around the row's centre, and the meter
    // and the settings button give way to them.
    expectLayout (component, 100, 100, {
        { "modeBox",        { 70, 14, 0, 32 } },
        { "scaleSlider",    { 10, 60, 80, 20 } },
        { "directoryField", { 10, 90, 30, 0 } },
        { "upButton",       { 40, 90, 50, 0 } },
        { "fileList",       { 10, 90, 80, 0 } },
        { "cpuMeter",       { 10, 100, 0, 0 } },
        { "prevButton",     { 10, 90, 20, 20 } },
        { "playButton",     { 35, 85, 30, 30 } },
        { "nextButton",     { 70, 90, 20, 20 } },
        { "deviceButton",   { 90, 100, 0, 0 } },
    });

    // Smaller than the margins: nothing is left of the working area.
    expectLayout (component, 15, 8, {
        { "modeBox",        { 70, 14, 0, 0 } },
        { "scaleSlider",    { 10, 20, 0, 0 } },
        { "directoryField", { 10, 10, 0, 0 } },
        { "upButton",       { 10, 10, 0, 0 } },
        { "fileList",       { 10, 10, 0, 0 } },
        { "cpuMeter",       { 10, 20, 0, 0 } },
        { "prevButton",     { -30, 10, 20, 20 } },
        { "playButton",     { -5, 5, 30, 30 } },
        { "nextButton",     { 30, 10, 20, 20 } },
        { "deviceButton",   { 10, 20, 0, 0 } },
    });
    // The load button is not in controlsOf, so it is checked by itself, at the 15 x 8 that the
    // last expectLayout left.
    EXPECT_TRUE (component.getLoadButton().getBounds().isEmpty());
}

TEST_F (MainContentComponentTest, NarrowWindowsKeepTheTransportButtonsUncovered)
{
    // Each control beside the transport buttons shrinks, then has no room at all,
    // before it would reach them; down to 330 each keeps a usable width.
    auto& c = component;
    juce::Component* const transport[] = { &c.getPrevButton(), &c.getPlayButton(), &c.getNextButton() };
    juce::Component* const beside[] = { &c.getCpuMeter(), &c.getExportButton(), &c.getDeviceButton() };

    // Steps of 5 from 400 down to 60 give 69 widths, and each compares three transport buttons
    // with three neighbours. The height stays at 720, so the width alone squeezes the bottom row.
    for (int width = 400; width >= 60; width -= 5)
    {
        c.setSize (width, 720);

        for (auto* button : transport)
            for (auto* other : beside)
                EXPECT_FALSE (boundsIn (c, *other).intersects (boundsIn (c, *button)))
                    << other->getName() << " covers " << button->getName() << " at width " << width;

        // Below 330 the neighbours may shrink as far as they must; from there on just the absence
        // of overlap is required.
        if (width >= 330)
        {
            EXPECT_GE (boundsIn (c, c.getCpuMeter()).getWidth(), 70) << width;
            EXPECT_GE (boundsIn (c, c.getExportButton()).getWidth(), 30) << width;
            EXPECT_GE (boundsIn (c, c.getDeviceButton()).getWidth(), 70) << width;
        }
    }
}

TEST_F (MainContentComponentTest, TheVolumeSitsAtTheRightOfThePracticePanelsControlRow)
{
    auto& c = component;
    auto& panel = c.getPracticePanel();

    for (int width : { 400, 300 })
    {
        c.setSize (width, 720);
        // The slider is reached through the main component while the row belongs to the panel, so
        // both are brought into the main component's coordinates before they are compared.
        const auto volume = boundsIn (c, c.getVolumeSlider());
        const auto row = panel.getFreeArea() + panel.getPosition();

        EXPECT_TRUE (row.contains (volume)) << width;
        EXPECT_EQ (volume.getRight(), row.getRight()) << width;
        EXPECT_GE (volume.getWidth(), 80) << width;

        for (auto* button : std::initializer_list<juce::Component*> { &panel.getLoopButton(), &panel.getAButton(), &panel.getBButton() })
            EXPECT_FALSE (boundsIn (c, *button).intersects (volume)) << width;
    }

    EXPECT_EQ (c.getVolumeSlider().getValue(), 100.0);
    // The synchronous notification runs the slider's listeners before setValue returns, so the
    // chain can be read on the next line without running messages. The slider counts in percent
    // and the chain in a factor: 50 becomes 0.5.
    c.getVolumeSlider().setValue (50.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (c.getChain().getVolume(), 0.5f);
}

TEST_F (MainContentComponentTest, LoadButtonCanBeReachedWithoutMovingAnyOtherControl)
{
    component.setSize (400, 600);
    auto& loadButton = component.getLoadButton();
    const auto load = boundsIn (component, loadButton);

    EXPECT_FALSE (load.isEmpty());
    // At 400 x 600, reduced (10) leaves the area from (10, 10) to (390, 590), so the button has to
    // respect the same margins as the rows.
    EXPECT_TRUE (component.getLocalBounds().reduced (10).contains (load));
    EXPECT_TRUE (loadButton.isVisible());

    for (const auto& [name, other] : controlsOf (component))
        EXPECT_FALSE (boundsIn (component, *other).intersects (load)) << name;

    // Nothing covers it where a click lands.
    component.setVisible (true);
    // getComponentAt finds nothing in an invisible component, hence setVisible before it. It
    // returns the topmost component at the point, so anything lying over the button would come
    // back in its place.
    EXPECT_EQ (component.getComponentAt (load.getCentre()), &loadButton);
}

TEST_F (MainContentComponentTest, ControlsCarryTheirNamesAndTexts)
{
    struct Case { juce::Button& button; const char* name; const char* text; };
    const Case buttons[] = {
        { component.getLoadButton(),   "Load Audio File",     "Load Audio File" },
        { component.getDeviceButton(), "Open Device Manager", "Open Device Manager" },
        { component.getBrowser().getUpButton(),     "Up",                  "Up" },
        { component.getPlayButton(),   "",                    "" },
        { component.getPrevButton(),   "Prev",                "Prev" },
        { component.getNextButton(),   "Next",                "Next" },
    };

    for (const auto& b : buttons)
    {
        EXPECT_EQ (b.button.getName(), b.name);
        EXPECT_EQ (b.button.getButtonText(), b.text) << b.name;
        EXPECT_TRUE (b.button.isVisible()) << b.name;
    }

    EXPECT_EQ (component.getLoadButton().getTooltip(), "Load audio file");
    EXPECT_TRUE (component.getPlayButton().getClickingTogglesState());

    EXPECT_EQ (component.getScalingControls().getModeLabel().getName(), "Playback mode:");
    EXPECT_EQ (component.getScalingControls().getModeLabel().getText(), "");

    EXPECT_EQ (component.getScalingControls().getModeBox().getName(), "");
    // An assertion, because the loop below reads three items by index.
    ASSERT_EQ (component.getScalingControls().getModeBox().getNumItems(), 3);
    const char* const modes[] = { "Time scaling", "Pitch shifting", "Both" };
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (component.getScalingControls().getModeBox().getItemText (i), modes[i]);
        // The ids start at 1 because JUCE's ComboBox keeps 0 for "nothing selected".
        EXPECT_EQ (component.getScalingControls().getModeBox().getItemId (i), i + 1) << modes[i];
    }

    EXPECT_EQ (component.getBrowser().getDirectoryField().getName(), "Directory");
    EXPECT_EQ (component.getAudioExtensions(), ".wav;.bwf;.aiff;.aif;.flac;.ogg;.mp3");

    EXPECT_EQ (component.getScalingControls().getSlider().getMinimum(), -1.0);
    EXPECT_EQ (component.getScalingControls().getSlider().getMaximum(), 1.0);
    // The range of 2.0 divided by 0.0005 gives 4000 steps, with 0 in the middle.
    EXPECT_EQ (component.getScalingControls().getSlider().getInterval(), 0.0005);
    EXPECT_EQ (component.getScalingControls().getSlider().getValue(), 0.0);
}

TEST_F (MainContentComponentTest, CpuMeterShowsACopyOfTheLoadThatTheAudioCallbackWrites)
{
    // No device renders here but the test.
    component.deviceManager.closeAudioDevice();

    // An audio source has to be prepared before blocks are pulled from it and released afterwards;
    // the test does here what the device would do. No file is loaded, so the load is measured on
    // an idle chain.
    component.prepareToPlay (512, 44100.0);
    juce::AudioBuffer<float> block (2, 512);
    component.getNextAudioBlock ({ &block, 0, 512 });
    component.releaseResources();

    const double load = component.getCpuMeter().getLoad();
    EXPECT_GE (load, 0.0);
    EXPECT_LE (load, 1.0);

    // The meter reads its own value, which the message thread copies.
    component.getCpuMeter().setLoad (0.42);
    // setLoad stores the value, but the shown one changes when the message thread copies it, so
    // messages have to run. Comparing doubles with == works because the value is copied and not
    // computed.
    EXPECT_TRUE (razuzidtest::runMessagesUntil ([&] { return component.getCpuMeter().getShownLoad() == 0.42; }));
}

TEST_F (MainContentComponentTest, LoadsAndStartsAnAudioFileThatThePlayButtonStopsAndResumes)
{
    // The upper-case extension is deliberate: the list of extensions has ".wav", and the match
    // must not depend on case.
    const auto file = home.directory().getChildFile ("Tone.WAV");
    ASSERT_TRUE (razuzidtest::writeAudioFile (file, razuzidtest::sine (2, 10 * 44100, 441.0, 44100.0), 44100.0));

    // loadFile has opened the file and started it by the time it returns, so the button and the
    // chain are read without running messages.
    EXPECT_TRUE (component.loadFile (file));
    EXPECT_TRUE (component.getPlayButton().getToggleState());
    EXPECT_TRUE (component.getChain().isPlaying());
    EXPECT_EQ (component.getChain().getCurrentFile(), file);

    // The button's click callbacks run inside this call, so the chain has already stopped when the
    // next line asks.
    component.getPlayButton().setToggleState (false, juce::sendNotification);
    EXPECT_FALSE (component.getChain().isPlaying());

    component.getPlayButton().setToggleState (true, juce::sendNotification);
    EXPECT_TRUE (component.getChain().isPlaying());
    EXPECT_EQ (component.getChain().getCurrentFile(), file);
}

TEST_F (MainContentComponentTest, RefusesWhatItCannotPlayAndKeepsThePlayingFileWithItsButton)
{
    const auto dir = home.directory();
    const auto playing = dir.getChildFile ("playing.flac");
    ASSERT_TRUE (razuzidtest::writeAudioFile (playing, razuzidtest::sine (2, 10 * 44100, 441.0, 44100.0), 44100.0));

    // Each refused item fails in its own way: a directory with a playable extension, a file with a
    // foreign one, a playable name over unreadable content, an empty file and one that does not
    // exist.
    const auto subDirectory = dir.getChildFile ("music.wav");
    ASSERT_TRUE (subDirectory.createDirectory());
    const auto text = dir.getChildFile ("notes.txt");
    ASSERT_TRUE (text.replaceWithText ("not sound"));
    const auto corrupt = dir.getChildFile ("corrupt.wav");
    ASSERT_TRUE (corrupt.replaceWithText ("RIFF but nothing after it"));
    const auto empty = dir.getChildFile ("empty.ogg");
    ASSERT_TRUE (empty.create());
    const auto missing = dir.getChildFile ("missing.mp3");

    ASSERT_TRUE (component.loadFile (playing));

    for (const auto& refused : { subDirectory, text, corrupt, empty, missing })
    {
        SCOPED_TRACE (refused.getFileName().toStdString());

        EXPECT_FALSE (component.loadFile (refused));

        // The button, the playing state and the current file are checked together: a load that
        // stopped or replaced the chain before finding the new file unreadable would show up here,
        // and so would a button that no longer matches the chain.
        EXPECT_TRUE (component.getPlayButton().getToggleState());
        EXPECT_TRUE (component.getChain().isPlaying());
        EXPECT_EQ (component.getChain().getCurrentFile(), playing);
    }

    // Paused, a refused file leaves it paused.
    component.getPlayButton().setToggleState (false, juce::sendNotification);
    EXPECT_FALSE (component.loadFile (text));
    EXPECT_FALSE (component.getPlayButton().getToggleState());
    EXPECT_FALSE (component.getChain().isPlaying());
    EXPECT_EQ (component.getChain().getCurrentFile(), playing);
}


/** Acts on a window as soon as it shows, from inside whatever message loop
    runs then (a modal chooser runs one of its own). */
class WhenWindowShows : private juce::Timer
{
public:
    // Create it before the action that opens the window. The timer fires on the message thread, so
    // nothing happens until a message loop runs.
    WhenWindowShows (juce::String titleToWaitFor, std::function<void (juce::TopLevelWindow&)> actionToRun)
        : title (std::move (titleToWaitFor)), action (std::move (actionToRun))
    {
        startTimer (20);
    }

    // Stopped here and not just in the base class, because by then title and action are already
    // destroyed and a late callback would use them.
    ~WhenWindowShows() override { stopTimer(); }

    // Set once the window has been found, just before the action runs. Both the timer and the
    // waiting test use it on the message thread, so it needs no lock.
    bool done = false;

private:
    void timerCallback() override
    {
        if (auto* window = findWindow (title))
        {
            // The timer is stopped before the action, so a message loop that the action might run
            // cannot trigger it a second time.
            stopTimer();
            done = true;
            action (*window);
        }
    }

    juce::String title;
    std::function<void (juce::TopLevelWindow&)> action;
};

TEST_F (MainContentComponentTest, LoadButtonPlaysTheFileChosenInTheChooserAndNothingWhenCancelled)
{
    const auto file = home.directory().getChildFile ("chosen.aiff");
    ASSERT_TRUE (razuzidtest::writeAudioFile (file, razuzidtest::sine (2, 44100, 441.0, 44100.0), 44100.0));

    struct Case { const char* name; int result; bool loaded; };
    // The cancelled case comes first, while nothing is loaded: after the other one the current
    // file would already be the chosen file and the button would be on. The result 0 stands for
    // cancel and 1 for accept.
    const Case cases[] = { { "", 0, false }, { "chosen.aiff", 1, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.result == 0 ? "cancelled" : "chosen");

        // A new watcher for each case, since one acts a single time. It is built before the click
        // because the chooser may hold the thread in its own loop until it is closed.
        WhenWindowShows chooser ("Choose audio file", [&c] (juce::TopLevelWindow& window)
        {
            // The chooser starts in the home directory and lists every file.
            if (auto* browser = findChild<juce::FileBrowserComponent> (window))
            {
                EXPECT_EQ (browser->getRoot(), juce::File::getSpecialLocation (juce::File::userHomeDirectory));
                browser->setFileName (c.name);
            }
            else
                ADD_FAILURE() << "the chooser has no file browser";

            // Ends the modal state with the case's result, as the chooser's own buttons would.
            window.exitModalState (c.result);
        });

        // A file chosen opens on the loader's thread, and plays once back on this one.
        component.getLoadButton().triggerClick();
        // triggerClick just posts the click, so the messages run here open the chooser, let the
        // watcher act and close it. The current file is awaited in the accepted case alone; after
        // a cancel there is no load to wait for.
        ASSERT_TRUE (razuzidtest::runMessagesUntil ([&] {
            return chooser.done && findWindow ("Choose audio file") == nullptr
                   && (! c.loaded || component.getChain().getCurrentFile() == file);
        }));

        EXPECT_EQ (component.getPlayButton().getToggleState(), c.loaded);
        EXPECT_EQ (component.getChain().getCurrentFile() == file, c.loaded);
    }
}

TEST_F (MainContentComponentTest, DeviceButtonOpensTheAudioSettingsThatEscapeCloses)
{
    component.getDeviceButton().triggerClick();
    ASSERT_TRUE (razuzidtest::runMessagesUntil ([] { return findWindow ("Audio Settings") != nullptr; }));

    auto* dialog = dynamic_cast<juce::DialogWindow*> (findWindow ("Audio Settings"));
    ASSERT_NE (dialog, nullptr);
    EXPECT_NE (findChild<juce::AudioDeviceSelectorComponent> (*dialog), nullptr);
    EXPECT_EQ (dialog->getBackgroundColour(), juce::Colour::fromRGB (240, 240, 240));
    EXPECT_FALSE (dialog->isResizable());
    EXPECT_TRUE (dialog->isUsingNativeTitleBar());
    EXPECT_TRUE (dialog->isCurrentlyModal());

    // As the key reaches the dialog when nothing inside it takes it.
    static_cast<juce::Component*> (dialog)->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    // The dialog disappears through the message loop and not inside keyPressed, so its absence is
    // waited for.
    EXPECT_TRUE (razuzidtest::runMessagesUntil ([] { return findWindow ("Audio Settings") == nullptr; }));
}

/** Renders what the device would get from the component, in device blocks. */
juce::AudioBuffer<float> render (MainContentComponent& component, int length, int blockSize)
{
    juce::AudioBuffer<float> out (2, length);
    // JUCE leaves a new buffer's samples undefined; cleared, a part that the component did not
    // write reads as silence.
    out.clear();

    // The last block is cut to what remains, so the buffer is never overrun. The caller must have
    // prepared the component for at least blockSize samples.
    for (int start = 0; start < length; start += blockSize)
        component.getNextAudioBlock ({ &out, start, juce::jmin (blockSize, length - start) });

    return out;
}

TEST_F (MainContentComponentTest, ChainAtNormalSettingsPlaysTheFileAsItIsAfterTheStartUpDelay)
{
    constexpr double rate = 44100.0;
    constexpr int blockSize = 512;
    constexpr int delay = 6144; // the scaling source's start-up delay at speed 1, frames split at blocks of 512
    constexpr int checked = 4096;

    juce::AudioBuffer<float> tones (2, 2 * 44100);
    // Each channel has its own frequency, so swapped or mixed channels cannot pass as correct.
    const auto left = razuzidtest::sine (1, tones.getNumSamples(), 441.0, rate);
    const auto right = razuzidtest::sine (1, tones.getNumSamples(), 1234.5, rate);
    tones.copyFrom (0, 0, left, 0, 0, tones.getNumSamples());
    tones.copyFrom (1, 0, right, 0, 0, tones.getNumSamples());

    const auto file = home.directory().getChildFile ("tones.wav");
    ASSERT_TRUE (razuzidtest::writeAudioFile (file, tones, rate, 24));

    // What the file decodes to is what the chain must deliver.
    juce::AudioBuffer<float> decoded (2, tones.getNumSamples());
    {
        // The caller owns the reader that createReaderFor returns. The enclosing block destroys
        // it, which closes the file before the component opens it.
        std::unique_ptr<juce::AudioFormatReader> reader (formatManager.createReaderFor (file));
        ASSERT_NE (reader, nullptr);
        reader->read (&decoded, 0, decoded.getNumSamples(), 0, true, true);
    }

    // Prepared first, then loaded, because loading starts playback and the delay is counted from
    // the first rendered block. The 6144 + 4096 = 10240 samples are exactly 20 blocks of 512, the
    // first 12 of them the delay.
    component.prepareToPlay (blockSize, rate);
    ASSERT_TRUE (component.loadFile (file));
    const auto out = render (component, delay + checked, blockSize);
    component.releaseResources();

    for (int channel = 0; channel < 2; ++channel)
    {
        // Assertions stop at the first wrong sample, where expectations could report thousands.
        // After the silence, output sample 6144 + n must equal decoded sample n.
        for (int n = 0; n < delay; ++n)
            ASSERT_NEAR (out.getSample (channel, n), 0.0f, 1e-6) << "channel " << channel << ", sample " << n;

        for (int n = 0; n < checked; ++n)
            ASSERT_NEAR (out.getSample (channel, delay + n), decoded.getSample (channel, n), 1e-4)
                << "channel " << channel << ", sample " << n;
    }
}

TEST (MainContentComponentThreads, RunFromConstructionToDestruction)
{
    using razuzidtest::threadNames;

    razuzidtest::TemporaryHome home;
    juce::ScopedJuceInitialiser_GUI gui;
    // Held by a pointer and outside the fixture, so that the component can be destroyed in the
    // middle of the test while JUCE and the message loop still run.
    auto component = std::make_unique<MainContentComponent>();

    EXPECT_TRUE (razuzidtest::runMessagesUntil ([] {
        return threadNames().contains ("filePreThread");
    })) << threadNames().joinIntoString (", ");

    // The directory and the files are read on threads that last as long as a
    // reading: none of them outlives the component for long.
    component.reset();
    EXPECT_TRUE (razuzidtest::runMessagesUntil ([] {
        // One snapshot serves all three checks, so they describe the same moment.
        const auto names = threadNames();
        return ! names.contains ("filePreThread") && ! names.contains ("dirMonThread") && ! names.contains ("fileLoader");
    })) << threadNames().joinIntoString (", ");
}

} // namespace
