#include "MainContentComponent.h"

// The program-wide format manager, filled and emptied by the main component.
juce::AudioFormatManager formatManager;

juce::String MainContentComponent::registerFormats()
{
    formatManager.registerBasicFormats();
    return formatManager.getWildcardForAllFormats();
}

MainContentComponent::MainContentComponent (const PlaybackChain::Taps& taps)
    : chain (true, taps)
{
    chain.addChangeListener (this);

    scalingControls.onChange = [this] (PlaybackMode mode, double factor) { chain.setScaling (mode, factor); };
    addAndMakeVisible (scalingControls);
    addAndMakeVisible (browser);

    playButton.onClick = [this] {
        if (playButton.getToggleState())
            chain.start();
        else
            chain.stop();
    };
    prevButton.onClick = [this] { stepFile (false); };
    nextButton.onClick = [this] { stepFile (true); };
    loadButton.onClick = [this] { chooseFile(); };
    deviceButton.onClick = [this] { openAudioSettings(); };

    for (auto* button : std::initializer_list<juce::Button*> { &playButton, &prevButton, &nextButton,
                                                               &loadButton, &deviceButton })
        addAndMakeVisible (button);

    loadButton.setTooltip ("Load audio file");
    addAndMakeVisible (cpuMeter);

    addKeyListener (this);

    setSize (400, 600);

    // With no usable device the player still runs, silently: the set-up's
    // error text is not examined.
    setAudioChannels (0, 2);

    browser.setDirectory (juce::File ("~"));

    chain.start();
}

MainContentComponent::~MainContentComponent()
{
    // The window may outlive this component; its keys must not reach it then.
    if (keyWindow != nullptr)
        keyWindow->removeKeyListener (this);

    chain.removeChangeListener (this);
    formatManager.clearFormats();
    shutdownAudio();
}

void MainContentComponent::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
}

void MainContentComponent::resized()
{
    // Inside a 10-pixel margin: the scaling controls at the top, with the load
    // button in the free part of their mode row; the browser; the transport row
    // at the bottom, which gives way to the browser's directory row and gap but
    // takes its height from the file list.
    constexpr int margin = 10, transportHeight = 30, transportGap = 10, meterWidth = 100,
                  deviceWidth = 100, stepSize = 20, playSize = 30;

    auto area = getLocalBounds().reduced (margin);

    scalingControls.setBounds (area.removeFromTop (ScalingControls::modeRowHeight + ScalingControls::sliderRowHeight));
    loadButton.setBounds (scalingControls.getFreeArea() + scalingControls.getPosition());

    browser.setBounds (area.removeFromTop (juce::jmax (DirectoryBrowser::headHeight,
                                                       area.getHeight() - transportHeight)));

    auto row = area.withTrimmedTop (transportGap);

    // Prev, play and Next: three 30-pixel cells centred on the whole row,
    // whatever room the meter and the settings button leave them.
    auto cells = row.withSizeKeepingCentre (3 * playSize, playSize);
    prevButton.setBounds (cells.removeFromLeft (playSize).withSizeKeepingCentre (stepSize, stepSize));
    playButton.setBounds (cells.removeFromLeft (playSize));
    nextButton.setBounds (cells.removeFromLeft (playSize).withSizeKeepingCentre (stepSize, stepSize));

    cpuMeter.setBounds (row.removeFromLeft (meterWidth));
    deviceButton.setBounds (row.removeFromRight (deviceWidth));
}

bool MainContentComponent::loadFile (juce::File file)
{
    bool loaded = false;

    if (! file.isDirectory() && file.hasFileExtension (audioExtensions))
    {
        // A file that cannot be decoded is refused by the file source, which
        // then keeps playing what it played; the list's selection follows
        // only files that play.
        loaded = chain.loadFile (file);

        if (loaded)
        {
            browser.showPlaying (file);
            chain.start();
        }
    }

    playButton.setToggleState (loaded, juce::dontSendNotification);
    return loaded;
}

void MainContentComponent::stepFile (bool forward)
{
    browser.step (chain.getCurrentFile(), forward);
}

void MainContentComponent::chooseFile()
{
    juce::FileChooser chooser ("Choose audio file",
                               juce::File::getSpecialLocation (juce::File::userHomeDirectory),
                               "*", false);

    if (chooser.browseForFileToOpen())
        loadFile (chooser.getResult());
}

void MainContentComponent::openAudioSettings()
{
    auto* selector = new juce::AudioDeviceSelectorComponent (deviceManager, 0, 0, 0, 1,
                                                             false, false, true, false);
    selector->setSize (500, 450);

    juce::DialogWindow::LaunchOptions options;
    options.content.setOwned (selector);
    options.dialogTitle = "Audio Settings";
    options.dialogBackgroundColour = juce::Colour::fromRGB (240, 240, 240);
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = true;
    options.resizable = false;
    options.componentToCentreAround = nullptr;
    options.launchAsync();
}

void MainContentComponent::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // Before the first file is loaded the transport has no source to ask.
    if (chain.getCurrentFile() != juce::File() && chain.hasStreamFinished())
        stepFile (true);
}

void MainContentComponent::prepareToPlay (int samplesPerBlockExpected, double sampleRate)
{
    chain.prepareToPlay (samplesPerBlockExpected, sampleRate);
}

void MainContentComponent::releaseResources()
{
    chain.releaseResources();
}

void MainContentComponent::getNextAudioBlock (const juce::AudioSourceChannelInfo& bufferToFill)
{
    chain.getNextAudioBlock (bufferToFill);
    cpuMeter.setLoad (deviceManager.getCpuUsage());
}

bool MainContentComponent::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    // Every key that reaches the main component is reported as used, also the
    // ones ignored here, so that none travels further up.
    const auto modifiers = key.getModifiers();

    if (modifiers.isShiftDown() || modifiers.isCtrlDown() || modifiers.isAltDown())
        return true;

    const int code = key.getKeyCode();

    if (code == juce::KeyPress::upKey || code == juce::KeyPress::rightKey)
        scalingControls.nudge (1);
    else if (code == juce::KeyPress::downKey || code == juce::KeyPress::leftKey)
        scalingControls.nudge (-1);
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
