/*
 * Creates awkward disk entries through system calls and times gaps in the message thread.
 * makeEntry chooses the maker for each kind; the target path stays a byte string all the way to
 * the system call, and only a tone's temporary file goes through juce::File. StallMeter stands
 * apart: its fields are unguarded and its callback runs on the message thread, so it should be
 * read and reset there.
 */
#include "disk_entries.h"

#include "app_test_support.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace razuzidtest
{

namespace
{
constexpr double rate = 44100.0;

bool writeBytes (const std::string& path, const void* data, size_t size)
{
    const int fd = ::open (path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);

    if (fd < 0)
        return false;

    // An empty file skips the write, so data may be null; a partial write counts as failure.
    const bool written = size == 0 || ::write (fd, data, size) == (ssize_t) size;
    return ::close (fd) == 0 && written;
}

bool makeSocket (const std::string& path)
{
    sockaddr_un address {};

    // Leaves room for the terminating null that the memcpy below copies too.
    if (path.size() >= sizeof (address.sun_path))
        return false;

    address.sun_family = AF_UNIX;
    std::memcpy (address.sun_path, path.c_str(), path.size() + 1);

    // Left open and listening for the rest of the process, as a server's would be.
    const int fd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // bind creates the entry on disk and fails if the path already exists.
    return fd >= 0 && ::bind (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) == 0
           && ::listen (fd, 1) == 0;
}

/** Writes a tone through a name of plain ASCII, then gives it its own name. */
bool makeTone (const std::string& path, double seconds)
{
    const auto dot = path.rfind ('.');
    const auto extension = dot == std::string::npos ? std::string (".wav") : path.substr (dot);
    // The name holds the process's id: test programs running at once each pick a name no
    // other takes between this choice and the rename (one had its tone renamed away).
    const auto plain = juce::File::getSpecialLocation (juce::File::tempDirectory)
                           .getNonexistentChildFile ("razuzid-tone-" + juce::String ((int) ::getpid()),
                                                     juce::String (extension), false);

    const bool written = writeAudioFile (plain, sine (2, (int) (seconds * rate), 440.0, rate), rate);
    // rename cannot cross file systems, so the target must be on the one that holds the temporary
    // directory.
    const bool moved = written && ::rename (plain.getFullPathName().toRawUTF8(), path.c_str()) == 0;

    if (! moved)
        plain.deleteFile();

    return moved;
}
} // namespace

bool makeEntry (const std::string& path, EntryKind kind)
{
    switch (kind)
    {
        case EntryKind::tone:     return makeTone (path, 1.0);
        case EntryKind::longTone: return makeTone (path, 60.0);
        case EntryKind::pipe:     return ::mkfifo (path.c_str(), 0644) == 0;
        case EntryKind::socket:   return makeSocket (path);
        case EntryKind::device:   return ::symlink ("/dev/zero", path.c_str()) == 0;
        case EntryKind::hugeZeros:
            // The cast comes before the shift because 2 << 30 overflows an int. Extending an empty
            // file stores no data blocks, which keeps it sparse.
            return writeBytes (path, nullptr, 0) && ::truncate (path.c_str(), (off_t) 2 << 30) == 0;
        case EntryKind::randomBytes:
        {
            juce::MemoryBlock bytes (65536);
            // The fixed seed produces the same bytes on every run.
            juce::Random random (18);
            random.fillBitsRandomly (bytes.getData(), bytes.getSize());
            return writeBytes (path, bytes.getData(), bytes.getSize());
        }
        case EntryKind::text:     return writeBytes (path, "not a sound\n", 12);
        case EntryKind::empty:    return writeBytes (path, nullptr, 0);
    }

    return false;
}

std::string childPath (const juce::File& directory, const std::string& nameBytes)
{
    return directory.getFullPathName().toStdString() + "/" + nameBytes;
}

StallMeter::StallMeter()
{
    // Sets the starting time before the timer runs; measured from zero, the first gap would look
    // enormous.
    reset();
    startTimer (5);
}

StallMeter::~StallMeter()
{
    stopTimer();
}

void StallMeter::reset()
{
    last = juce::Time::getMillisecondCounterHiRes();
    longest = 0.0;
}

void StallMeter::timerCallback()
{
    const auto now = juce::Time::getMillisecondCounterHiRes();
    // Callbacks at 100 and 145 ms record a stall of 145 - 100 - 5 = 40 ms. A stall still in
    // progress is not counted until the next callback arrives.
    longest = juce::jmax (longest, now - last - 5.0);
    last = now;
}

} // namespace razuzidtest
