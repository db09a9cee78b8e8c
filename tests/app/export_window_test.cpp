// Export from the player's real window: the button, the save dialog, the export's
// own window with its progress and Cancel, the file written at the settings the
// controls show, and none left when cancelled, while the player plays on.

#include "MainContentComponent.h"
#include "MainWindow.h"
#include "app_test_support.h"
#include "stand_in_device.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <tuple>

namespace
{
using razuzidtest::findChild;
using razuzidtest::findWindow;

constexpr double rate = 44100.0;


/** Names the file in the save dialog as soon as it shows, from inside its own
    message loop, and confirms it. */
class SaveAs : private juce::Timer
{
public:
    explicit SaveAs (juce::String fileName) : name (std::move (fileName)) { startTimer (20); }
    ~SaveAs() override { stopTimer(); }

    bool done = false;

private:
    void timerCallback() override
    {
        auto* window = findWindow ("Export the sound");
        if (window == nullptr)
            return;

        stopTimer();
        done = true;
        if (auto* browser = findChild<juce::FileBrowserComponent> (*window))
            browser->setFileName (name);
        else
            ADD_FAILURE() << "the save dialog has no file browser";
        window->exitModalState (1);
    }

    juce::String name;
};

class ExportWindowTest : public ::testing::Test
{
protected:
    MainContentComponent& content()
    {
        auto* main = dynamic_cast<MainContentComponent*> (window.getContentComponent());
        if (main == nullptr)
            throw std::runtime_error ("the window does not hold the main component");
        return *main;
    }

    /** Loads a stereo tone of that length and sets the time-scaling slider to the
        factor (to the slider's step). */
    void playTone (double seconds, double factor)
    {
        const auto length = (int) (seconds * rate);
        const auto file = home.directory().getChildFile ("tone.wav");
        ASSERT_TRUE (razuzidtest::writeAudioFile (file, razuzidtest::sine (2, length, 441.0, rate), rate, 16));
        ASSERT_TRUE (content().loadFile (file));

        auto& slider = content().getScalingControls().getSlider();
        slider.setValue (slider.getValueFromText (juce::String (100.0 * factor)), juce::sendNotificationSync);
        ASSERT_NEAR (content().getChain().getSpeed(), factor, 1e-3);
    }

    /** Clicks Export... and names the output in the dialog; true once the
        export's window shows. */
    bool startExport (const juce::String& name)
    {
        SaveAs dialog (name);
        content().getExportButton().triggerClick();
        return razuzidtest::runMessagesUntil ([&] { return dialog.done && content().getExportWindow() != nullptr; });
    }

    bool exportEnded()
    {
        return razuzidtest::runMessagesUntil ([&] { return content().getExportWindow() == nullptr; }, 120000);
    }

    /** Every file in the home directory, hidden ones included. */
    juce::StringArray filesInHome() const
    {
        juce::StringArray names;
        for (const auto& entry : juce::RangedDirectoryIterator (home.directory(), false, "*", juce::File::findFiles))
            names.add (entry.getFile().getFileName());
        names.sort (false);
        return names;
    }

    void SetUp() override { device.startRendering(); }

    razuzidtest::TemporaryHome home;
    juce::ScopedJuceInitialiser_GUI gui;
    razuzidApplication::MainWindow window { "razuzid" };
    // Plays the chain as a device does, all along.
    razuzidtest::StandInDevice device { content() };
};

TEST_F (ExportWindowTest, WritesTheFileAtTheControlsSettingsWhileThePlayerPlaysOn)
{
    playTone (2.0, 0.8);
    EXPECT_TRUE (content().getExportButton().isShowing());

    ASSERT_TRUE (startExport ("slower.flac"));
    auto* progress = findWindow ("Export");
    ASSERT_NE (progress, nullptr) << "the export has a window of its own";
    EXPECT_FALSE (progress->isCurrentlyModal());
    EXPECT_FALSE (content().getExportButton().isEnabled());
    ASSERT_TRUE (exportEnded());

    EXPECT_TRUE (content().getChain().isPlaying());
    EXPECT_TRUE (content().getExportButton().isEnabled());
    EXPECT_EQ (content().getBrowser().getMessage(), "Exported slower.flac");

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (home.directory().getChildFile ("slower.flac")));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->lengthInSamples, std::llround (2.0 * rate / content().getChain().getSpeed()));
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_EQ (filesInHome(), juce::StringArray ({ "slower.flac", "tone.wav" }));
}

