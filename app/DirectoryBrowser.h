#pragma once

#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

/** The directory browser: the "Directory" field with its recent list and the
    "Up" button above the list of the directory's sub-directories and audio
    files, rescanned on a thread of its own. Double-clicking a sub-directory
    enters it; double-clicking a file, and stepping, hand a file to the
    listener to play. */
class DirectoryBrowser : public juce::Component,
                         private juce::FileBrowserListener,
                         private juce::FilenameComponentListener
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** Plays the file the browser chose; true when it plays. */
        virtual bool browserChoseFile (const juce::File& file) = 0;
    };

    /** Lists sub-directories and the files that match the wildcard. */
    DirectoryBrowser (const juce::String& audioWildcard, Listener& listener);
    ~DirectoryBrowser() override;

    /** Browses the directory, which joins the field's recent list. */
    void setDirectory (const juce::File& directory);
    juce::File getDirectory() const;

    /** As a double-click does: enters a directory, or chooses a file. */
    void open (const juce::File& entry);

    /** Chooses the next (or previous) entry after the playing file that plays,
        passing over directories and files that do not; nothing when the file
        is not listed in the browsed directory, and no wrap-around at the ends. */
    void step (const juce::File& playing, bool forward);

    /** Selects the playing file in the list. */
    void showPlaying (const juce::File& file);

    juce::FilenameComponent& getDirectoryField() noexcept { return *directoryField; }
    juce::TextButton& getUpButton() noexcept { return upButton; }
    juce::FileListComponent& getFileList() noexcept { return *fileList; }
    juce::DirectoryContentsList& getContentsList() noexcept { return *directoryList; }
    const juce::WildcardFileFilter& getFileFilter() const noexcept { return audioFileFilter; }

    void resized() override;

    /** The directory row and the gap below it, above the list. */
    static constexpr int rowHeight = 20, gap = 10, headHeight = rowHeight + gap;

private:
    // FileBrowserListener: a single click only selects the entry.
    void selectionChanged() override {}
    void fileClicked (const juce::File&, const juce::MouseEvent&) override {}
    void fileDoubleClicked (const juce::File& file) override { open (file); }
    void browserRootChanged (const juce::File&) override {}

    void filenameComponentChanged (juce::FilenameComponent* field) override;

    Listener& listener;
    juce::WildcardFileFilter audioFileFilter;
    juce::TimeSliceThread dirMonThread { "dirMonThread" };
    std::unique_ptr<juce::DirectoryContentsList> directoryList;
    std::unique_ptr<juce::FileListComponent> fileList;
    std::unique_ptr<juce::FilenameComponent> directoryField;
    juce::TextButton upButton { "Up" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DirectoryBrowser)
};
