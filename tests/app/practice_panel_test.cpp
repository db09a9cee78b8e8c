// The practice panel in the real main component, its device stood in for by the
// test: the time shown, the keys that seek and set the loop wherever the focus is
// but in a text being edited, the waveform's gestures, and the thumbnail drawn.

#include "stand_in_device.h"

#include <gtest/gtest.h>

namespace
{

using razuzidtest::StandInDevice;
using razuzidtest::runMessagesFor;
using razuzidtest::runMessagesUntil;

TEST (PracticePanelTime, ShowsMinutesAndSecondsAndHoursFromAnHourOn)
{
    const std::pair<double, const char*> cases[] = {
        { 0.0, "0:00" }, { 59.99, "0:59" }, { 61.0, "1:01" }, { 3599.0, "59:59" },
        { 3600.0, "1:00:00" }, { 3723.5, "1:02:03" }, { -1.0, "0:00" },
    };

    for (const auto& [seconds, text] : cases)
        EXPECT_EQ (PracticePanel::formatTime (seconds), text) << seconds;
}

class PracticePanelTest : public ::testing::Test
{
protected:
    PracticePanelTest()
    {
        razuzidtest::writeTone (tone, 20 * 44100);
        main.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        main.setVisible (true);
        device.startRendering();
        EXPECT_TRUE (main.loadFile (tone));
    }

    bool press (juce::KeyPress key) { return main.getPeer()->handleKeyPress (key); }
    double heard() const { return main.getChain().getHeardPosition(); }
    PlaybackChain::LoopRange loop() const { return main.getChain().getLoop(); }

