#include "MainContentComponent.h"

#include "AudioSettingsPanel.h"
#include "FileNames.h"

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
    loader.onResult = [this] (FileLoader::Result result) { finishOpening (std::move (result.opened), result.stepped); };

    scalingControls.onChange = [this] (PlaybackMode, double) { applyScaling(); };
    transposeControls.onChange = [this] { applyScaling(); };
    browser.onDirectoryChange = [this] { settings.setDirectories (browser.getDirectory(), browser.getRecentDirectories()); };
    practicePanel.onLoopChange = [this] { settings.setLoop (chain.getCurrentFile(), chain.getLoop()); };
    addAndMakeVisible (scalingControls);
    addAndMakeVisible (browser);
    addAndMakeVisible (practicePanel);
    addAndMakeVisible (transposeControls);

    playButton.onClick = [this] {
        if (playButton.getToggleState())
            chain.start();
        else
            chain.stop();

        showTransportState();
    };
    prevButton.onClick = [this] { stepFile (false); };
    nextButton.onClick = [this] { stepFile (true); };
    loadButton.onClick = [this] { chooseFile(); };
    deviceButton.onClick = [this] { openAudioSettings(); };
    exportButton.onClick = [this] { chooseExportFile(); };

    for (auto* button : std::initializer_list<juce::Button*> { &playButton, &prevButton, &nextButton,
                                                               &loadButton, &deviceButton, &exportButton })
        addAndMakeVisible (button);

    loadButton.setTooltip ("Load audio file");
    exportButton.setTooltip ("Export the file at the current speed and pitch to a sound file");
    addAndMakeVisible (cpuMeter);

    volumeSlider.setName ("Volume");
    volumeSlider.setRange (0.0, 100.0, 1.0);
    volumeSlider.setValue (100.0, juce::dontSendNotification);
    volumeSlider.setTextValueSuffix ("%");
    volumeSlider.setDoubleClickReturnValue (true, 100.0);
    volumeSlider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 50, 20);
    volumeSlider.setTooltip ("Volume (100% plays the file at its own level)");
    volumeSlider.onValueChange = [this] {
        chain.setVolume ((float) (volumeSlider.getValue() / 100.0));
        settings.setVolume (volumeSlider.getValue());
    };
    addAndMakeVisible (volumeSlider);

    addKeyListener (this);

    // These controls use arrow keys, Backspace or "+" and "-" themselves: this
    // component hears those keys first, and takes the scaling keys.
    for (auto* control : std::initializer_list<juce::Component*> {
             &scalingControls.getModeBox(), &scalingControls.getSlider(), &browser.getFileList(),
             &transposeControls.getSemitoneBox(), &transposeControls.getCentBox() })
        control->addKeyListener (this);

    setSize (400, 720);

    // With no usable device the player still runs, silently: the set-up's
    // error text is not examined.
    setAudioChannels (0, 2);

    restoreSettings();
    chain.start();
}

