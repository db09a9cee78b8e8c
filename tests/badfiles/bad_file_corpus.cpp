#include "bad_file_corpus.h"

#include "app_test_support.h"

#include <cmath>
#include <cstring>

namespace razuzidtest
{
namespace
{

constexpr double toneFrequency = 441.0;
constexpr double rate = 44100.0;

juce::AudioBuffer<float> tone (int channels, double seconds, double sampleRate = rate)
{
    return razuzidtest::sine (channels, (int) std::lround (seconds * sampleRate), toneFrequency, sampleRate);
}

juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
}

bool writeBytes (const juce::File& file, const void* data, size_t size)
{
    file.deleteFile();
    return file.create() && (size == 0 || file.appendData (data, size));
}

/** Offset of the first occurrence of the tag at or after `from`, or -1. */
int find (const juce::MemoryBlock& bytes, const char* tag, int from = 0)
{
    const auto length = (int) std::strlen (tag);
    const auto* data = static_cast<const char*> (bytes.getData());

    for (int i = from; i + length <= (int) bytes.getSize(); ++i)
        if (std::memcmp (data + i, tag, (size_t) length) == 0)
            return i;

    return -1;
}

/** Where the first audio frame of a file written by writeAudioFile begins,
    from the layout of its format; -1 when it cannot be found. */
int firstFrameOffset (const juce::File& file, const juce::MemoryBlock& bytes)
{
    const auto* data = static_cast<const juce::uint8*> (bytes.getData());
    const int size = (int) bytes.getSize();

    if (file.hasFileExtension (".wav"))
        return find (bytes, "data") < 0 ? -1 : find (bytes, "data") + 8;

    if (file.hasFileExtension (".aiff"))
        return find (bytes, "SSND") < 0 ? -1 : find (bytes, "SSND") + 16; // after offset and block size

    if (file.hasFileExtension (".flac"))
    {
        // "fLaC", then metadata blocks of a 4-byte header (last-block flag,
        // type, 24-bit length) each.
        for (int pos = 4; pos + 4 <= size;)
        {
            const bool last = (data[pos] & 0x80) != 0;
            pos += 4 + ((data[pos + 1] << 16) | (data[pos + 2] << 8) | data[pos + 3]);

            if (last)
                return pos;
        }

        return -1;
    }

    if (file.hasFileExtension (".ogg"))
    {
        // The identification header fills the first page and the comment and
        // set-up headers the second; sound starts on the third.
        int page = -1;

        for (int n = 0; n < 3; ++n)
            if ((page = find (bytes, "OggS", page + 1)) < 0)
                return -1;

        return page;
    }

    if (file.hasFileExtension (".mp3"))
        for (int pos = 0; pos + 1 < size; ++pos)
            if (data[pos] == 0xff && (data[pos + 1] & 0xe0) == 0xe0)
                return pos;

    return -1;
}

/** The file cut short at each point: inside the header, inside the first
    frame, half way. */
bool addTruncated (std::vector<CorpusFile>& corpus, const juce::File& directory, const juce::String& extension)
{
    const auto whole = directory.getChildFile ("whole" + extension);

    // Long enough for the compressed formats to fill many pages and frames,
    // so that half of the file holds whole ones.
    if (! razuzidtest::writeAudioFile (whole, tone (2, 10.0), rate))
        return false;

    const auto bytes = bytesOf (whole);
    const int frame = firstFrameOffset (whole, bytes);
    whole.deleteFile();

    if (frame < 0)
        return false;

    // Inside the first frame: half a sample frame of PCM, the frame header of
    // FLAC, the first page of sound of Ogg, the first frame of MP3. A whole
    // header of PCM or FLAC still makes a reader, which reads silence where the
    // frames are missing; Ogg then has no page that gives it a length, and MP3
    // no frame it can decode, and both count as no reader.
    const bool compressed = extension == ".ogg" || extension == ".mp3";
    const int intoFrame = extension == ".flac" ? 8 : extension == ".ogg" ? 40 : extension == ".mp3" ? 100 : 2;

    struct Cut { const char* name; int length; Outcome outcome; };
    const Cut cuts[] = {
        { "cut-in-header", extension == ".mp3" ? 2 : 20, Outcome::refused },
        { "cut-in-first-frame", frame + intoFrame, compressed ? Outcome::refused : Outcome::loads },
        { "cut-half-way", (int) bytes.getSize() / 2, Outcome::plays },
    };

    for (const auto& cut : cuts)
    {
        const auto file = directory.getChildFile (cut.name + extension);

        if (! writeBytes (file, bytes.getData(), (size_t) cut.length))
            return false;

        corpus.push_back ({ file, cut.outcome });
    }

    return true;
}

void putLittleEndian (juce::MemoryOutputStream& out, juce::uint32 value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.writeByte ((char) ((value >> (8 * i)) & 0xff));
}

/** An 8-bit mono WAV whose data chunk claims 2^31 frames, followed by one
    second of the tone and the end of the file. */
bool writeOverclaimingWav (const juce::File& file)
{
    constexpr juce::uint32 claimedFrames = 0x80000000u;
    juce::MemoryOutputStream out;
    out.write ("RIFF", 4);
    putLittleEndian (out, 36 + claimedFrames, 4);
    out.write ("WAVEfmt ", 8);
    putLittleEndian (out, 16, 4);
    putLittleEndian (out, 1, 2);            // PCM
    putLittleEndian (out, 1, 2);            // mono
    putLittleEndian (out, (juce::uint32) rate, 4);
    putLittleEndian (out, (juce::uint32) rate, 4); // bytes per second
    putLittleEndian (out, 1, 2);            // bytes per frame
    putLittleEndian (out, 8, 2);            // bits per sample
    out.write ("data", 4);
    putLittleEndian (out, claimedFrames, 4);

    const auto samples = tone (1, 1.0);

    for (int n = 0; n < samples.getNumSamples(); ++n)
        out.writeByte ((char) (juce::uint8) juce::roundToInt (128.0f + 127.0f * samples.getSample (0, n)));

    return writeBytes (file, out.getData(), out.getDataSize());
}

const char* const audioExtensions[] = { ".wav", ".aif", ".aiff", ".flac", ".ogg", ".mp3" };

} // namespace

