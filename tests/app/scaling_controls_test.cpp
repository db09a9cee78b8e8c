// The scaling controls of a real main component: the slider and the playback
// mode set the two resampling ratios and the scaling source's speed of the
// real chain, and the keyboard reaches them through the window's own key
// dispatch.

#include "stand_in_device.h"

#include <gtest/gtest.h>

namespace
{

using razuzidtest::StandInDevice;
using razuzidtest::runMessagesFor;
using razuzidtest::runMessagesUntil;

// One reading of the three values the scaling controls govern: the ratios of the two resamplers
// and the speed of the scaling source. 1.0 in all three means unchanged sound.
struct ChainSettings
{
    double pre, post, speed;
};

class ScalingControlsTest : public ::testing::Test
{
protected:
    // Runs once all members are built, so the message loop is turned with the component and its
    // device in place. A mode selection delivered later could change the chain in the middle of a
    // test.
    ScalingControlsTest()
    {
        // The initial mode selection arrives asynchronously.
        runMessagesFor (50);
    }

    // The chain reports a stretch, which is the inverse of the speed the tests are written in: a
    // stretch of 0.1 reads as speed 10.
    ChainSettings chain() const
    {
        return { main.getChain().getPreResamplingRatio(),
                 main.getChain().getPostResamplingRatio(),
                 1.0 / main.getChain().getStretch() };
    }

    // The tolerance is relative, so 10.0 may be off by 1e-8 and 0.1 by 1e-10. Expected values must
    // therefore be positive.
    void expectChain (ChainSettings expected, const std::string& where) const
    {
        const auto actual = chain();
        EXPECT_NEAR (actual.pre,   expected.pre,   1e-9 * expected.pre)   << where << ": pre-resampler ratio";
        EXPECT_NEAR (actual.post,  expected.post,  1e-9 * expected.post)  << where << ": post-resampler ratio";
        EXPECT_NEAR (actual.speed, expected.speed, 1e-9 * expected.speed) << where << ": scaling source speed";
    }

    // Sent synchronously, here and in slide(), so the listeners have run by the time the call
    // returns and the chain can be checked without turning the message loop.
    void select (int mode) { modeBox.setSelectedId (mode, juce::sendNotificationSync); }
    void slide (double value) { slider.setValue (value, juce::sendNotificationSync); }
    int playbackMode() const { return (int) controls.getMode(); }

