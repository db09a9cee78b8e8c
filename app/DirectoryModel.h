#pragma once

#include <memory>
#include <vector>

#include "BackgroundJob.h"

/** The contents of the browsed directory: its sub-directories and the files
    whose extension is one of the audio extensions, hidden entries left out,
    in natural order of their names.

    The directory is read once, off the message thread, and sorted once;
    the listing then appears whole. While it is shown the directory is looked
    at again every second (its modification time, off the message thread) and
    read afresh when it changed, so a file deleted meanwhile disappears.
    Entries are named from the system's bytes (FileNames) and their files are
    built by appending the name to the directory's path, so that names
    starting with "~" or holding bytes that are not UTF-8 keep their own
    file. Message thread only; a change is broadcast (synchronously) when a
    listing arrives. */
class DirectoryModel : public juce::ChangeBroadcaster, private juce::Timer
{
public:
    struct Entry
    {
        juce::File file;
        juce::String name;
        bool isDirectory = false;
        juce::int64 size = 0;
        juce::Time modified;
    };

    struct Listing
    {
        juce::File directory;
        std::vector<Entry> entries;
        /** Why the directory could not be read; empty when it was. */
        juce::String error;
        /** The directory's identity and modification time when read. */
        juce::int64 device = 0, inode = 0, modifiedNs = 0;
    };

    /** audioExtensions: ";"-separated, each with its leading dot. */
    explicit DirectoryModel (const juce::String& audioExtensions);
    ~DirectoryModel() override;

    /** Lists the directory: the listing stays until the new one arrives (an
        empty one for another directory). */
    void setDirectory (const juce::File& directory);

    /** Reads the directory again. */
    void refresh();

    juce::File getDirectory() const { return directory; }

    /** True until the directory last set has been read. */
    bool isLoading() const { return listing->directory != directory; }

    /** The latest listing. */
    const Listing& getListing() const { return *listing; }

    /** The index of the file in the listing, or -1. */
    int indexOf (const juce::File& file) const;

    /** Reads and sorts a directory, on any thread. */
    static Listing read (const juce::File& directory, const juce::StringArray& extensions);

private:
    struct Read
    {
        std::shared_ptr<const Listing> listing;
        bool unchanged = false;
    };

    void startReading (bool onlyIfChanged);
    void timerCallback() override;

    juce::StringArray extensions;
    juce::File directory;
    std::shared_ptr<const Listing> listing = std::make_shared<Listing>();
    BackgroundJob<Read> job { "dirMonThread" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DirectoryModel)
};
