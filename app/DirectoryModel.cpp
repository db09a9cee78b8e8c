/*
 * Holds a sorted listing of one directory's sub-directories and audio files and follows changes on
 * disk. A new directory or a refresh starts a full read on the job's thread; a one-second poll
 * first compares the directory's device, inode and modification time with the listing's and reads
 * again only when they differ. A finished listing replaces the old one whole, on the message
 * thread, followed by a change message.
 */
#include "DirectoryModel.h"

#include "FileNames.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
constexpr int pollIntervalMs = 1000;

juce::int64 nanoseconds (const struct timespec& t) { return (juce::int64) t.tv_sec * 1000000000 + t.tv_nsec; }

// A listing that failed never matches, so an unreadable directory is tried again by the poll.
bool sameStamp (const DirectoryModel::Listing& l, const struct stat& s)
{
    return l.error.isEmpty() && l.device == (juce::int64) s.st_dev && l.inode == (juce::int64) s.st_ino
           && l.modifiedNs == nanoseconds (s.st_mtim);
}

juce::String errorText (const juce::File& directory, int error)
{
    return "Cannot read " + FileNames::forDisplay (directory.getFullPathName()) + ": "
           + juce::String (std::strerror (error));
}

bool hasAudioExtension (const juce::String& name, const juce::StringArray& extensions)
{
    // With ".wav" among the extensions "song.WAV" passes, as case is ignored; a name whose only
    // dot comes first does not.
    const auto dot = name.lastIndexOfChar ('.');
    return dot > 0 && extensions.contains (name.substring (dot), true);
}

/** The directory's path with a separator to append names to. */
juce::String prefixOf (const juce::File& directory)
{
    const auto path = directory.getFullPathName();
    return path.endsWithChar ('/') ? path : path + "/";
}
} // namespace

DirectoryModel::DirectoryModel (const juce::String& audioExtensions)
{
    extensions.addTokens (audioExtensions, ";", {});
    extensions.removeEmptyStrings();

    job.onResult = [this] (Read result)
    {
        // An unchanged result carries no listing, so that test has to come first.
        if (! result.unchanged && result.listing->directory == directory)
        {
            listing = std::move (result.listing);
            sendSynchronousChangeMessage();
        }
    };
}

DirectoryModel::~DirectoryModel()
{
    stopTimer();
}

void DirectoryModel::setDirectory (const juce::File& newDirectory)
{
    if (newDirectory == directory && ! isLoading())
        return;

    directory = newDirectory;

    if (listing->directory != directory)
    {
        listing = std::make_shared<Listing>(); // of no directory: loading
        sendSynchronousChangeMessage();
    }

    startReading (false);
    startTimer (pollIntervalMs);
}

void DirectoryModel::refresh()
{
    // A full read even when the stamp is unchanged: a file growing in place does not move its
    // directory's time.
    startReading (false);
}

int DirectoryModel::indexOf (const juce::File& file) const
{
    const auto& entries = listing->entries;

    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].file == file)
            return (int) i;

    return -1;
}

void DirectoryModel::startReading (bool onlyIfChanged)
{
    // The work holds copies and shared ownership only, since its thread may outlive the model.
    job.start ([dir = directory, extensions = extensions, previous = listing, onlyIfChanged] (auto&)
    {
        Read result;

        if (onlyIfChanged)
        {
            struct stat s {};

            // When stat fails, the full read below runs and reports why.
            if (::stat (FileNames::pathOf (dir).c_str(), &s) == 0 && sameStamp (*previous, s))
            {
                result.unchanged = true;
                return result;
            }
        }

        result.listing = std::make_shared<const Listing> (read (dir, extensions));
        return result;
    });
}

void DirectoryModel::timerCallback()
{
    // Starting now would supersede the read still running, so reads slower than the poll interval
    // would never deliver.
    if (! job.isBusy())
        startReading (true);
}

DirectoryModel::Listing DirectoryModel::read (const juce::File& directory, const juce::StringArray& extensions)
{
    Listing result;
    result.directory = directory;

    const int fd = ::open (FileNames::pathOf (directory).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat s {};

    if (fd < 0 || ::fstat (fd, &s) != 0)
    {
        result.error = errorText (directory, errno);

        if (fd >= 0)
            ::close (fd);

        return result;
    }

    // Stamped before the entries are read, so that a change during the reading shows up as a
    // difference at the next poll.
    result.device = (juce::int64) s.st_dev;
    result.inode = (juce::int64) s.st_ino;
    result.modifiedNs = nanoseconds (s.st_mtim);

    DIR* dir = ::fdopendir (fd); // takes the descriptor

    if (dir == nullptr)
    {
        result.error = errorText (directory, errno);
        ::close (fd);
        return result;
    }

    const auto prefix = prefixOf (directory);

    while (const auto* e = ::readdir (dir))
    {
        if (e->d_name[0] == '.') // hidden, and the directory itself and its parent
            continue;

        const auto name = FileNames::fromBytes (e->d_name, std::strlen (e->d_name));
        const bool audioName = hasAudioExtension (name, extensions);

        // d_type tells a plain directory or file without a look at the entry;
        // links and unknown types are followed.
        if (! audioName && e->d_type != DT_DIR && e->d_type != DT_LNK && e->d_type != DT_UNKNOWN)
            continue;

        struct stat entry {};

        // Without flags a link is followed, so a link to a directory is listed as a directory.
        if (::fstatat (fd, e->d_name, &entry, 0) != 0)
            continue; // gone meanwhile, or a link to nothing

        const bool isDirectory = S_ISDIR (entry.st_mode);

        if (! isDirectory && ! audioName)
            continue;

        result.entries.push_back ({ juce::File (prefix + name), name, isDirectory, (juce::int64) entry.st_size,
                                    juce::Time ((juce::int64) entry.st_mtim.tv_sec * 1000
                                                + entry.st_mtim.tv_nsec / 1000000) });
    }

    ::closedir (dir);

    // Natural order puts "track 2" before "track 10"; sub-directories are not grouped apart from
    // files.
    std::sort (result.entries.begin(), result.entries.end(),
               [] (const Entry& a, const Entry& b) { return a.name.compareNatural (b.name) < 0; });

    return result;
}
