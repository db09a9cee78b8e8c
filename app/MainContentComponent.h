#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

#include "CpuMeter.h"
#include "DirectoryBrowser.h"
#include "ExportWindow.h"
#include "FileLoader.h"
#include "PlaybackChain.h"
#include "PlayerSettings.h"
#include "PracticePanel.h"
#include "ScalingControls.h"
#include "TransposeControls.h"

/** The player's window content and the audio callback target: the playback
    chain, the scaling controls with the load button beside the mode box, the
    directory browser, the practice panel with the volume at the right of its
    control row, and the transport row (CPU meter, export, Prev, play, Next, the
    audio settings). What the controls are set to, the directory, the window's
    place, the last file and where it was, and each file's loop are remembered
    from one run to the next (PlayerSettings); the last file comes back paused.
    Wherever the keyboard focus is (but in a text being edited), the arrow keys move the slider, space toggles
    playback, "," and "." seek 5 s back and on, Home goes to the loop's start or
    the file's, "[" and "]" set the loop's A and B, and Escape clears the loop. */
class MainContentComponent : public juce::AudioAppComponent,
                             public juce::FileDragAndDropTarget,
                             private juce::KeyListener,
                             private juce::ChangeListener,
                             private DirectoryBrowser::Listener
{
public:
    /** Taps go around the chain's scaling source (see PlaybackChain). */
    explicit MainContentComponent (const PlaybackChain::Taps& taps = {});
    ~MainContentComponent() override;

    // Component
    void paint (juce::Graphics& g) override;
    void resized() override;

    // AudioSource: the device pulls the chain through these.
    void prepareToPlay (int samplesPerBlockExpected, double sampleRate) override;
    void releaseResources() override;
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& bufferToFill) override;

    /** Opens the file on the loader's thread, then plays it from its start; a
        file that cannot be played is refused with a message in the window, and
        the file playing before then plays on, its play button unchanged. A
        newer request supersedes one still opening. */
    void openFile (const juce::File& file);

    /** Opens the file at once, on the message thread, and plays it as
        openFile does; true when it plays. For callers that may wait for the
        disk, such as tests: the window's own paths use openFile. */
    bool loadFile (juce::File file);

    /** True while a file or a step is being opened. */
    bool isOpening() const { return loader.isBusy(); }

    /** Plays the next (or previous) audio file of the browsed directory after
        the one playing that plays, passing over those that do not, on the
        loader's thread. */
    void stepFile (bool forward);

    PlaybackChain& getChain() noexcept { return chain; }
    const PlaybackChain& getChain() const noexcept { return chain; }
    ScalingControls& getScalingControls() noexcept { return scalingControls; }
    DirectoryBrowser& getBrowser() noexcept { return browser; }
    PracticePanel& getPracticePanel() noexcept { return practicePanel; }
    TransposeControls& getTransposeControls() noexcept { return transposeControls; }
    CpuMeter& getCpuMeter() noexcept { return cpuMeter; }
    PlayerSettings& getSettings() noexcept { return settings; }
    juce::ToggleButton& getPlayButton() noexcept { return playButton; }
    juce::ArrowButton& getPrevButton() noexcept { return prevButton; }
    juce::ArrowButton& getNextButton() noexcept { return nextButton; }
    juce::TextButton& getLoadButton() noexcept { return loadButton; }
    juce::TextButton& getDeviceButton() noexcept { return deviceButton; }
    juce::TextButton& getExportButton() noexcept { return exportButton; }
    /** The window of the export running, or null. */
    ExportWindow* getExportWindow() noexcept { return exportWindow.get(); }
    /** The volume, 0 to 100 %, of the chain's output stage. */
    juce::Slider& getVolumeSlider() noexcept { return volumeSlider; }
    /** The known audio extensions, ";"-separated, each with its leading dot. */
    const juce::String& getAudioExtensions() const noexcept { return audioExtensions; }

    // FileDragAndDropTarget: a file dropped plays, from its directory, which the
    // browser moves to; a directory dropped is browsed; of several, the first
    // counts. A file that cannot be played is refused as openFile does.
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    // The component's own key handlers stay visible beside the listener's.
    using juce::Component::keyPressed;
    using juce::Component::keyStateChanged;

