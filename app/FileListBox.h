#pragma once

#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

#include "DirectoryModel.h"

/** The list of the browsed directory's entries, drawn as the toolkit's file
    list draws its rows (icon, name; size and date when wide), over the
    player's own directory model. A directory that cannot be read shows why.
    A double-click or Return on a row opens it (onOpen). Message thread only. */
class FileListBox : public juce::ListBox,
                    private juce::ListBoxModel,
                    private juce::ChangeListener
{
public:
    explicit FileListBox (DirectoryModel& model);
    ~FileListBox() override;

    /** Called with the entry double-clicked, or chosen with Return. */
    std::function<void (const juce::File&)> onOpen;

    /** Selects the file's row, now or once the listing holds it. */
    void setSelectedFile (const juce::File& file);

    /** The selected row's file; empty when none is selected. */
    juce::File getSelectedFile() const { return selectedFile; }

    void paintOverChildren (juce::Graphics& g) override;

private:
    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected) override;
    void listBoxItemDoubleClicked (int row, const juce::MouseEvent&) override;
    void returnKeyPressed (int row) override;
    juce::String getNameForRow (int row) override;
    void selectedRowsChanged (int lastRowSelected) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    void selectWantedRow();

    const DirectoryModel::Entry* entryAt (int row) const;

    DirectoryModel& model;
    juce::File shownDirectory, fileToSelect, selectedFile;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FileListBox)
};
