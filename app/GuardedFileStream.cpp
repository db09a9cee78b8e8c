/*
 * Opens a file once it is known to be regular, and serves reads from a descriptor that the stream
 * owns and closes on destruction. The check is made on the path and again on what was opened. read
 * and isExhausted both ask limitReached, so a set flag or a passed deadline looks to a decoder
 * like the end of the file.
 */
#include "GuardedFileStream.h"

#include "FileNames.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
GuardedFileStream::Failure failureOf (int error)
{
    return error == ENOENT || error == ENOTDIR ? GuardedFileStream::Failure::missing
                                               : GuardedFileStream::Failure::unreadable;
}
} // namespace

std::unique_ptr<GuardedFileStream> GuardedFileStream::open (const juce::File& file, Failure& failure)
{
    const auto path = FileNames::pathOf (file);
    struct stat before {}, after {};

    if (::stat (path.c_str(), &before) != 0)
    {
        failure = failureOf (errno);
        return nullptr;
    }

    if (! S_ISREG (before.st_mode))
    {
        failure = Failure::notRegular;
        return nullptr;
    }

    // O_NONBLOCK: should the entry have become a pipe since, opening it does
    // not wait for a writer; O_NOCTTY: nor does a terminal become ours.
    const int fd = ::open (path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);

    if (fd < 0)
    {
        failure = failureOf (errno);
        return nullptr;
    }

    // Device and inode number together identify a file, so another regular file put under the same
    // name in between is refused too.
    if (::fstat (fd, &after) != 0 || ! S_ISREG (after.st_mode)
        || after.st_dev != before.st_dev || after.st_ino != before.st_ino)
    {
        ::close (fd);
        failure = Failure::notRegular;
        return nullptr;
    }

    failure = Failure::none;
    return std::unique_ptr<GuardedFileStream> (new GuardedFileStream (fd, (juce::int64) after.st_size));
}

GuardedFileStream::~GuardedFileStream()
{
    ::close (fd);
}

void GuardedFileStream::limit (const std::atomic<bool>* cancelled, double deadlineMs)
{
    stop = cancelled;
    deadline = deadlineMs;
}

bool GuardedFileStream::limitReached()
{
    if (stop == nullptr)
        return false;

    // Once set, stopped stays set: the stream does not start again under its limit, and wasStopped
    // still answers after removeLimit.
    stopped = stopped || stop->load() || juce::Time::getMillisecondCounterHiRes() > deadline;
    return stopped;
}

int GuardedFileStream::read (void* destination, int maxBytes)
{
    if (maxBytes <= 0 || limitReached())
        return 0;

    auto* out = static_cast<char*> (destination);
    int done = 0;

    while (done < maxBytes)
    {
        // pread takes its offset from position, so setPosition needs no system call. It may give
        // fewer bytes than asked for, hence the loop; at the end of the file or on an error, the
        // bytes got so far are returned.
        const auto n = ::pread (fd, out + done, (size_t) (maxBytes - done), (off_t) position);

        if (n < 0 && errno == EINTR)
            continue;

        if (n <= 0)
            break;

        done += (int) n;
        position += n;
    }

    return done;
}

bool GuardedFileStream::setPosition (juce::int64 newPosition)
{
    // With a length of 1000, a request for 1200 goes to 1000 and leaves the stream exhausted.
    position = juce::jlimit ((juce::int64) 0, length, newPosition);
    return true;
}
