/*
 * Writes and reads WAV files through stdio, assembling each integer byte by byte in little-endian
 * order. The writing side shares one 44-byte header layout: a caller can stream float samples
 * after a provisional header and have its two sizes patched at the end, or hand over a complete
 * Sound. The reading side walks the chunks from byte 12, needs the format chunk before the data
 * chunk, and converts the samples to floats. It accepts a data chunk whose size is still zero, so
 * a capture can be read while it grows.
 */
#include "wav_file.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace razuzidtest
{
namespace
{
// unique_ptr skips its deleter for a null pointer, so a failed fopen never reaches fclose, and
// every early return closes the file.
struct FileCloser
{
    void operator() (std::FILE* f) const { std::fclose (f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

void put16 (std::FILE* f, std::uint16_t v)
{
    const unsigned char b[2] = { (unsigned char) (v & 0xff), (unsigned char) (v >> 8) };
    std::fwrite (b, 1, 2, f);
}

void put32 (std::FILE* f, std::uint32_t v)
{
    const unsigned char b[4] = { (unsigned char) (v & 0xff), (unsigned char) ((v >> 8) & 0xff),
                                 (unsigned char) ((v >> 16) & 0xff), (unsigned char) (v >> 24) };
    std::fwrite (b, 1, 4, f);
}

std::uint32_t get32 (const unsigned char* p)
{
    // Each byte is widened before shifting; as a plain int, a top byte of 0x80 or more would not
    // fit after the shift by 24.
    return (std::uint32_t) p[0] | ((std::uint32_t) p[1] << 8) | ((std::uint32_t) p[2] << 16) | ((std::uint32_t) p[3] << 24);
}

std::uint16_t get16 (const unsigned char* p) { return (std::uint16_t) (p[0] | (p[1] << 8)); }

void writeHeader (std::FILE* f, int sampleRate, int channels, int bits, int formatTag, std::uint32_t dataBytes)
{
    // Bytes per frame: stereo at 32 bits gives 2 * 32 / 8 = 8, so 44100 Hz yields a byte rate of
    // 352800.
    const auto blockAlign = (std::uint16_t) (channels * bits / 8);
    std::fwrite ("RIFF", 1, 4, f);
    // The RIFF size leaves out its own 8 leading bytes: 44 header bytes minus 8 is 36, plus the
    // samples.
    put32 (f, 36 + dataBytes);
    std::fwrite ("WAVEfmt ", 1, 8, f);
    put32 (f, 16);
    put16 (f, (std::uint16_t) formatTag);
    put16 (f, (std::uint16_t) channels);
    put32 (f, (std::uint32_t) sampleRate);
    put32 (f, (std::uint32_t) sampleRate * blockAlign);
    put16 (f, blockAlign);
    put16 (f, (std::uint16_t) bits);
    std::fwrite ("data", 1, 4, f);
    put32 (f, dataBytes);
}
} // namespace

void writeFloatWavHeader (std::FILE* file, int sampleRate, int channels, std::uint32_t dataBytes)
{
    writeHeader (file, sampleRate, channels, 32, 3, dataBytes);
}

// Offsets 4 and 40 are the two size fields laid down by writeHeader. If the stream cannot seek,
// the header keeps its earlier sizes. On success the position is left at byte 44, not at the end
// of the samples.
void finishFloatWav (std::FILE* file, std::uint32_t dataBytes)
{
    std::fflush (file);
    if (std::fseek (file, 4, SEEK_SET) == 0)
    {
        put32 (file, 36 + dataBytes);
        std::fseek (file, 40, SEEK_SET);
        put32 (file, dataBytes);
    }
    std::fflush (file);
}

bool writeWav (const std::string& path, const Sound& sound, SampleFormat format)
{
    FilePtr f (std::fopen (path.c_str(), "wb"));
    if (! f)
        return false;

    const int bits = format == SampleFormat::int16 ? 16 : 32;
    const auto dataBytes = (std::uint32_t) (sound.samples.size() * (std::size_t) bits / 8);
    writeHeader (f.get(), sound.sampleRate, sound.channels, bits, format == SampleFormat::int16 ? 1 : 3, dataBytes);

    for (float s : sound.samples)
    {
        if (format == SampleFormat::int16)
        {
            // Clipping comes before the narrowing: 1.5 would scale to about 49150 and wrap to a
            // negative 16-bit value, whereas clipped it gives 32767.
            const double clipped = std::fmax (-1.0, std::fmin (1.0, (double) s));
            put16 (f.get(), (std::uint16_t) (std::int16_t) std::lrint (clipped * 32767.0));
        }
        else
        {
            std::uint32_t bitsOf;
            // Copies the bit pattern instead of converting the value: 1.0f is 0x3f800000, stored
            // as 00 00 80 3f.
            std::memcpy (&bitsOf, &s, 4);
            put32 (f.get(), bitsOf);
        }
    }
    return std::ferror (f.get()) == 0;
}

bool readWav (const std::string& path, Sound& sound, std::string& error, std::size_t lastFrames)
{
    FilePtr f (std::fopen (path.c_str(), "rb"));
    if (! f || std::fseek (f.get(), 0, SEEK_END) != 0)
    {
        error = "cannot open " + path;
        return false;
    }
    const long end = std::ftell (f.get());
    unsigned char riff[12];
    if (end < 12 || std::fseek (f.get(), 0, SEEK_SET) != 0 || std::fread (riff, 1, 12, f.get()) != 12
        || std::memcmp (riff, "RIFF", 4) != 0 || std::memcmp (riff + 8, "WAVE", 4) != 0)
    {
        error = path + " is not a WAV file";
        return false;
    }
    const auto fileSize = (std::size_t) end;

    int formatTag = 0, bits = 0;
    sound.samples.clear();
    bool haveFormat = false;

    for (std::size_t pos = 12; pos + 8 <= fileSize;)
    {
        unsigned char header[8];
        if (std::fseek (f.get(), (long) pos, SEEK_SET) != 0 || std::fread (header, 1, 8, f.get()) != 8)
            break;
        std::size_t size = get32 (header + 4);
        const std::size_t body = pos + 8;
        // A capture still being written, or cut short, has no valid sizes yet:
        // its sample data is whatever follows the header.
        const bool open = std::memcmp (header, "data", 4) == 0 && size == 0;
        // Also cuts a size that runs past the end of the file down to the bytes present.
        if (open || body + size > fileSize)
            size = fileSize - body;

        if (std::memcmp (header, "fmt ", 4) == 0 && size >= 16)
        {
            unsigned char format[26] = {};
            if (std::fread (format, 1, std::min<std::size_t> (size, sizeof format), f.get()) < 16)
                break;
            formatTag = get16 (format);
            sound.channels = get16 (format + 2);
            sound.sampleRate = (int) get32 (format + 4);
            bits = get16 (format + 14);
            // Tag 0xfffe means the real tag is in the extension, at offset 24, hence the 26-byte
            // buffer.
            if (formatTag == 0xfffe && size >= 26)
                formatTag = get16 (format + 24);
            haveFormat = true;
        }
        else if (std::memcmp (header, "data", 4) == 0 && haveFormat)
        {
            const int bytesPerSample = bits / 8;
            if (sound.channels <= 0 || bytesPerSample <= 0)
                break;
            const std::size_t frameBytes = (std::size_t) bytesPerSample * (std::size_t) sound.channels;
            // Integer division drops a frame that is only partly written.
            const std::size_t frames = size / frameBytes;
            // With 1000 frames and lastFrames 100, 900 are skipped and only the tail is read; a
            // shorter file is read whole.
            const std::size_t skipped = frames > lastFrames ? frames - lastFrames : 0;
            std::vector<unsigned char> bytes ((frames - skipped) * frameBytes);
            if (std::fseek (f.get(), (long) (body + skipped * frameBytes), SEEK_SET) != 0
                || std::fread (bytes.data(), 1, bytes.size(), f.get()) != bytes.size())
                break;

            sound.samples.resize (bytes.size() / (std::size_t) bytesPerSample);
            const unsigned char* p = bytes.data();
            // With no complete frame the loop does not run, and the read succeeds with empty
            // samples.
            for (std::size_t i = 0; i < sound.samples.size(); ++i, p += bytesPerSample)
            {
                if (formatTag == 3 && bits == 32)
                    std::memcpy (&sound.samples[i], p, 4);
                else if (formatTag == 1 && bits == 16)
                    sound.samples[i] = (float) ((std::int16_t) get16 (p) / 32768.0);
                else if (formatTag == 1 && bits == 32)
                    sound.samples[i] = (float) ((std::int32_t) get32 (p) / 2147483648.0);
                else
                {
                    error = path + ": unsupported sample format";
                    return false;
                }
            }
            return true;
        }
        // Chunks are padded to even length: a 5-byte body advances by 6.
        pos = body + size + (size & 1);
    }

    // Every break above ends here too, so this message also covers failed reads and unusable
    // format fields.
    error = path + " has no sample data";
    return false;
}
} // namespace razuzidtest
