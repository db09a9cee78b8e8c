#pragma once

// Disk entries a player meets besides good audio files: named pipes, sockets
// and devices with audio names, huge zero-filled (sparse) files, random bytes,
// names the toolkit mishandles; and a meter of the message thread's stalls.

#include <juce_events/juce_events.h>

#include <memory>
#include <string>

namespace razuzidtest
{

/** What to make at a path. */
enum class EntryKind
{
    tone,        // a one-second stereo tone in the format of the extension
    longTone,    // the same, a minute long
    pipe,        // a named pipe (mkfifo)
    socket,      // a bound Unix-domain socket, left listening
    device,      // a symbolic link to the character device /dev/zero
    hugeZeros,   // 2 GiB of zeros, sparse
    randomBytes, // 64 KiB of random bytes
    text,        // a line of text
    empty        // no bytes at all
};

/** Makes the entry at the path given as the system's bytes (so that names
    that are not UTF-8 can be made); false when it could not be made. */
bool makeEntry (const std::string& path, EntryKind kind);

/** The system's bytes of the path of a child of the directory. */
std::string childPath (const juce::File& directory, const std::string& nameBytes);

/** Measures the longest time the message thread went without running its
    queue, from construction on: a timer asks for a callback every 5 ms and
    the longest gap between two callbacks, less the interval, is the stall. */
class StallMeter : private juce::Timer
{
public:
    StallMeter();
    ~StallMeter() override;

    /** The longest stall so far, in milliseconds. */
    double longestMs() const { return longest; }

    /** Forgets the stalls so far. */
    void reset();

private:
    void timerCallback() override;

    double last = 0.0, longest = 0.0;
};

} // namespace razuzidtest
