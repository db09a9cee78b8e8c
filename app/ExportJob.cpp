/*
 * Checks a request, renders its input block by block and puts the encoded result in place under
 * the output's name. The run goes through the refusals first (format, file rules, speed and pitch,
 * then the input itself), and the first reason found ends it before a file is created. The write
 * then pulls blocks from the renderer into a format writer on a temporary file, reports progress
 * after each, and renames the file at the end. The static checks keep no state, so they can also
 * be called ahead of a run with the same answers.
 */
#include "ExportJob.h"

#include "FileAudioSource.h"
#include "OfflineRenderer.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// The extension alone decides, whatever its case; null means that no writer exists for it. The
// list in writableExtensions() has to name the same extensions.
std::unique_ptr<juce::AudioFormat> writerFormatFor (const juce::File& output)
{
    if (output.hasFileExtension (".wav"))
        return std::make_unique<juce::WavAudioFormat>();
    if (output.hasFileExtension (".aif;.aiff"))
        return std::make_unique<juce::AiffAudioFormat>();
    if (output.hasFileExtension (".flac"))
        return std::make_unique<juce::FlacAudioFormat>();
    if (output.hasFileExtension (".ogg;.oga"))
        return std::make_unique<juce::OggVorbisAudioFormat>();
    return {};
}

/** The encoder setting written with: FLAC's default compression, Vorbis at 192 kbps. */
int qualityFor (juce::AudioFormat& format)
{
    // The index is looked up by name because each format numbers its own options. A format without
    // options, such as WAV, gives -1, which becomes 0.
    const auto options = format.getQualityOptions();
    const auto index = options.indexOf (dynamic_cast<juce::OggVorbisAudioFormat*> (&format) != nullptr ? "192 kbps"
                                                                                                       : "5 (Default)");
    return juce::jmax (0, index);
}

/** The system's description of errno. */
juce::String systemError()
{
    return juce::String (std::strerror (errno));
}

juce::String named (const juce::File& file, const juce::String& cause)
{
    return file.getFullPathName() + ": " + cause;
}

// Compares device and inode, which stat takes from the target of a symbolic link, so a link or a
// second hard link to a file counts as that file. If either file does not exist the answer is
// false.
bool sameFile (const juce::File& a, const juce::File& b)
{
    struct stat sa {}, sb {};
    return ::stat (a.getFullPathName().toRawUTF8(), &sa) == 0 && ::stat (b.getFullPathName().toRawUTF8(), &sb) == 0
           && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// One decimal is kept: 441000 samples at 44100 Hz read "10.0 s".
juce::String seconds (juce::int64 samples, double rate)
{
    return juce::String ((double) samples / rate, 1) + " s";
}

/** For the formats whose samples lie uncompressed in the file, how many of the
    samples its header announces the file really holds; -1 for the others. */
juce::int64 samplesHeld (const juce::File& input)
{
    std::unique_ptr<juce::AudioFormat> format;
    if (input.hasFileExtension (".wav;.bwf"))
        format = std::make_unique<juce::WavAudioFormat>();
    else if (input.hasFileExtension (".aif;.aiff"))
        format = std::make_unique<juce::AiffAudioFormat>();
    else
        return -1;

    // A map of the whole data is clipped to the file's end.
    std::unique_ptr<juce::MemoryMappedAudioFormatReader> mapped (format->createMemoryMappedReader (input));
    // A header that cannot be parsed or a file that cannot be mapped gives -1 too, and openInput()
    // then skips its length test.
    if (mapped == nullptr || ! mapped->mapEntireFile())
        return -1;
    return mapped->getMappedSection().getEnd();
}

/** Renames the finished file to the output: without overwriting, atomically refused
    when the output has appeared meanwhile. Empty, or why it failed. */
juce::String moveInto (const juce::File& temporary, const juce::File& output, bool overwrite)
{
    const auto* from = temporary.getFullPathName().toRawUTF8();
    const auto* to = output.getFullPathName().toRawUTF8();
    // Both names lie in one directory, so the rename replaces or creates the output in a single
    // step, with no half-written file to be seen under its name.
    int status = overwrite ? std::rename (from, to) : ::renameat2 (AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);

    // File systems without the exclusive rename: checked just before.
    if (status != 0 && ! overwrite && errno == EINVAL)
        status = output.exists() ? (errno = EEXIST, -1) : std::rename (from, to);

    if (status == 0)
        return {};
    // The fallback above sets errno to EEXIST itself, so an output found by either route gets the
    // same message. No other system call may come between the failed rename and this line, or
    // errno would be lost.
    return errno == EEXIST ? juce::String ("already exists") : "cannot be written: " + systemError();
}
} // namespace

