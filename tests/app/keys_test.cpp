// The keys that work wherever the focus is, delivered to the real window with
// the file list, the slider, the mode box and no control focused in turn: Left and
// Right move the speed, "+" and "-" transpose, Backspace puts both back; Up and
// Down stay with the file list; Tab moves the focus; Return plays the file selected.

#include "stand_in_device.h"

#include <gtest/gtest.h>

namespace
{

using razuzidtest::runMessagesFor;
using razuzidtest::runMessagesUntil;

class Keys : public ::testing::Test
{
protected:
    Keys()
    {
        // Both files must exist before the first is loaded, since the wait below needs both in the
        // listing; 20 * 44100 samples last 20 s at 44100 Hz.
        razuzidtest::writeTone (first, 20 * 44100);
        razuzidtest::writeTone (second, 20 * 44100);
        // Without this there is no peer, and press() would call through a null pointer; grabbing
        // the focus also needs a component that is showing.
        main.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        main.setVisible (true);
        device.startRendering();
        EXPECT_TRUE (main.loadFile (first));
        // The listing fills while messages run, and the tests select rows 0 and 1, so they need
        // two entries first.
        EXPECT_TRUE (runMessagesUntil ([this] { return main.getBrowser().getModel().getListing().entries.size() >= 2; }));
    }

    // Enters at the peer, as a system key does, so the focused component gets the key before its
    // parents; returns whether anything used it.
    bool press (juce::KeyPress key) { return main.getPeer()->handleKeyPress (key); }
    double factor() { return main.getScalingControls().getFactor(); }
    int cents() { return main.getTransposeControls().getTotalCents(); }

    // Declaration order matters: the files need the home directory, the component needs JUCE
    // running, and the device, which refers to the component, is destroyed before it.
    razuzidtest::TemporaryHome home;
    juce::ScopedJuceInitialiser_GUI gui;
    juce::File first { home.directory().getChildFile ("1-first.wav") };
    juce::File second { home.directory().getChildFile ("2-second.wav") };
    MainContentComponent main;
    razuzidtest::StandInDevice device { main };
};

TEST_F (Keys, SpeedAndTransposeKeysWorkWhereverTheFocusIs)
{
    auto& list = main.getBrowser().getFileList();
    juce::Component* focused[] = { &list, &main.getScalingControls().getSlider(),
                                   &main.getScalingControls().getModeBox(), nullptr };
    const juce::ModifierKeys shift (juce::ModifierKeys::shiftModifier);

    for (auto* control : focused)
    {
        const auto where = ::testing::Message() << (control != nullptr ? control->getName() + " " + typeid (*control).name()
                                                                       : juce::String ("nothing")) << " focused";
        if (control != nullptr)
        {
            control->grabKeyboardFocus();
            // Passing true also accepts focus held by a child of the control.
            ASSERT_TRUE (control->hasKeyboardFocus (true)) << where;
        }
        else
            main.unfocusAllComponents();

        const auto mode = main.getScalingControls().getMode();
        EXPECT_TRUE (press (juce::KeyPress (juce::KeyPress::rightKey)));
        runMessagesFor (50);
        EXPECT_GT (factor(), 1.0) << where;
        EXPECT_EQ (main.getScalingControls().getMode(), mode) << where << ": the mode stays";
        // One step up and two down end one step below the starting factor of 1.0.
        press (juce::KeyPress (juce::KeyPress::leftKey));
        press (juce::KeyPress (juce::KeyPress::leftKey));
        runMessagesFor (50);
        EXPECT_LT (factor(), 1.0) << where;

        press (juce::KeyPress ('+', shift, '+'));
        press (juce::KeyPress ('+', shift, '+'));
        press (juce::KeyPress ('-', {}, '-'));
        // Two up and one down leave one semitone: 100 cents, a ratio of 2^(1/12), about 1.0595.
        EXPECT_EQ (cents(), 100) << where;
        EXPECT_NEAR (main.getChain().getPitch(), std::pow (2.0, 1.0 / 12.0), 1e-9) << where;

        // The reset also gives the next control's round the neutral start its comparisons rely on.
        press (juce::KeyPress (juce::KeyPress::backspaceKey));
        runMessagesFor (50);
        EXPECT_DOUBLE_EQ (factor(), 1.0) << where;
        EXPECT_EQ (cents(), 0) << where;
        EXPECT_DOUBLE_EQ (main.getChain().getSpeed(), 1.0) << where;
    }

    // Up and Down stay with the file list's selection.
    list.grabKeyboardFocus();
    list.selectRow (0);
    press (juce::KeyPress (juce::KeyPress::downKey));
    runMessagesFor (50);
    EXPECT_EQ (list.getSelectedRow(), 1);
    EXPECT_DOUBLE_EQ (factor(), 1.0);
}

TEST_F (Keys, TabMovesTheFocusAndReturnPlaysTheFileSelected)
{
    auto& list = main.getBrowser().getFileList();
    list.grabKeyboardFocus();
    EXPECT_TRUE (press (juce::KeyPress (juce::KeyPress::tabKey)));
    EXPECT_FALSE (list.hasKeyboardFocus (true)) << "Tab moved the focus on";
    press (juce::KeyPress (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier, 0));
    EXPECT_TRUE (list.hasKeyboardFocus (true)) << "Shift+Tab moved it back";

    // Row 1 is not the file the fixture loaded, so seeing it become current shows that Return
    // loaded the selection.
    list.selectRow (1);
    press (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_TRUE (runMessagesUntil ([&] { return main.getChain().getCurrentFile() == second; }));
    EXPECT_TRUE (main.getChain().isPlaying());
}
} // namespace