private:
    // KeyListener
    bool keyPressed (const juce::KeyPress& key, juce::Component* originatingComponent) override;
    bool keyStateChanged (bool isKeyDown, juce::Component* originatingComponent) override;
    /** The practice panel's keys; false for any other. */
    bool practiceKeyPressed (const juce::KeyPress& key);
    /** Left, Right, "+", "-" and Backspace, which controls that take keys of their
        own leave to this component; false for any other. */
    bool scalingKeyPressed (const juce::KeyPress& key);

    // Component: keys that stop at the window reach this component's key
    // listener too.
    void parentHierarchyChanged() override;

    // ChangeListener: the end of the file steps to the next one of the directory.
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    // DirectoryBrowser::Listener
    void browserChoseFile (const juce::File& file) override { openFile (file); }

    /** Plays what a request opened, or says why it is refused (a step that
        found nothing to play changes nothing); true when it plays. */
    bool finishOpening (FileAudioSource::Opened opened, bool stepped);

    /** Fills the program-wide format manager; the wildcard of its formats. */
    static juce::String registerFormats();

    /** The play button shows whether the chain plays: on while a file plays, off
        when paused or at the end of the last file. */
    void showTransportState();

    /** Gives the chain the mode, the slider's factor and the transposition, and
        shows what plays. */
    void applyScaling();

    /** Sets the controls, the directory and the volume as the run before left
        them, and opens its last file, to be shown paused where it was. */
    void restoreSettings();
    /** Stores the file open and where in it the sound is heard. */
    void rememberPlace();

    void chooseFile();
    void openAudioSettings();

    /** Asks for the file to export the current file to, at the current settings,
        and starts the export in a window of its own. */
    void chooseExportFile();
    void startExport (ExportJob::Request request);

    // Declared before everything else so that it is destroyed last.
    PlaybackChain chain;
    PlayerSettings settings;

    const juce::String audioWildcard { registerFormats() };
    const juce::String audioExtensions { audioWildcard.removeCharacters ("*") };

    ScalingControls scalingControls;
    DirectoryBrowser browser { audioExtensions, *this };
    PracticePanel practicePanel { chain };
    TransposeControls transposeControls;
    FileLoader loader;
    /** The last file of the run before while it opens, with its position; empty
        once it opened or another request superseded it. */
    PlayerSettings::Place restoring;
    /** False while a file that came back paused has not played yet: its read
        position is then the place to remember, none of it being heard. */
    bool playedSinceOpening = true;
    std::unique_ptr<juce::FileChooser> chooser;
    std::unique_ptr<juce::FileChooser> exportChooser;
    std::unique_ptr<ExportWindow> exportWindow;
    juce::TextButton loadButton { "Load Audio File" };
    juce::TextButton deviceButton { "Open Device Manager" };
    juce::TextButton exportButton { juce::CharPointer_UTF8 ("Export\xe2\x80\xa6") };
    juce::ToggleButton playButton;
    juce::ArrowButton prevButton { "Prev", 0.5f, juce::Colours::white };
    juce::ArrowButton nextButton { "Next", 0.0f, juce::Colours::white };
    CpuMeter cpuMeter;
    juce::Slider volumeSlider { juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight };

    /** The window whose keys this component listens to besides its own. */
    juce::Component::SafePointer<juce::Component> keyWindow;

    /** The Audio Settings dialogs open: they hold the device manager, so they
        are closed before the audio is shut down. */
    juce::Array<juce::Component::SafePointer<juce::DialogWindow>> settingsDialogs;

    /** Shows the controls' tooltips, such as the load button's full name,
        which its narrow bounds may cut short. */
    juce::TooltipWindow tooltipWindow { this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainContentComponent)
};