    razuzidtest::TemporaryHome home;
    juce::ScopedJuceInitialiser_GUI gui;
    juce::File tone { home.directory().getChildFile ("tone.wav") };
    MainContentComponent main;
    StandInDevice device { main };
    PracticePanel& panel { main.getPracticePanel() };
};

TEST_F (PracticePanelTest, KeysSeekAndSetTheLoop)
{
    // Paused, a seek moves the position at once.
    main.getChain().stop();
    press (juce::KeyPress ('.'));
    EXPECT_NEAR (heard(), 5.0, 0.05);
    press (juce::KeyPress ('.'));
    press (juce::KeyPress (','));
    EXPECT_NEAR (heard(), 5.0, 0.05);
    EXPECT_TRUE (runMessagesUntil ([&] { return panel.getTimeLabel().getText() == "0:05 / 0:20"; }))
        << panel.getTimeLabel().getText();
    EXPECT_EQ (panel.getNameLabel().getText(), "tone.wav");

    press (juce::KeyPress ('['));
    main.getChain().seek (7.5);
    press (juce::KeyPress (']'));
    EXPECT_NEAR (loop().start, 5.0, 0.05);
    EXPECT_NEAR (loop().end, 7.5, 0.05);
    EXPECT_TRUE (loop().on);
    EXPECT_TRUE (panel.getLoopButton().getToggleState());

    // Home goes to A; the toggle turns the loop off and on; Escape clears it,
    // and Home then goes to the file's start.
    press (juce::KeyPress (juce::KeyPress::homeKey));
    EXPECT_NEAR (heard(), 5.0, 0.05);
    panel.getLoopButton().triggerClick();
    runMessagesFor (20);
    EXPECT_FALSE (loop().on);
    panel.getLoopButton().triggerClick();
    runMessagesFor (20);
    EXPECT_TRUE (loop().on);
    press (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_FALSE (loop().on);
    EXPECT_FALSE (panel.getLoopButton().getToggleState());
    press (juce::KeyPress (juce::KeyPress::homeKey));
    EXPECT_NEAR (heard(), 0.0, 0.05);
}

TEST_F (PracticePanelTest, WhilePlayingASeekFadesOverToThePlaceSought)
{
    ASSERT_TRUE (main.getChain().isPlaying());
    ASSERT_TRUE (runMessagesUntil ([&] { return heard() > 0.2; }));
    panel.seekBy (10.0);
    EXPECT_TRUE (runMessagesUntil ([&] { return heard() > 10.0 && heard() < 11.0; }, 5000)) << heard();
    EXPECT_TRUE (main.getChain().isPlaying());

    // A loop set and a seek made at once, before the first jump has faded out,
    // both hold.
    main.getChain().setLoop (2.0, 4.0, true);
    main.getChain().seek (2.0);
    EXPECT_TRUE (loop().on);
    EXPECT_TRUE (runMessagesUntil ([&] { return heard() > 2.0 && heard() < 4.0; }, 5000)) << heard();
    EXPECT_TRUE (loop().on);
}

TEST_F (PracticePanelTest, KeysTypedInTheDirectoryFieldStayThere)
{
    main.getChain().stop();
    // The field's text is edited in its label's editor, made when editing starts.
    const std::function<juce::Label* (juce::Component&)> find = [&] (juce::Component& c) -> juce::Label* {
        if (auto* label = dynamic_cast<juce::Label*> (&c))
            return label;
        for (auto* child : c.getChildren())
            if (auto* label = find (*child))
                return label;
        return nullptr;
    };
    auto* label = find (main.getBrowser().getDirectoryField());
    ASSERT_NE (label, nullptr);
    label->showEditor();
    auto* editor = label->getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);

    editor->grabKeyboardFocus();
    ASSERT_TRUE (editor->hasKeyboardFocus (true));
    EXPECT_TRUE (press (juce::KeyPress ('.', {}, '.')));
    EXPECT_TRUE (editor->getText().endsWith (".")) << "the text took the key: " << editor->getText();
    EXPECT_NEAR (heard(), 0.0, 0.05) << "and the player did not";
}

TEST_F (PracticePanelTest, WaveformIsDrawnAndItsGesturesSeekAndLoop)
{
    auto& waveform = panel.getWaveform();
    ASSERT_TRUE (runMessagesUntil ([&] { return waveform.getThumbnail().isFullyLoaded(); }));
    EXPECT_NEAR (waveform.getThumbnail().getTotalLength(), 20.0, 0.01);

    // The tone's waveform fills the middle of the picture; without a file it is plain.
    const auto picture = waveform.createComponentSnapshot (waveform.getLocalBounds());
    const auto background = picture.getPixelAt (picture.getWidth() - 2, 1);
    int drawn = 0;
    for (int x = 0; x < picture.getWidth(); x += 4)
        drawn += picture.getPixelAt (x, picture.getHeight() / 2 + 10) != background ? 1 : 0;
    EXPECT_GT (drawn, picture.getWidth() / 8) << "pixels of the waveform";

    main.getChain().stop();
    const auto at = [&] (double seconds) { return juce::Point<float> (waveform.xAt (seconds), 30.0f); };
    const auto mouse = [&] (juce::Point<float> from, juce::Point<float> to) {
        const auto source = juce::Desktop::getInstance().getMainMouseSource();
        const auto now = juce::Time::getCurrentTime();
        const juce::MouseEvent down (source, from, {}, juce::MouseInputSource::defaultPressure, 0, 0, 0, 0,
                                     &waveform, &waveform, now, from, now, 1, false);
        waveform.mouseDown (down);
        waveform.mouseDrag (down.withNewPosition (to));
        waveform.mouseUp (down.withNewPosition (to));
    };

    mouse (at (12.0), at (12.0));
    EXPECT_NEAR (heard(), 12.0, 0.1) << "a click seeks";

    mouse (at (4.0), at (8.0));
    EXPECT_NEAR (loop().start, 4.0, 0.1);
    EXPECT_NEAR (loop().end, 8.0, 0.1);
    EXPECT_TRUE (loop().on) << "a drag loops";
    EXPECT_NEAR (heard(), 4.0, 0.1) << "and goes to the loop heard from outside it";

    mouse (at (6.0), at (6.0));
    EXPECT_TRUE (loop().on) << "a click inside keeps the loop";
    EXPECT_NEAR (heard(), 6.0, 0.1);
    mouse (at (15.0), at (15.0));
    EXPECT_FALSE (loop().on) << "a click outside clears it";
    EXPECT_NEAR (heard(), 15.0, 0.1);
}

} // namespace
