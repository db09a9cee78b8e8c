#include "MainContentComponent.h"

// The program-wide format manager, filled and emptied by the main component.
juce::AudioFormatManager formatManager;

MainContentComponent::CpuUsageCopier::CpuUsageCopier (const std::atomic<double>& sourceToRead,
                                                      double& targetToWrite)
    : source (sourceToRead), target (targetToWrite)
{
    startTimerHz (20);
}

MainContentComponent::CpuUsageCopier::~CpuUsageCopier()
{
    stopTimer();
}

void MainContentComponent::CpuUsageCopier::timerCallback()
{
    target = source.load();
}

MainContentComponent::MainContentComponent()
{
    formatManager.registerBasicFormats();

    const auto wildcard = formatManager.getWildcardForAllFormats();
    audioFileFilter = std::make_unique<juce::WildcardFileFilter> (wildcard, "*", "Audio Files");
    audioExtensions = wildcard.removeCharacters ("*");

    fileSource = std::make_unique<FileAudioSource>();
    fileSource->addChangeListener (this);

    // The controls raise the pre-resampler's ratio up to 10 and keep the post-resampler's
    // at or below 1.
    preResampler = std::make_unique<ChainResampler> (fileSource.get(), 10.0);
    scalingSource = std::make_unique<ScalingAudioSource> (preResampler.get(), false, 2, 10.0);
    postResampler = std::make_unique<ChainResampler> (scalingSource.get(), 1.0);

    directoryList = std::make_unique<juce::DirectoryContentsList> (audioFileFilter.get(), dirMonThread);

    fileList = std::make_unique<juce::FileListComponent> (*directoryList);
    fileList->addListener (this);

    directoryField = std::make_unique<juce::FilenameComponent> ("Directory", juce::File(),
                                                                false, true, false,
                                                                juce::String(), juce::String(),
                                                                juce::String());
    addAndMakeVisible (directoryField.get());
    directoryField->addListener (this);

    addAndMakeVisible (modeLabel);

    modeBox.addItem ("Time scaling", 1);
    modeBox.addItem ("Pitch shifting", 2);
    modeBox.addItem ("Both", 3);
    modeBox.setSelectedId (1, juce::sendNotificationAsync);
    modeBox.addListener (this);
    addAndMakeVisible (modeBox);

    for (auto* button : { static_cast<juce::Button*> (&playButton), static_cast<juce::Button*> (&prevButton),
                          static_cast<juce::Button*> (&nextButton) })
    {
        addAndMakeVisible (button);
        button->addListener (this);
    }

    addAndMakeVisible (fileList.get());

    addAndMakeVisible (scaleSlider);
    scaleSlider.setRange (-1.0, 1.0, 0.0005);
    scaleSlider.addListener (this);

    for (auto* button : { &loadButton, &upButton, &deviceButton })
    {
        addAndMakeVisible (button);
        button->addListener (this);
    }

    cpuMeter.setPercentageDisplay (true);
    addAndMakeVisible (cpuMeter);

    addKeyListener (this);

    setSize (400, 600);

    loadButton.setTooltip ("Load audio file");

    // With no usable device the player still runs, silently: the set-up's
    // error text is not examined.
    setAudioChannels (0, 2);

    directoryField->setCurrentFile (juce::File ("~"), true, juce::sendNotification);

    fileSource->start();
    dirMonThread.startThread();
}

MainContentComponent::~MainContentComponent()
{
    // The window may outlive this component; its keys must not reach it then.
    if (keyWindow != nullptr)
        keyWindow->removeKeyListener (this);

    formatManager.clearFormats();
    shutdownAudio();
    dirMonThread.stopThread (1000);
}

void MainContentComponent::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
}