ExportJob::ExportJob (Request r) : request (std::move (r)) {}

juce::String ExportJob::writableExtensions()
{
    return ".wav;.aif;.aiff;.flac;.ogg;.oga";
}

juce::String ExportJob::describeUnwritableFormat (const juce::File& output, int bits)
{
    const auto format = writerFormatFor (output);

    if (format == nullptr)
        return named (output, "no format is written for the extension \"" + output.getFileExtension()
                                  + "\" (.wav, .aiff, .flac and .ogg are)");

    // Vorbis stores no samples of a fixed size, so any value of bits passes here and the test
    // below does not apply.
    if (dynamic_cast<juce::OggVorbisAudioFormat*> (format.get()) != nullptr)
        return {};

    // 32-bit WAV samples are floating point, the other sizes integers; 8 bits are
    // not offered.
    auto allowed = format->getPossibleBitDepths();
    allowed.removeAllInstancesOf (8);

    // For example, 32 bits for a .flac output is refused with "16 or 24" as the sizes on offer,
    // while the same request passes for .wav.
    if (! allowed.contains (bits))
    {
        juce::StringArray names;
        for (auto b : allowed)
            names.add (b == 32 ? "32 (floating point)" : juce::String (b));
        return named (output, "a " + format->getFormatName() + " holds samples of " + names.joinIntoString (" or ")
                                  + " bits, not " + juce::String (bits));
    }
    return {};
}

juce::String ExportJob::describeRefusal (const juce::File& output, const juce::Array<juce::File>& inputs,
                                         bool overwrite)
{
    // Tested before the overwrite flag is looked at, so that asking to overwrite cannot let an
    // input through. Equal paths are refused even where stat fails, as for an input that does not
    // exist.
    for (const auto& input : inputs)
        if (output == input || sameFile (output, input))
            return named (output, "is an input; inputs are never written");

    // A directory also exists, so with overwriting asked for it would pass the next test.
    if (output.isDirectory())
        return named (output, "is a directory");

    if (output.exists() && ! overwrite)
        return named (output, "already exists");

    const auto directory = output.getParentDirectory();
    if (! directory.isDirectory())
        return named (output, "its directory " + directory.getFullPathName() + " does not exist");

    // Creating the temporary file and renaming it both change the directory, which takes write and
    // search permission on it, not on the output.
    if (::access (directory.getFullPathName().toRawUTF8(), W_OK | X_OK) != 0)
        return named (output, "its directory " + directory.getFullPathName() + " is not writable: "
                                  + systemError());
    return {};
}

// Returns a reader and leaves `why` alone, or returns null and sets `why`; run() relies on this,
// since it looks at `why` and not at the reader.
std::unique_ptr<juce::AudioFormatReader> ExportJob::openInput (const juce::File& input, juce::String& why)
{
    // As the player opens a file, with the player's reasons for refusing one; a
    // directory is named as such.
    if (input.isDirectory())
    {
        why = named (input, "is a directory, not a sound file");
        return {};
    }

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    auto opened = FileAudioSource::open (input, formats);

    if (opened.reader == nullptr)
        why = named (input, FileAudioSource::describe (opened.refusal));
    else if (const auto held = samplesHeld (input); held >= 0 && held < opened.reader->lengthInSamples)
    {
        // With 441000 samples announced at 44100 Hz and 220500 held, the message says 5.0 s of the
        // 10.0 s. Without this test a truncated file would be accepted at its announced length.
        why = named (input, "the file is cut short: it holds " + seconds (held, opened.reader->sampleRate) + " of the "
                                + seconds (opened.reader->lengthInSamples, opened.reader->sampleRate)
                                + " its header announces");
        opened.reader.reset();
    }

    return std::move (opened.reader);
}