    // The order matters: members are built from top to bottom and destroyed in reverse. The
    // references at the end need a finished component, and the device, which is attached to the
    // component, goes before it.
    razuzidtest::TemporaryHome home;
    juce::ScopedJuceInitialiser_GUI gui;
    MainContentComponent main;
    StandInDevice device { main };
    ScalingControls& controls { main.getScalingControls() };
    juce::ComboBox& modeBox { controls.getModeBox() };
    ScalingSlider& slider { controls.getSlider() };
};

TEST_F (ScalingControlsTest, StartsAtNormalSpeedAndPitch)
{
    EXPECT_EQ (modeBox.getText(), "Time scaling");
    EXPECT_EQ (playbackMode(), 1);
    EXPECT_EQ (slider.getValue(), 0.0);
    EXPECT_EQ (slider.getTextFromValue (slider.getValue()), "100.00%");
    expectChain ({ 1.0, 1.0, 1.0 }, "at start");
}

// Mode 1 puts the factor into the speed alone. Mode 2 resamples by the factor and gives the
// scaling source its inverse; mode 3 only resamples. A factor above 1 goes to the pre-resampler,
// one below 1 to the post-resampler, and the other ratio stays at 1.
TEST_F (ScalingControlsTest, SliderValueAndModeSetRatiosAndSpeed)
{
    const double up = 1.0 / 0.55; // factor at slider value 0.5
    const double down = 0.55;     // factor at slider value -0.5

    struct Case { double value; int mode; ChainSettings expected; };
    // The factors fit 1 / (1 - 0.9 v) for positive v and 1 + 0.9 v for negative v: 0.5 gives 1 /
    // 0.55, -0.5 gives 0.55, and the ends give 10 and 0.1.
    const Case cases[] = {
        {  0.0, 1, { 1.0,  1.0,  1.0 } },
        {  0.0, 2, { 1.0,  1.0,  1.0 } },
        {  0.0, 3, { 1.0,  1.0,  1.0 } },
        {  1.0, 1, { 1.0,  1.0,  10.0 } },
        {  1.0, 2, { 10.0, 1.0,  0.1 } },
        {  1.0, 3, { 10.0, 1.0,  1.0 } },
        { -1.0, 1, { 1.0,  1.0,  0.1 } },
        { -1.0, 2, { 1.0,  0.1,  10.0 } },
        { -1.0, 3, { 1.0,  0.1,  1.0 } },
        {  0.5, 1, { 1.0,  1.0,  up } },
        {  0.5, 2, { up,   1.0,  down } },
        { -0.5, 2, { 1.0,  down, up } },
        { -0.5, 3, { 1.0,  down, 1.0 } },
    };

    for (const auto& c : cases)
    {
        // The mode is set first, while the slider still holds the previous row's value; the chain
        // is compared only after both are in place.
        select (c.mode);
        slide (c.value);
        expectChain (c.expected, "value " + std::to_string (c.value) + ", mode " + std::to_string (c.mode));
    }
}

TEST_F (ScalingControlsTest, ChangingTheModeAwayFromTheCentreReappliesTheFactor)
{
    const double r = 1.0 / 0.55;
    slide (0.5);
    expectChain ({ 1.0, 1.0, r }, "time scaling");

    // Only the mode changes from here on; the slider stays at 0.5.
    const std::pair<int, ChainSettings> steps[] = {
        { 2, { r,   1.0, 1.0 / r } },
        { 3, { r,   1.0, 1.0 } },
        { 1, { 1.0, 1.0, r } },
    };

    for (const auto& [mode, expected] : steps)
    {
        select (mode);
        EXPECT_EQ (playbackMode(), mode);
        expectChain (expected, "after switching to mode " + std::to_string (mode));
    }
}

class ScalingKeysTest : public ScalingControlsTest
{
protected:
    // The component needs a peer of its own here, because press() sends its keys through
    // getPeer().
    ScalingKeysTest()
    {
        // A window of its own, not shown, so that no child takes the focus
        // and every key goes through the dispatch straight to the component.
        main.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    }