void MainContentComponent::resized()
{
    // The layout in explicit arithmetic: a 10-pixel margin, then from the top
    // the mode strip, the slider, the directory row and a gap; the transport
    // row at the bottom; the file list in between. Every size clamps at 0.
    using juce::jmax;
    using juce::jmin;

    const int w0 = jmax (0, getWidth() - 20);
    const int h0 = jmax (0, getHeight() - 20);

    const int t1 = jmin (40, h0);
    modeBox.setBounds (70, 14, jmax (0, w0 - 120), jmax (0, t1 - 8));

    // The load button takes the free part of the mode strip right of the box,
    // inset like the box, so that no control of the layout moves.
    const int freeLeft = 70 + jmax (0, w0 - 120);
    loadButton.setBounds (freeLeft + 4, 14, jmax (0, 10 + w0 - freeLeft - 8), jmax (0, t1 - 8));

    const int t2 = jmin (40, h0 - t1);
    scaleSlider.setBounds (10, t1 + 20, w0, jmax (0, t2 - 20));

    const int y3 = 10 + t1 + t2;
    const int t3 = jmin (20, h0 - t1 - t2);
    const int b = jmin (50, w0);
    upButton.setBounds (10 + w0 - b, y3, b, t3);
    directoryField->setBounds (10, y3, w0 - b, t3);

    const int g = jmin (10, h0 - t1 - t2 - t3);
    const int y4 = y3 + t3 + g;
    const int h4 = h0 - t1 - t2 - t3 - g;
    const int t5 = jmin (30, h4);
    const int h5 = h4 - t5;
    fileList->setBounds (10, y4, w0, h5);

    const int rowY = y4 + h5 + 10;
    const int rowH = jmax (0, t5 - 10);
    const int c = (w0 - 90) / 2;
    const int yc = rowY + (rowH - 30) / 2;
    prevButton.setBounds (c + 15, yc + 5, 20, 20);
    playButton.setBounds (c + 40, yc, 30, 30);
    nextButton.setBounds (c + 75, yc + 5, 20, 20);

    const int m = jmin (100, w0);
    cpuMeter.setBounds (10, rowY, m, rowH);
    const int d = jmin (100, w0 - m);
    deviceButton.setBounds (10 + w0 - d, rowY, d, rowH);
}

bool MainContentComponent::loadFile (juce::File file)
{
    bool loaded = false;

    if (! file.isDirectory() && file.hasFileExtension (audioExtensions))
    {
        // A file that cannot be decoded is refused by the file source, which
        // then keeps playing what it played; the list's selection follows
        // only files that play.
        loaded = fileSource->loadFile (file);

        if (loaded)
        {
            fileList->setSelectedFile (file);
            fileSource->start();
        }
    }

    playButton.setToggleState (loaded, juce::dontSendNotification);
    return loaded;
}

void MainContentComponent::buttonClicked (juce::Button* button)
{
    if (button == &loadButton)
    {
        juce::FileChooser chooser ("Choose audio file",
                                   juce::File::getSpecialLocation (juce::File::userHomeDirectory),
                                   "*", false);

        if (chooser.browseForFileToOpen())
            loadFile (chooser.getResult());
    }
    else if (button == &deviceButton)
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
    else if (button == &upButton)
    {
        goToParentDirectory();
    }
    else if (button == &prevButton)
    {
        stepFile (false);
    }
    else if (button == &nextButton)
    {
        stepFile (true);
    }
    else if (button == &playButton)
    {
        if (playButton.getToggleState())
            fileSource->start();
        else
            fileSource->stop();
    }
}

void MainContentComponent::prepareToPlay (int samplesPerBlockExpected, double sampleRate)
{
    postResampler->prepareToPlay (samplesPerBlockExpected, sampleRate);
}

void MainContentComponent::releaseResources()
{
    postResampler->releaseResources();
}

void MainContentComponent::getNextAudioBlock (const juce::AudioSourceChannelInfo& bufferToFill)
{
    postResampler->getNextAudioBlock (bufferToFill);

    cpuUsage.store (juce::jlimit (0.0, 1.0, deviceManager.getCpuUsage()));
}