juce::Result ExportJob::run (const Progress& progress)
{
    // Cleared so that a second run of the same job does not report the cancel of the first.
    cancelled = false;
    juce::String why = describeUnwritableFormat (request.output, request.bitsPerSample);

    if (why.isEmpty())
        why = describeRefusal (request.output, { request.input }, request.overwrite);

    if (why.isEmpty())
        if (auto cause = OfflineRenderer::describeUnplayable (request.speed, request.pitch); cause.isNotEmpty())
            why = named (request.input, cause);

    std::unique_ptr<juce::AudioFormatReader> reader;
    if (why.isEmpty())
        reader = openInput (request.input, why);

    // The release hands the reader over as a raw pointer, and write() must take ownership of it at
    // once.
    return why.isNotEmpty() ? juce::Result::fail (why) : write (reader.release(), progress);
}

juce::Result ExportJob::write (juce::AudioFormatReader* reader, const Progress& progress)
{
    // Read before the renderer takes the reader. The range goes from seconds to the input's
    // samples, rounded to the nearest: 1.5 s at 44100 Hz is sample 66150. An empty range stays
    // empty.
    const auto rate = reader->sampleRate;
    const juce::Range<juce::int64> range (std::llround (request.range.getStart() * rate),
                                          std::llround (request.range.getEnd() * rate));
    OfflineRenderer renderer (std::unique_ptr<juce::AudioFormatReader> (reader), request.speed, request.pitch, range);
    const auto& output = request.output;

    // Deleted on the way out unless renamed to the output.
    juce::TemporaryFile temporary (output, juce::TemporaryFile::useHiddenFile);
    // Declared after the temporary file, as the writer is, so that on each early return the stream
    // is closed before the file is deleted.
    auto stream = std::make_unique<juce::FileOutputStream> (temporary.getFile());
    if (stream->failedToOpen())
        return juce::Result::fail (named (output, "cannot be written: " + stream->getStatus().getErrorMessage()));

    const auto format = writerFormatFor (output);
    // Kept because the writer will own the stream, while its status is still needed for error
    // messages.
    auto* const out = stream.get();
    std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (
        out, renderer.getSampleRate(), (unsigned int) renderer.getNumChannels(), request.bitsPerSample, {},
        qualityFor (*format)));
    // On failure the stream has not been taken over, so the unique_ptr still deletes it.
    if (writer == nullptr)
        return juce::Result::fail (named (output, format->getFormatName() + " cannot hold this sound ("
                                                      + juce::String (renderer.getNumChannels()) + " channels at "
                                                      + juce::String (renderer.getSampleRate()) + " Hz)"));
    stream.release(); // the writer's now

    juce::AudioBuffer<float> block (renderer.getNumChannels(), OfflineRenderer::blockSize);

    // The renderer returns how many samples it put in the block, and 0 ends the loop. The last
    // block may be partly filled, hence n and not the block's size in the write.
    for (int n; (n = renderer.renderNextBlock (block)) > 0;)
    {
        if (! writer->writeFromAudioSampleBuffer (block, 0, n) || out->getStatus().failed())
            return juce::Result::fail (named (output, "cannot be written: " + out->getStatus().getErrorMessage()));

        // Position and length are both in output samples: 110250 of 441000 at 44100 Hz reports
        // 0.25 and 2.5 s.
        const auto done = (double) renderer.getPosition();
        if (progress != nullptr && ! progress (done / (double) renderer.getLengthInSamples(), done / renderer.getSampleRate()))
        {
            // Tells a cancel from a failure, as both return a failed result. The temporary file
            // goes when this scope is left.
            cancelled = true;
            return juce::Result::fail (named (output, "cancelled"));
        }
    }

    writer->flush();
    out->flush();
    // Copied before the writer is reset, because that deletes the stream and leaves `out`
    // dangling. The reset has to come before the rename, so that the file is complete and closed
    // when it appears under its final name.
    const auto status = out->getStatus();
    writer.reset();

    if (status.failed())
        return juce::Result::fail (named (output, "cannot be written: " + status.getErrorMessage()));

    if (auto cause = moveInto (temporary.getFile(), output, request.overwrite); cause.isNotEmpty())
        return juce::Result::fail (named (output, cause));

    return juce::Result::ok();
}
