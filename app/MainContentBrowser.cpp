// The directory browser of the main component: the "Directory" field and its
// recent list, the "Up" button, the file list, stepping to the previous or
// next audio file, and the automatic advance when a file ends.

#include "MainContentComponent.h"

void MainContentComponent::filenameComponentChanged (juce::FilenameComponent* field)
{
    // The list rescans on dirMonThread and the file list follows it.
    directoryList->setDirectory (field->getCurrentFile(), true, true);
}

void MainContentComponent::fileDoubleClicked (const juce::File& file)
{
    if (file.isDirectory())
        directoryField->setCurrentFile (file, true, juce::sendNotification);
    else
        loadFile (file);
}

void MainContentComponent::goToParentDirectory()
{
    directoryField->setCurrentFile (directoryField->getCurrentFile().getParentDirectory(),
                                    true, juce::sendNotification);
}

void MainContentComponent::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // Before the first file is loaded the transport has no source to ask.
    if (source == fileSource.get()
        && fileSource->currentFile != juce::File()
        && fileSource->hasStreamFinished())
        stepFile (true);
}

void MainContentComponent::stepFile (bool forward)
{
    const auto playing = fileSource->currentFile;

    if (playing == juce::File() || playing.getParentDirectory() != directoryField->getCurrentFile())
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
    // stepping passes over them. There is no wrap-around at either end.
    if (forward)
    {
        for (int k = index + 1; k < directoryList->getNumFiles(); ++k)
            if (loadFile (directoryList->getFile (k)))
                return;
    }
    else
    {
        for (int k = index - 1; k >= 0; --k)
            if (loadFile (directoryList->getFile (k)))
                return;
    }
}
