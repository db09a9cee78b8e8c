/*
 * Draws the entries of a DirectoryModel as list rows and reports the one opened through onOpen.
 * The box is its own list model: the row callbacks look their entry up in the current listing by
 * way of entryAt, and no copy of the entries is held. A change message from the model renews the
 * rows and then puts the selection back by file, as the same row number may now stand for another
 * file.
 */
#include "FileListBox.h"

#include "FileNames.h"

FileListBox::FileListBox (DirectoryModel& m) : juce::ListBox ("Files", nullptr), model (m)
{
    setModel (this);
    setTitle ("Files");
    model.addChangeListener (this);
}

FileListBox::~FileListBox()
{
    // The ListBox base is destroyed after the ListBoxModel base, so it must let go of its model
    // pointer here. The DirectoryModel is held by reference and must outlive the box.
    model.removeChangeListener (this);
    setModel (nullptr);
}

void FileListBox::setSelectedFile (const juce::File& file)
{
    fileToSelect = file;
    selectWantedRow();
}

void FileListBox::selectWantedRow()
{
    const int row = model.indexOf (fileToSelect);

    if (row >= 0)
        selectRow (row);
    else
        deselectAllRows();

    // Wanted until its directory's listing has come, with or without it.
    if (row >= 0 || model.getListing().directory == fileToSelect.getParentDirectory())
        fileToSelect = juce::File();
}

void FileListBox::selectedRowsChanged (int lastRowSelected)
{
    const auto* entry = entryAt (lastRowSelected);
    selectedFile = entry != nullptr ? entry->file : juce::File();
}

void FileListBox::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // The selection stays on its file when the directory is read again.
    const auto& listing = model.getListing();

    // Taken before updateContent, which drops a selected row past the new end and so may empty
    // selectedFile through selectedRowsChanged. A file already waiting is kept, and a change of
    // directory does not carry the old selection over.
    if (fileToSelect == juce::File() && listing.directory == shownDirectory)
        fileToSelect = selectedFile;

    shownDirectory = listing.directory;
    updateContent();
    selectWantedRow();
    repaint();
}

const DirectoryModel::Entry* FileListBox::entryAt (int row) const
{
    const auto& entries = model.getListing().entries;
    // Points into the model's own vector, so it must not be kept beyond a change of the listing.
    // The toolkit may ask for rows past the end, hence the check.
    return row >= 0 && row < (int) entries.size() ? &entries[(size_t) row] : nullptr;
}

int FileListBox::getNumRows()
{
    return (int) model.getListing().entries.size();
}

juce::String FileListBox::getNameForRow (int row)
{
    const auto* entry = entryAt (row);
    return entry != nullptr ? FileNames::forDisplay (entry->name) : juce::String();
}

void FileListBox::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    const auto* entry = entryAt (row);

    if (entry == nullptr)
        return;

    // As the toolkit's file list draws a row.
    using Colours = juce::DirectoryContentsDisplayComponent::ColourIds;

    if (selected)
        g.fillAll (findColour (Colours::highlightColourId));

    constexpr int x = 32;
    auto& lookAndFeel = getLookAndFeel();

    if (auto* icon = entry->isDirectory ? lookAndFeel.getDefaultFolderImage() : lookAndFeel.getDefaultDocumentFileImage())
        icon->drawWithin (g, juce::Rectangle<float> (2.0f, 2.0f, x - 4.0f, (float) height - 4.0f),
                          juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, 1.0f);

    g.setColour (findColour (selected ? Colours::highlightedTextColourId : Colours::textColourId));
    g.setFont ((float) height * 0.7f);
    const auto name = FileNames::forDisplay (entry->name);

    // At width 500 the size column starts at 350 and the date at 400: the name gets 318 pixels
    // from x = 32, the size 42 and the date 92. A directory's name takes the whole width instead.
    if (width > 450 && ! entry->isDirectory)
    {
        const auto sizeX = juce::roundToInt ((float) width * 0.7f);
        const auto dateX = juce::roundToInt ((float) width * 0.8f);

        g.drawFittedText (name, x, 0, sizeX - x, height, juce::Justification::centredLeft, 1);

        g.setFont ((float) height * 0.5f);
        g.setColour (juce::Colours::darkgrey);
        g.drawFittedText (juce::File::descriptionOfSizeInBytes (entry->size),
                          sizeX, 0, dateX - sizeX - 8, height, juce::Justification::centredRight, 1);
        g.drawFittedText (entry->modified.formatted ("%d %b '%y %H:%M"),
                          dateX, 0, width - 8 - dateX, height, juce::Justification::centredRight, 1);
    }
    else
    {
        g.drawFittedText (name, x, 0, width - x, height, juce::Justification::centredLeft, 1);
    }
}

void FileListBox::paintOverChildren (juce::Graphics& g)
{
    juce::ListBox::paintOverChildren (g);
    const auto& error = model.getListing().error;

    // The error needs no row to carry it, so it also shows over an empty list.
    if (error.isNotEmpty())
    {
        g.setColour (findColour (juce::DirectoryContentsDisplayComponent::textColourId));
        g.setFont (15.0f);
        g.drawFittedText (error, getLocalBounds().reduced (8), juce::Justification::centredTop, 4);
    }
}

void FileListBox::listBoxItemDoubleClicked (int row, const juce::MouseEvent&)
{
    returnKeyPressed (row);
}

void FileListBox::returnKeyPressed (int row)
{
    if (const auto* entry = entryAt (row); entry != nullptr && onOpen)
        onOpen (entry->file);
}