MainContentComponent::~MainContentComponent()
{
    // The window may outlive this component; its keys must not reach it then.
    if (keyWindow != nullptr)
        keyWindow->removeKeyListener (this);

    for (auto* control : std::initializer_list<juce::Component*> {
             &scalingControls.getModeBox(), &scalingControls.getSlider(), &browser.getFileList(),
             &transposeControls.getSemitoneBox(), &transposeControls.getCentBox() })
        control->removeKeyListener (this);

    chain.removeChangeListener (this);
    rememberPlace();
    exportWindow.reset(); // cancels an export running, leaving no file

    // A dialog launched asynchronously would outlive the device manager its
    // selector reads as it is destroyed.
    for (auto& dialog : settingsDialogs)
        delete dialog.getComponent();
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
                  deviceWidth = 100, stepSize = 20, playSize = 30, sideGap = 5, smallestSide = 40,
                  exportWidth = 30, volumeWidth = 160, smallestVolume = 80;

    auto area = getLocalBounds().reduced (margin);

    scalingControls.setBounds (area.removeFromTop (ScalingControls::modeRowHeight + ScalingControls::sliderRowHeight));
    loadButton.setBounds (scalingControls.getFreeArea() + scalingControls.getPosition());

    // The file list gives way first, then the practice panel, to the transport row.
    browser.setBounds (area.removeFromTop (juce::jmax (DirectoryBrowser::headHeight,
                                                       area.getHeight() - transportHeight
                                                           - PracticePanel::preferredHeight)));
    auto row = area.removeFromBottom (transportHeight).withTrimmedTop (transportGap);
    practicePanel.setBounds (area);
    transposeControls.setBounds (practicePanel.getTopArea() + practicePanel.getPosition());

    // The volume at the right end of the practice panel's control row.
    const auto free = practicePanel.getFreeArea() + practicePanel.getPosition();
    const auto volume = free.withLeft (juce::jmax (free.getX(), free.getRight() - volumeWidth));
    volumeSlider.setBounds (volume.getWidth() >= smallestVolume ? volume : volume.withWidth (0));

    // Prev, play and Next: three 30-pixel cells centred on the whole row. They keep
    // their place at every width; the meter and the export button on the left and
    // the settings button on the right take what room is left beside them, each
    // shrinking and then given none before it would cover them.
    auto cells = row.withSizeKeepingCentre (3 * playSize, playSize);
    prevButton.setBounds (cells.removeFromLeft (playSize).withSizeKeepingCentre (stepSize, stepSize));
    playButton.setBounds (cells.removeFromLeft (playSize));
    nextButton.setBounds (cells.removeFromLeft (playSize).withSizeKeepingCentre (stepSize, stepSize));

    auto left = row.withRight (juce::jmax (row.getX(), prevButton.getX() - sideGap));
    auto right = row.withLeft (juce::jmin (row.getRight(), nextButton.getRight() + sideGap));

    const auto fitting = [] (juce::Rectangle<int> room, int smallest) {
        return room.getWidth() >= smallest ? room : room.withWidth (0);
    };
    const int meterRoom = juce::jlimit (0, meterWidth, left.getWidth() - exportWidth - sideGap);
    cpuMeter.setBounds (fitting (left.removeFromLeft (meterRoom), smallestSide));

    // The export button takes the room between the meter and Prev.
    exportButton.setBounds (fitting (left.withTrimmedLeft (juce::jmin (sideGap, left.getWidth())), exportWidth));
    deviceButton.setBounds (fitting (right.removeFromRight (juce::jmin (deviceWidth, right.getWidth())), smallestSide));
}

void MainContentComponent::restoreSettings()
{
    // The scaling controls quietly, then the transposition, which tells the chain
    // through applyScaling when it changes, then the chain told in any case. What
    // applyScaling stores is then what was read, so restoring writes nothing.
    const auto scaling = settings.getScaling();
    scalingControls.setModeAndFactor (scaling.mode, scaling.factor);
    transposeControls.setTranspose (scaling.semitones, scaling.cents);
    applyScaling();

    volumeSlider.setValue (settings.getVolume(), juce::dontSendNotification);
    chain.setVolume ((float) (volumeSlider.getValue() / 100.0));

    // The recent list first: browsing the directory stores both.
    const auto directory = settings.getDirectory();
    browser.setRecentDirectories (settings.getRecentDirectories());
    browser.setDirectory (directory.isDirectory() ? directory : juce::File ("~"));

    // Opened as a step is, so that a file gone since is passed over silently.
    restoring = settings.getLastPlace();

    if (restoring.file != juce::File())
        loader.loadFirstPlayable ({ restoring.file });
}

void MainContentComponent::rememberPlace()
{
    // Before any file opened, what is stored stays.
    if (const auto file = chain.getCurrentFile(); file != juce::File())
        settings.setLastPlace ({ file, playedSinceOpening ? chain.getHeardPosition() : chain.getPosition() });
}

void MainContentComponent::openFile (const juce::File& file)
{
    restoring = {};
    loader.load (file);
}

bool MainContentComponent::loadFile (juce::File file)
{
    restoring = {};
    return finishOpening (FileAudioSource::open (file, formatManager), false);
}

void MainContentComponent::showTransportState()
{
    playButton.setToggleState (chain.isPlaying(), juce::dontSendNotification);
}

void MainContentComponent::applyScaling()
{
    const auto mode = scalingControls.getMode();
    const double factor = scalingControls.getFactor();
    const int cents = transposeControls.getTotalCents();
    chain.setScaling (mode, factor, cents);
    transposeControls.showWhatPlays (mode, factor);
    settings.setScaling ({ mode, factor, transposeControls.getSemitones(), transposeControls.getCents() });
}

