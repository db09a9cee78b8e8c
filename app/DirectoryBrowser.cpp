/*
 * Ties the directory field, the list and the model together. The Up button, a double-click on a
 * sub-directory and setDirectory all just set the field; its change notification then moves the
 * model and calls onDirectoryChange, so navigation has one path. Files go to the listener instead,
 * and filesAfter walks the model's current listing for the neighbours of the playing one.
 */
#include "DirectoryBrowser.h"

DirectoryBrowser::DirectoryBrowser (const juce::String& audioExtensions, Listener& l)
    : listener (l), model (audioExtensions)
{
    fileList.onOpen = [this] (const juce::File& entry) { open (entry); };

    directoryField = std::make_unique<juce::FilenameComponent> ("Directory", juce::File(),
                                                                false, true, false,
                                                                juce::String(), juce::String(),
                                                                juce::String());
    directoryField->addListener (this);
    addAndMakeVisible (directoryField.get());

    upButton.onClick = [this] { setDirectory (getDirectory().getParentDirectory()); };
    addAndMakeVisible (upButton);

    addAndMakeVisible (fileList);

    messageLabel.setColour (juce::Label::backgroundColourId, juce::Colours::black.withAlpha (0.8f));
    messageLabel.setColour (juce::Label::textColourId, juce::Colours::white);
    messageLabel.setJustificationType (juce::Justification::centredLeft);
    // Added last and hidden, so that it lies in front of the list once shown.
    addChildComponent (messageLabel);
}

DirectoryBrowser::~DirectoryBrowser()
{
    stopTimer();
    directoryField->removeListener (this);
}

void DirectoryBrowser::setDirectory (const juce::File& directory)
{
    // The notification comes later, from the message loop, so until then getDirectory is already
    // ahead of the model.
    directoryField->setCurrentFile (directory, true, juce::sendNotification);
}

juce::File DirectoryBrowser::getDirectory() const
{
    return directoryField->getCurrentFile();
}

void DirectoryBrowser::open (const juce::File& entry)
{
    // A listed entry's kind is known without asking the file system, which could stall the message
    // thread.
    const int index = model.indexOf (entry);
    const bool isDirectory = index >= 0 ? model.getListing().entries[(size_t) index].isDirectory
                                        : entry.isDirectory();

    if (isDirectory)
        setDirectory (entry);
    else
        listener.browserChoseFile (entry);
}

void DirectoryBrowser::filenameComponentChanged (juce::FilenameComponent* field)
{
    model.setDirectory (field->getCurrentFile());

    if (onDirectoryChange)
        onDirectoryChange();
}

std::vector<juce::File> DirectoryBrowser::filesAfter (const juce::File& playing, bool forward) const
{
    std::vector<juce::File> files;

    if (playing == juce::File() || playing.getParentDirectory() != getDirectory() || model.isLoading())
        return files;

    const auto& entries = model.getListing().entries;
    // With a directory at 0 and files at 1, 2 and 3, playing 2 gives 3 forward and 1 backward. The
    // loop tests index because -1 going forward would start at 0 and return every file listed.
    const int index = model.indexOf (playing);
    const int direction = forward ? 1 : -1;

    // No wrap-around at either end.
    for (int k = index + direction; index >= 0 && k >= 0 && k < (int) entries.size(); k += direction)
        if (! entries[(size_t) k].isDirectory)
            files.push_back (entries[(size_t) k].file);

    return files;
}

void DirectoryBrowser::showPlaying (const juce::File& file)
{
    fileList.setSelectedFile (file);
}

void DirectoryBrowser::showMessage (const juce::String& message)
{
    messageLabel.setText (message, juce::dontSendNotification);
    messageLabel.setVisible (message.isNotEmpty());

    // A newer message restarts the timer and so gets its full time.
    if (message.isNotEmpty())
        startTimer (messageMs);
    else
        stopTimer();
}

void DirectoryBrowser::timerCallback()
{
    // A JUCE timer repeats until stopped; this makes it fire once per message.
    stopTimer();
    messageLabel.setVisible (false);
}

void DirectoryBrowser::resized()
{
    constexpr int upWidth = 50, messageHeight = 24;

    auto area = getLocalBounds();
    auto row = area.removeFromTop (rowHeight);
    upButton.setBounds (row.removeFromRight (upWidth));
    directoryField->setBounds (row);
    area.removeFromTop (gap);
    fileList.setBounds (area);
    messageLabel.setBounds (area.removeFromBottom (messageHeight));
}
