// The end of the test's sound card: reads the raw interleaved 32-bit float
// little-endian samples that ALSA's file plugin writes into a pipe, and keeps
// them as a float WAV in the given directory (capture-1.wav, capture-2.wav, ...
// one per opening of the device).
//
// It consumes the stream at the sample rate, as a sound card would: the null
// device behind the file plugin never waits, and without this pacing the player
// would render far faster than its read-ahead thread can decode.
//
//   e2e_capture <sample rate> <channels> <directory>

#include "wav_file.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
// Opens the first capture-N.wav that does not exist yet.
std::FILE* createCaptureFile (const std::string& directory, std::string& path)
{
    for (int n = 1; n < 10000; ++n)
    {
        path = directory + "/capture-" + std::to_string (n) + ".wav";
        const int fd = ::open (path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd >= 0)
            return ::fdopen (fd, "wb");
        if (errno != EEXIST)
            return nullptr;
    }
    return nullptr;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 4)
    {
        std::fprintf (stderr, "usage: %s <sample rate> <channels> <directory>\n", argv[0]);
        return 2;
    }
    const int sampleRate = std::atoi (argv[1]);
    const int channels = std::atoi (argv[2]);
    if (sampleRate <= 0 || channels <= 0)
    {
        std::fprintf (stderr, "e2e_capture: bad sample rate or channel count\n");
        return 2;
    }

    std::string path;
    std::FILE* out = createCaptureFile (argv[3], path);
    if (out == nullptr)
    {
        std::fprintf (stderr, "e2e_capture: cannot create a capture file in %s\n", argv[3]);
        return 1;
    }
    razuzidtest::writeFloatWavHeader (out, sampleRate, channels, 0);
    std::fflush (out);

    const std::size_t frameBytes = (std::size_t) channels * 4;
    const std::size_t framesPerRead = 512;
    std::vector<char> chunk (framesPerRead * frameBytes);
    std::size_t pending = 0; // bytes of a partial frame kept from the last read
    std::uint64_t frames = 0;
    std::chrono::steady_clock::time_point start;

    for (;;)
    {
        const ssize_t n = ::read (STDIN_FILENO, chunk.data() + pending, chunk.size() - pending);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        if (frames == 0 && pending == 0)
            start = std::chrono::steady_clock::now();

        const std::size_t available = pending + (std::size_t) n;
        const std::size_t whole = available / frameBytes;
        std::fwrite (chunk.data(), frameBytes, whole, out);
        std::fflush (out);
        pending = available - whole * frameBytes;
        std::memmove (chunk.data(), chunk.data() + whole * frameBytes, pending);
        frames += whole;

        // Hold the writer back until these frames would have been heard.
        std::this_thread::sleep_until (start + std::chrono::microseconds ((std::int64_t) (frames * 1000000 / (std::uint64_t) sampleRate)));
    }

    razuzidtest::finishFloatWav (out, (std::uint32_t) (frames * frameBytes));
    std::fclose (out);
    return 0;
}