std::vector<CorpusFile> writeCorpus (const juce::File& directory)
{
    std::vector<CorpusFile> corpus;
    juce::Random random (20261222);

    for (const auto* extension : audioExtensions)
    {
        const auto empty = directory.getChildFile (juce::String ("empty") + extension);
        juce::MemoryBlock noise (4096);
        random.fillBitsRandomly (noise.getData(), noise.getSize());
        const auto randomBytes = directory.getChildFile (juce::String ("random") + extension);

        if (! writeBytes (empty, nullptr, 0) || ! writeBytes (randomBytes, noise.getData(), noise.getSize()))
            return {};

        // JUCE's MP3 reader takes any run of bytes with a frame sync in it for
        // a stream; random bytes then play as whatever they decode to.
        corpus.push_back ({ empty, Outcome::refused });
        corpus.push_back ({ randomBytes, juce::String (extension) == ".mp3" ? Outcome::either : Outcome::refused });
    }

    for (const auto* extension : { ".wav", ".aiff", ".flac", ".ogg", ".mp3" })
        if (! addTruncated (corpus, directory, extension))
            return {};

    struct Written { juce::String name; int channels; double seconds; double sampleRate; Outcome outcome; };
    const Written written[] = {
        { "mono.ogg", 1, 2.0, rate, Outcome::plays },
        { "six-channels.flac", 6, 2.0, rate, Outcome::plays },
        { "rate-8000.aiff", 2, 2.0, 8000.0, Outcome::plays },
        { "rate-192000.wav", 2, 2.0, 192000.0, Outcome::plays },
        { "one-sample.wav", 2, 1.0 / rate, rate, Outcome::loads },
        { "name with spaces.wav", 2, 2.0, rate, Outcome::plays },
        { juce::String (juce::CharPointer_UTF8 ("n\xc3\xb6n-\xc3\x84SCII \xe9\x9f\xb3\xe6\xa5\xbd.flac")), 2, 2.0, rate, Outcome::plays },
        { "new\nline.mp3", 2, 2.0, rate, Outcome::plays },
    };

    for (const auto& w : written)
    {
        const auto file = directory.getChildFile (w.name);

        if (! razuzidtest::writeAudioFile (file, tone (w.channels, w.seconds, w.sampleRate), w.sampleRate))
            return {};

        corpus.push_back ({ file, w.outcome });
    }

    const auto overclaiming = directory.getChildFile ("claims-2^31-frames.wav");
    const auto folder = directory.getChildFile ("x.wav");

    if (! writeOverclaimingWav (overclaiming) || ! folder.createDirectory())
        return {};

    corpus.push_back ({ overclaiming, Outcome::plays });
    corpus.push_back ({ folder, Outcome::refused });
    return corpus;
}

bool writeLongTone (const juce::File& file, double seconds)
{
    return razuzidtest::writeAudioFile (file, tone (2, seconds), rate);
}

} // namespace razuzidtest
