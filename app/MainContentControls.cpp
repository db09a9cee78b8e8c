// The scaling controls of the main component: the slider and the playback mode
// decide the two resampling ratios and the scaling source's speed; the arrow
// keys move the slider and space toggles playback.

#include "MainContentComponent.h"

#include <algorithm>

namespace
{
enum PlaybackMode
{
    timeScaling   = 1,
    pitchShifting = 2,
    both          = 3
};
}

void MainContentComponent::sliderValueChanged (juce::Slider* slider)
{
    if (slider == &scaleSlider)
        applyScaling();
}

void MainContentComponent::comboBoxChanged (juce::ComboBox* comboBox)
{
    playbackMode = comboBox->getSelectedId();
    applyScaling();
}

void MainContentComponent::applyScaling()
{
    const double r = ScalingSlider::factorFromValue (scaleSlider.getValue());

    // Raising the pitch resamples before the scaling source, lowering it
    // resamples after: the post-resampler's ratio stays at or below 1, so the
    // scaling source is asked for about one device block at most, which is
    // what its buffers are sized for.
    double preRatio, postRatio, speed;

    switch (playbackMode)
    {
        case timeScaling:   preRatio = 1.0;                postRatio = 1.0;                speed = r;         break;
        case pitchShifting: preRatio = std::max (r, 1.0);  postRatio = std::min (r, 1.0);  speed = 1.0 / r;   break;
        case both:          preRatio = std::max (r, 1.0);  postRatio = std::min (r, 1.0);  speed = 1.0;       break;
        default:            return;
    }

    preResampler->setResamplingRatio (preRatio);
    postResampler->setResamplingRatio (postRatio);
    scalingSource->setSpeed (speed);
}

bool MainContentComponent::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    // Every key that reaches the main component is reported as used, also the
    // ones ignored here, so that none travels further up.
    const auto modifiers = key.getModifiers();

    if (modifiers.isShiftDown() || modifiers.isCtrlDown() || modifiers.isAltDown())
        return true;

    const double step = 10.0 * scaleSlider.getInterval();
    const int code = key.getKeyCode();

    if (code == juce::KeyPress::upKey || code == juce::KeyPress::rightKey)
        scaleSlider.setValue (scaleSlider.getValue() + step, juce::sendNotificationAsync);
    else if (code == juce::KeyPress::downKey || code == juce::KeyPress::leftKey)
        scaleSlider.setValue (scaleSlider.getValue() - step, juce::sendNotificationAsync);
    else if (code == juce::KeyPress::spaceKey)
        playButton.setToggleState (! playButton.getToggleState(), juce::sendNotification);

    return true;
}

bool MainContentComponent::keyStateChanged (bool, juce::Component*)
{
    return true;
}

void MainContentComponent::parentHierarchyChanged()
{
    // An activated window takes the keyboard focus itself, so keys typed
    // before any control has been clicked stop at the window and would never
    // come here. Listening to the window as well lets the arrows and space
    // work from the start; keys from a focused control still pass through
    // this component on their way up and end here.
    auto* window = getTopLevelComponent();

    if (window == this)
        window = nullptr;

    if (window == keyWindow.getComponent())
        return;

    if (keyWindow != nullptr)
        keyWindow->removeKeyListener (this);

    keyWindow = window;

    if (keyWindow != nullptr)
        keyWindow->addKeyListener (this);
}