void MainContentComponent::stepFile (bool forward)
{
    auto candidates = browser.filesAfter (chain.getCurrentFile(), forward);

    restoring = {};

    if (! candidates.empty())
        loader.loadFirstPlayable (std::move (candidates));
}

bool MainContentComponent::finishOpening (FileAudioSource::Opened opened, bool stepped)
{
    if (opened.reader == nullptr)
    {
        if (stepped)
            return false;

        // The file playing before plays on (or stays paused); the list's
        // selection follows only files that play.
        browser.showMessage ("Cannot play " + FileNames::forDisplay (opened.file.getFileName()) + ": "
                             + FileAudioSource::describe (opened.refusal));

        if (opened.refusal == FileAudioSource::Refusal::missing)
            browser.getModel().refresh();

        return false;
    }

    const auto file = opened.file;
    const bool restored = restoring.file != juce::File() && file == restoring.file;
    const double position = restored ? restoring.position : 0.0;
    restoring = {};
    chain.loadReader (std::move (opened.reader), file);

    // The file's loop as it was left, if it still lies in the file.
    if (const auto loop = settings.getLoop (file); loop.end > loop.start && loop.end <= chain.getLengthInSeconds())
        chain.setLoop (loop.start, loop.end, loop.on);

    browser.showPlaying (file);
    browser.showMessage ({});
    settings.setLastPlace ({ file, position });

    // The last file of the run before waits, paused where it was, for play.
    playedSinceOpening = ! restored;

    // A file left at its end comes back at its start, where play would take it.
    if (! restored)
        chain.start();
    else if (position < chain.getLengthInSeconds())
        chain.seek (position);

    practicePanel.showFile (file);
    showTransportState();
    return true;
}

void MainContentComponent::chooseFile()
{
    // The toolkit's own dialog, showing the audio files the player opens.
    chooser = std::make_unique<juce::FileChooser> ("Choose audio file", browser.getDirectory(), audioWildcard, false);

    const auto flags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;
    chooser->launchAsync (flags, [this] (const juce::FileChooser& c) {
        const auto file = c.getResult();

        if (file == juce::File())
            return;

        // Browsing the file's directory lets Prev, Next and the advance go on from it.
        if (file.getParentDirectory() != browser.getDirectory())
            browser.setDirectory (file.getParentDirectory());

        openFile (file);
    });
}

bool MainContentComponent::isInterestedInFileDrag (const juce::StringArray& files)
{
    return ! files.isEmpty();
}

void MainContentComponent::filesDropped (const juce::StringArray& files, int, int)
{
    if (files.isEmpty())
        return;

    const juce::File dropped (files[0]);

    if (dropped.isDirectory())
    {
        browser.setDirectory (dropped);
        return;
    }

    // Browsing the file's directory lets Prev, Next and the advance go on from it.
    if (dropped.getParentDirectory() != browser.getDirectory())
        browser.setDirectory (dropped.getParentDirectory());

    openFile (dropped);
}

void MainContentComponent::openAudioSettings()
{
    juce::DialogWindow::LaunchOptions options;
    options.content.setOwned (new AudioSettingsPanel (deviceManager));
    options.dialogTitle = "Audio Settings";
    options.dialogBackgroundColour = AudioSettingsPanel::backgroundColour();
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = true;
    options.resizable = false;
    options.componentToCentreAround = nullptr;
    settingsDialogs.removeIf ([] (const auto& dialog) { return dialog == nullptr; });
    settingsDialogs.add (options.launchAsync());
}

void MainContentComponent::chooseExportFile()
{
    const auto input = chain.getCurrentFile();

    if (input == juce::File() || exportWindow != nullptr)
        return;

    exportChooser = std::make_unique<juce::FileChooser> (
        "Export the sound", input.getSiblingFile (input.getFileNameWithoutExtension() + " (export).wav"),
        "*" + ExportJob::writableExtensions().replace (";", ";*"), false);

    const auto flags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                       | juce::FileBrowserComponent::warnAboutOverwriting;
    exportChooser->launchAsync (flags, [this, input] (const juce::FileChooser& c) {
        auto output = c.getResult();

        if (output == juce::File())
            return;

        // The chooser asked before an existing file is replaced.
        if (! output.hasFileExtension (ExportJob::writableExtensions()))
            output = output.withFileExtension (".wav");

        // With the loop on, its range alone.
        ExportJob::Request request;
        request.input = input;
        if (const auto loop = chain.getLoop(); loop.on)
            request.range = { loop.start, loop.end };
        request.speed = chain.getSpeed();
        request.pitch = chain.getPitch();
        request.output = output;
        request.overwrite = output.existsAsFile();
        startExport (request);
    });
}

