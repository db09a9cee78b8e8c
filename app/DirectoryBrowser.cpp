#include "DirectoryBrowser.h"

DirectoryBrowser::DirectoryBrowser (const juce::String& audioWildcard, Listener& l)
    : listener (l), audioFileFilter (audioWildcard, "*", "Audio Files")
{
    directoryList = std::make_unique<juce::DirectoryContentsList> (&audioFileFilter, dirMonThread);

    fileList = std::make_unique<juce::FileListComponent> (*directoryList);
    fileList->addListener (this);

    directoryField = std::make_unique<juce::FilenameComponent> ("Directory", juce::File(),
                                                                false, true, false,
                                                                juce::String(), juce::String(),
                                                                juce::String());
    directoryField->addListener (this);
    addAndMakeVisible (directoryField.get());

    upButton.onClick = [this] { setDirectory (getDirectory().getParentDirectory()); };
    addAndMakeVisible (upButton);

    addAndMakeVisible (fileList.get());

    dirMonThread.startThread();
}

DirectoryBrowser::~DirectoryBrowser()
{
    dirMonThread.stopThread (1000);
}

void DirectoryBrowser::setDirectory (const juce::File& directory)
{
    directoryField->setCurrentFile (directory, true, juce::sendNotification);
}

juce::File DirectoryBrowser::getDirectory() const
{
    return directoryField->getCurrentFile();
}

void DirectoryBrowser::open (const juce::File& entry)
{
    if (entry.isDirectory())
        setDirectory (entry);
    else
        listener.browserChoseFile (entry);
}

void DirectoryBrowser::filenameComponentChanged (juce::FilenameComponent* field)
{
    // The list rescans on dirMonThread and the file list follows it.
    directoryList->setDirectory (field->getCurrentFile(), true, true);
}

void DirectoryBrowser::step (const juce::File& playing, bool forward)
{
    if (playing == juce::File() || playing.getParentDirectory() != getDirectory())
        return;

    // The list may grow while dirMonThread scans, so its size is read afresh
    // for every entry, and its lock is never held across a load.
    int index = -1;

    for (int i = 0; i < directoryList->getNumFiles(); ++i)
    {
        if (directoryList->getFile (i) == playing)
        {
            index = i;
            break;
        }
    }

    if (index < 0)
        return;

    // Directories and files without an audio extension refuse to load, so
    // stepping passes over them.
    const int direction = forward ? 1 : -1;

    for (int k = index + direction; k >= 0 && k < directoryList->getNumFiles(); k += direction)
        if (listener.browserChoseFile (directoryList->getFile (k)))
            return;
}

void DirectoryBrowser::showPlaying (const juce::File& file)
{
    fileList->setSelectedFile (file);
}

void DirectoryBrowser::resized()
{
    constexpr int upWidth = 50;

    auto area = getLocalBounds();
    auto row = area.removeFromTop (rowHeight);
    upButton.setBounds (row.removeFromRight (upWidth));
    directoryField->setBounds (row);
    area.removeFromTop (gap);
    fileList->setBounds (area);
}