    // Returns whether the key was reported as used, which is separate from whether it moved
    // anything.
    bool press (const juce::KeyPress& key)
    {
        return main.getPeer()->handleKeyPress (key);
    }
};

// Keys that change nothing, such as "a" or shift with an arrow, must still be reported as used.
TEST_F (ScalingKeysTest, ArrowsMoveTheSliderByAStepAndModifiersStopThem)
{
    using juce::KeyPress;
    using juce::ModifierKeys;

    struct Case { KeyPress key; double change; const char* what; };
    const Case cases[] = {
        { KeyPress (KeyPress::rightKey),                             +0.005, "right" },
        { KeyPress (KeyPress::upKey),                                +0.005, "up" },
        { KeyPress (KeyPress::leftKey),                              -0.005, "left" },
        { KeyPress (KeyPress::downKey),                              -0.005, "down" },
        { KeyPress (KeyPress::rightKey, ModifierKeys::shiftModifier, 0), 0.0, "shift right" },
        { KeyPress (KeyPress::upKey,    ModifierKeys::ctrlModifier, 0),  0.0, "ctrl up" },
        { KeyPress (KeyPress::leftKey,  ModifierKeys::altModifier, 0),   0.0, "alt left" },
        { KeyPress ('a'),                                                0.0, "a" },
        { KeyPress (KeyPress::returnKey),                                0.0, "return" },
    };

    for (const auto& c : cases)
    {
        // Starting each case at 0.25 keeps the changes from adding up and leaves room for a step
        // in either direction.
        slider.setValue (0.25, juce::dontSendNotification);
        EXPECT_TRUE (press (c.key)) << c.what << " is reported as used";
        EXPECT_NEAR (slider.getValue(), 0.25 + c.change, 1e-12) << c.what;
    }

    EXPECT_TRUE (main.getPeer()->handleKeyUpOrDown (true));
}

TEST_F (ScalingKeysTest, HeldArrowClimbsInStepsAndReachesTheChain)
{
    for (int i = 0; i < 20; ++i)
        press (juce::KeyPress (juce::KeyPress::rightKey));

    // Twenty presses of 0.005 each, read before any message has run: the value itself moves at
    // once.
    EXPECT_NEAR (slider.getValue(), 0.1, 1e-12);

    // The slider tells its listener asynchronously.
    const double r = ScalingSlider::factorFromValue (0.1);
    // The mode is still time scaling, so the speed should become the whole factor, about 1.0989 at
    // slider value 0.1.
    EXPECT_TRUE (runMessagesUntil ([&] { return std::abs (chain().speed - r) < 1e-9; }));

    // At the end of the range the key keeps being used and the value stays.
    slider.setValue (1.0, juce::dontSendNotification);
    EXPECT_TRUE (press (juce::KeyPress (juce::KeyPress::upKey)));
    EXPECT_EQ (slider.getValue(), 1.0);
}

TEST_F (ScalingKeysTest, SpaceTogglesThePlayButtonAndTheTransport)
{
    device.startRendering();
    const auto tone = home.directory().getChildFile ("tone.wav");
    razuzidtest::writeTone (tone, 10 * 44100);
    ASSERT_TRUE (main.loadFile (tone));
    // Loading a file already starts playback, which is why the first space below is expected to
    // stop it.
    ASSERT_TRUE (main.getPlayButton().getToggleState());
    ASSERT_TRUE (main.getChain().isPlaying());

    const juce::KeyPress space (juce::KeyPress::spaceKey);
    const juce::KeyPress ctrlSpace (juce::KeyPress::spaceKey, juce::ModifierKeys::ctrlModifier, 0);

    // The key is held by reference, so it must be a named object that outlives the table. The
    // playing flag is the state after the press, and each step starts from the state the previous
    // one left.
    struct Step { const juce::KeyPress& key; bool playing; const char* what; };
    const Step steps[] = {
        { space,     false, "space stops" },
        { ctrlSpace, false, "ctrl space does nothing while stopped" },
        { space,     true,  "space starts again" },
        { ctrlSpace, true,  "ctrl space does nothing while playing" },
    };

    for (const auto& s : steps)
    {
        EXPECT_TRUE (press (s.key)) << s.what;
        EXPECT_EQ (main.getPlayButton().getToggleState(), s.playing) << s.what;
        EXPECT_EQ (main.getChain().isPlaying(), s.playing) << s.what;
    }
}

TEST_F (ScalingControlsTest, KeysStoppingAtTheWindowReachTheComponent)
{
    // An activated window holds the keyboard focus itself until a control is
    // clicked; its keys must still move the slider.
    juce::DocumentWindow window ("razuzid", juce::Colours::black, juce::DocumentWindow::allButtons);
    window.setUsingNativeTitleBar (true);
    // The component belongs to the fixture, so the window must not take ownership and delete it.
    window.setContentNonOwned (&main, true);

    const juce::KeyPress right (juce::KeyPress::rightKey);
    EXPECT_TRUE (window.getPeer()->handleKeyPress (right));
    // Exactly one step from 0: a key handled twice on its way would give 0.01.
    EXPECT_NEAR (slider.getValue(), 0.005, 1e-12);

    // Taken out of the window, the component no longer hears its keys.
    window.clearContentComponent();
    EXPECT_FALSE (window.getPeer()->handleKeyPress (right));
    EXPECT_NEAR (slider.getValue(), 0.005, 1e-12);
}

// Built without the fixture, whose component lives until the test ends; here it has to be deleted
// while the window still exists.
TEST (MainComponentInAWindow, AComponentDeletedBeforeItsWindowIsNoLongerCalledForItsKeys)
{
    razuzidtest::TemporaryHome home;
    juce::ScopedJuceInitialiser_GUI gui;
    juce::DocumentWindow window ("razuzid", juce::Colours::black, juce::DocumentWindow::allButtons);
    window.setUsingNativeTitleBar (true);

    auto main = std::make_unique<MainContentComponent>();
    auto device = std::make_unique<StandInDevice> (*main);
    window.setContentNonOwned (main.get(), true);

    const juce::KeyPress right (juce::KeyPress::rightKey);
    // Shows that the key does reach the component first; otherwise the false result after the
    // deletion would prove nothing.
    EXPECT_TRUE (window.getPeer()->handleKeyPress (right));

    // Deleted while the window goes on: the window's keys find no listener.
    device.reset();
    // The device was built on the component, so it is gone before this line deletes what it refers
    // to.
    main.reset();
    EXPECT_FALSE (window.getPeer()->handleKeyPress (right));
}

} // namespace
