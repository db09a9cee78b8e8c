#pragma once

#include <functional>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "DirectoryModel.h"
#include "FileListBox.h"

/** The directory browser: the "Directory" field with its recent list and the
    "Up" button above the list of the directory's sub-directories and audio
    files, read off the message thread by the player's own directory model.
    Double-clicking a sub-directory enters it; double-clicking a file hands it
    to the listener to play. A short message can be shown over the foot of
    the list (why a file does not play). */
class DirectoryBrowser : public juce::Component,
                         private juce::FilenameComponentListener,
                         private juce::Timer
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** Plays the file the user chose in the list. */
        virtual void browserChoseFile (const juce::File& file) = 0;
    };

    /** Lists sub-directories and the files with one of the audio extensions
        (";"-separated, each with its leading dot). */
    DirectoryBrowser (const juce::String& audioExtensions, Listener& listener);
    ~DirectoryBrowser() override;

    /** Browses the directory, which joins the field's recent list. */
    void setDirectory (const juce::File& directory);
    juce::File getDirectory() const;

    /** The directory field's recent list, newest first. */
    juce::StringArray getRecentDirectories() const { return directoryField->getRecentlyUsedFilenames(); }
    void setRecentDirectories (const juce::StringArray& paths) { directoryField->setRecentlyUsedFilenames (paths); }

    /** Called on the message thread when the directory browsed changed. */
    std::function<void()> onDirectoryChange;

    /** As a double-click does: enters a directory, or chooses a file. */
    void open (const juce::File& entry);

    /** The files listed after (or before) the playing one, nearest first,
        sub-directories left out: what Next (or Prev) tries in turn. Empty when
        the playing file is not listed in the browsed directory. */
    std::vector<juce::File> filesAfter (const juce::File& playing, bool forward) const;

    /** Selects the playing file in the list, now or once its listing comes. */
    void showPlaying (const juce::File& file);

    /** Shows the message over the foot of the list for a few seconds; an
        empty one hides it. */
    void showMessage (const juce::String& message);
    juce::String getMessage() const { return messageLabel.isVisible() ? messageLabel.getText() : juce::String(); }

    juce::FilenameComponent& getDirectoryField() noexcept { return *directoryField; }
    juce::TextButton& getUpButton() noexcept { return upButton; }
    FileListBox& getFileList() noexcept { return fileList; }
    DirectoryModel& getModel() noexcept { return model; }

    void resized() override;

    /** The directory row and the gap below it, above the list. */
    static constexpr int rowHeight = 20, gap = 10, headHeight = rowHeight + gap;

    /** How long a message stays. */
    static constexpr int messageMs = 8000;

private:
    void filenameComponentChanged (juce::FilenameComponent* field) override;
    void timerCallback() override;

    Listener& listener;
    DirectoryModel model;
    FileListBox fileList { model };
    std::unique_ptr<juce::FilenameComponent> directoryField;
    juce::TextButton upButton { "Up" };
    juce::Label messageLabel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DirectoryBrowser)
};