TEST_F (ExportWindowTest, WritesTheCornersThePlayerPlays)
{
    // Time scaling at 1000 % an octave down and at 10 % an octave up: stretches of
    // 20 and 0.05, which the player plays.
    for (const auto& [factor, semitones, name] : { std::tuple { 10.0, -12, "fast.wav" }, std::tuple { 0.1, 12, "slow.wav" } })
    {
        playTone (1.0, factor);
        content().getTransposeControls().setTranspose (semitones, 0);
        ASSERT_TRUE (startExport (name));
        ASSERT_TRUE (exportEnded());
        EXPECT_EQ (content().getBrowser().getMessage(), juce::String ("Exported ") + name);

        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (home.directory().getChildFile (name)));
        ASSERT_NE (reader, nullptr) << name;
        EXPECT_EQ (reader->lengthInSamples, std::llround (rate / content().getChain().getSpeed())) << name;
    }
}

TEST_F (ExportWindowTest, WithTheLoopOnWritesTheLoopAlone)
{
    // The tone with a silent second from 1 s to 2 s, looped over most of that second.
    playTone (3.0, 0.8);
    {
        auto tone = razuzidtest::sine (2, (int) (3 * rate), 441.0, rate);
        tone.clear ((int) rate, (int) rate);
        ASSERT_TRUE (razuzidtest::writeAudioFile (home.directory().getChildFile ("gap.wav"), tone, rate, 16));
        ASSERT_TRUE (content().loadFile (home.directory().getChildFile ("gap.wav")));
    }
    content().getChain().setLoop (1.1, 1.9, true);
    ASSERT_TRUE (razuzidtest::runMessagesUntil ([&] { return content().getChain().getLoop().on; }));

    ASSERT_TRUE (startExport ("loop.wav"));
    ASSERT_TRUE (exportEnded());
    EXPECT_EQ (content().getBrowser().getMessage(), "Exported loop.wav");

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (home.directory().getChildFile ("loop.wav")));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->lengthInSamples, std::llround (0.8 * rate / content().getChain().getSpeed()));

    juce::AudioBuffer<float> written (2, (int) reader->lengthInSamples);
    reader->read (&written, 0, written.getNumSamples(), 0, true, true);
    EXPECT_LT (written.getMagnitude (0, written.getNumSamples()), 1e-3) << "sound from outside the loop";
}

TEST_F (ExportWindowTest, CancelLeavesNoFile)
{
    // Two minutes of sound to write: the export is still running when cancelled.
    playTone (60.0, 0.5);

    ASSERT_TRUE (startExport ("half speed.wav"));
    auto& progress = content().getExportWindow()->getProgress();
    ASSERT_TRUE (razuzidtest::runMessagesUntil ([&] { return progress.getShownProgress() > 0.0; }));
    EXPECT_EQ (filesInHome().size(), 2) << "the sound is being written to a temporary file";
    EXPECT_TRUE (progress.isRunning());
    progress.getCancelButton().triggerClick();
    ASSERT_TRUE (exportEnded());

    EXPECT_EQ (content().getBrowser().getMessage(), "Export cancelled: nothing written");
    EXPECT_EQ (filesInHome(), juce::StringArray ({ "tone.wav" }));
    EXPECT_TRUE (content().getChain().isPlaying());
}

TEST_F (ExportWindowTest, TheInputIsNeverTheOutput)
{
    playTone (1.0, 0.8);
    const auto before = home.directory().getChildFile ("tone.wav").loadFileAsString();

    ASSERT_TRUE (startExport ("tone.wav"));
    ASSERT_TRUE (exportEnded());

    EXPECT_TRUE (content().getBrowser().getMessage().startsWith ("Cannot export: ")) << content().getBrowser().getMessage();
    EXPECT_TRUE (content().getBrowser().getMessage().contains ("is an input")) << content().getBrowser().getMessage();
    EXPECT_EQ (home.directory().getChildFile ("tone.wav").loadFileAsString(), before);
    EXPECT_EQ (filesInHome(), juce::StringArray ({ "tone.wav" }));
}

} // namespace
