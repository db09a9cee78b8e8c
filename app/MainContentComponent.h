#pragma once

#include <atomic>
#include <memory>

#include <juce_audio_utils/juce_audio_utils.h>

#include "ChainResampler.h"
#include "FileAudioSource.h"
#include "ScalingAudioSource.h"
#include "ScalingSlider.h"

/** The whole user interface and the audio callback target of the player.

    It owns the playback chain (file source, pre-resampler, scaling source,
    post-resampler), the controls and the directory browser. Its member
    functions live in three files:
      - MainContentComponent.cpp: construction, layout, loading, the buttons,
        the audio settings dialog, destruction and the audio callbacks;
      - MainContentBrowser.cpp: the directory browser and file stepping
        (fileDoubleClicked, filenameComponentChanged, changeListenerCallback,
        stepFile, goToParentDirectory);
      - MainContentControls.cpp: the scaling controls and the keyboard
        (sliderValueChanged, comboBoxChanged, keyPressed, keyStateChanged,
        parentHierarchyChanged, applyScaling).

    Members are protected so that tests can look at them through a subclass. */
class MainContentComponent : public juce::AudioAppComponent,
                             public juce::Slider::Listener,
                             public juce::Button::Listener,
                             public juce::ComboBox::Listener,
                             public juce::KeyListener,
                             public juce::FileBrowserListener,
                             public juce::FilenameComponentListener,
                             public juce::ChangeListener
{
public:
    MainContentComponent();
    ~MainContentComponent() override;

    // Component
    void paint (juce::Graphics& g) override;
    void resized() override;

    // AudioSource: the device pulls the chain through these.
    void prepareToPlay (int samplesPerBlockExpected, double sampleRate) override;
    void releaseResources() override;
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& bufferToFill) override;

    // Slider::Listener (MainContentControls.cpp)
    void sliderValueChanged (juce::Slider* slider) override;

    // Button::Listener
    void buttonClicked (juce::Button* button) override;

    // ComboBox::Listener (MainContentControls.cpp)
    void comboBoxChanged (juce::ComboBox* comboBox) override;

    // KeyListener (MainContentControls.cpp). The component's own key handlers
    // stay visible beside the listener's.
    using juce::Component::keyPressed;
    using juce::Component::keyStateChanged;
    bool keyPressed (const juce::KeyPress& key, juce::Component* originatingComponent) override;
    bool keyStateChanged (bool isKeyDown, juce::Component* originatingComponent) override;

    // Component (MainContentControls.cpp): keys that stop at the window reach
    // this component's key listener too.
    void parentHierarchyChanged() override;

    // FileBrowserListener: a single click only selects the entry.
    void selectionChanged() override {}
    void fileClicked (const juce::File&, const juce::MouseEvent&) override {}
    void fileDoubleClicked (const juce::File& file) override;           // MainContentBrowser.cpp
    void browserRootChanged (const juce::File&) override {}

    // FilenameComponentListener (MainContentBrowser.cpp)
    void filenameComponentChanged (juce::FilenameComponent* field) override;

    // ChangeListener (MainContentBrowser.cpp): the end of the stream steps to
    // the next file of the directory.
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    /** Loads the file and starts it. False, with the play button off, for a
        directory, a file without a known audio extension, or a file no reader
        can be created for; the file playing before then keeps playing. */
    bool loadFile (juce::File file);

    /** Plays the next (or previous) audio file of the browsed directory after
        the one playing (MainContentBrowser.cpp). */
    void stepFile (bool forward);

protected:
    /** Lists the parent of the browsed directory (MainContentBrowser.cpp). */
    void goToParentDirectory();

    /** Applies the slider's factor under the current playback mode to the two
        resamplers and the scaling source (MainContentControls.cpp). */
    void applyScaling();

    /** Copies the CPU load, written by the audio thread, into the value the
        meter reads, on the message thread. */
    class CpuUsageCopier : private juce::Timer
    {
    public:
        CpuUsageCopier (const std::atomic<double>& source, double& target);
        ~CpuUsageCopier() override;

    private:
        void timerCallback() override;

        const std::atomic<double>& source;
        double& target;
    };

    // The playback chain, from the file outwards to the device; declared
    // before everything else so that it is destroyed last, and in this order
    // so that each stage goes before the one it reads from.
    std::unique_ptr<FileAudioSource> fileSource;
    std::unique_ptr<ChainResampler> preResampler;
    std::unique_ptr<ScalingAudioSource> scalingSource;
    std::unique_ptr<ChainResampler> postResampler;

    ScalingSlider scaleSlider;
    juce::TextButton loadButton { "Load Audio File" };
    juce::TextButton deviceButton { "Open Device Manager" };
    juce::TextButton upButton { "Up" };
    juce::ToggleButton playButton;
    juce::ArrowButton prevButton { "Prev", 0.5f, juce::Colours::white };
    juce::ArrowButton nextButton { "Next", 0.0f, juce::Colours::white };

    /** CPU load of the audio callback, 0..1, written by the audio thread. */
    std::atomic<double> cpuUsage { 0.0 };
    /** The copy of cpuUsage that the meter shows; message thread only. */
    double cpuUsageShown = 0.0;
    juce::ProgressBar cpuMeter { cpuUsageShown };
    CpuUsageCopier cpuUsageCopier { cpuUsage, cpuUsageShown };

    juce::Label modeLabel { "Playback mode:" };
    juce::ComboBox modeBox;

    juce::TimeSliceThread dirMonThread { "dirMonThread" };
    std::unique_ptr<juce::DirectoryContentsList> directoryList;
    std::unique_ptr<juce::FileListComponent> fileList;
    std::unique_ptr<juce::WildcardFileFilter> audioFileFilter;
    std::unique_ptr<juce::FilenameComponent> directoryField;

    /** Selected playback mode: 1 "Time scaling", 2 "Pitch shifting", 3 "Both". */
    int playbackMode = 1;
    /** The known audio extensions, ";"-separated, each with its leading dot. */
    juce::String audioExtensions;

    /** The window whose keys this component listens to besides its own. */
    juce::Component::SafePointer<juce::Component> keyWindow;

    /** Shows the controls' tooltips, such as the load button's full name,
        which its narrow bounds may cut short. */
    juce::TooltipWindow tooltipWindow { this };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainContentComponent)
};