void MainContentComponent::startExport (ExportJob::Request request)
{
    const auto name = FileNames::forDisplay (request.output.getFileName());
    exportButton.setEnabled (false);

    exportWindow = std::make_unique<ExportWindow> (
        std::move (request),
        [this, name] (const juce::Result& result, bool cancelled) {
            browser.showMessage (cancelled ? "Export cancelled: nothing written"
                                 : result.wasOk() ? "Exported " + name
                                                  : "Cannot export: " + result.getErrorMessage());
            exportButton.setEnabled (true);

            // Not from inside the window's own callback.
            juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<MainContentComponent> (this)] {
                if (safe != nullptr)
                    safe->exportWindow.reset();
            });
        },
        this);
}

void MainContentComponent::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // The transport started, stopped or reached the end of the file, where the
    // next file of the directory follows if there is one.
    if (chain.hasStreamFinished())
        stepFile (true);

    if (chain.isPlaying())
        playedSinceOpening = true;

    showTransportState();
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

bool MainContentComponent::keyPressed (const juce::KeyPress& key, juce::Component* originatingComponent)
{
    // Tab and Shift+Tab go on up to the window, which moves the focus.
    if (key.isKeyCode (juce::KeyPress::tabKey))
        return false;

    // A control listened to keeps every other key.
    if (originatingComponent != this && originatingComponent != keyWindow.getComponent())
        return scalingKeyPressed (key);

    // Every key that reaches the main component is reported as used, also the
    // ones ignored here, so that none travels further up.
    if (scalingKeyPressed (key))
        return true;

    const auto modifiers = key.getModifiers();

    if (modifiers.isShiftDown() || modifiers.isCtrlDown() || modifiers.isAltDown())
        return true;

    if (practiceKeyPressed (key))
        return true;

    const int code = key.getKeyCode();

    if (code == juce::KeyPress::upKey)
        scalingControls.nudge (1);
    else if (code == juce::KeyPress::downKey)
        scalingControls.nudge (-1);
    else if (code == juce::KeyPress::spaceKey)
        playButton.setToggleState (! playButton.getToggleState(), juce::sendNotification);

    return true;
}

bool MainContentComponent::practiceKeyPressed (const juce::KeyPress& key)
{
    constexpr double seekStep = 5.0;
    // The key codes of these keys are their characters.
    const int code = key.getKeyCode();

    if (code == ',')
        practicePanel.seekBy (-seekStep);
    else if (code == '.')
        practicePanel.seekBy (seekStep);
    else if (code == '[')
        practicePanel.setLoopStartHere();
    else if (code == ']')
        practicePanel.setLoopEndHere();
    else if (code == juce::KeyPress::homeKey)
        practicePanel.seekToStart();
    else if (code == juce::KeyPress::escapeKey)
        practicePanel.clearLoop();
    else
        return false;

    return true;
}

bool MainContentComponent::scalingKeyPressed (const juce::KeyPress& key)
{
    // "+" comes with Shift on many layouts; the number pad's keys count too.
    const auto modifiers = key.getModifiers();
    const int code = key.getKeyCode();

    if (modifiers.isCtrlDown() || modifiers.isAltDown() || modifiers.isCommandDown())
        return false;

    if (code == '+' || code == juce::KeyPress::numberPadAdd)
        transposeControls.transposeBy (1);
    else if (code == '-' || code == juce::KeyPress::numberPadSubtract)
        transposeControls.transposeBy (-1);
    else if (modifiers.isShiftDown())
        return false;
    else if (code == juce::KeyPress::rightKey)
        scalingControls.nudge (1);
    else if (code == juce::KeyPress::leftKey)
        scalingControls.nudge (-1);
    else if (code == juce::KeyPress::backspaceKey)
    {
        scalingControls.resetFactor();
        transposeControls.reset();
    }
    else
        return false;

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
