/*
 * Turns the command line into a RenderOptions and works out each input's output file. parse goes
 * through the arguments once, collecting inputs and option values and stopping at the first error,
 * and then checks what depends on several options together: the combined pitch, the output's kind
 * and its format. It reports failure only through the error text, so the caller must look at that
 * before using the result. outputFor relies on outputIsDirectory and format as parse left them.
 */
#include "RenderOptions.h"

#include "ExportJob.h"
#include "OfflineRenderer.h"

#include <cmath>
#include <cstdlib>

namespace
{
/** The whole text as a finite number, or false. */
bool readNumber (const juce::String& text, double& value)
{
    const auto trimmed = text.trim();
    const char* start = trimmed.toRawUTF8();
    char* end = nullptr;
    value = std::strtod (start, &end);
    // The end pointer must reach the terminator, so "12abc" is refused, and isfinite refuses the
    // "inf" and "nan" that strtod accepts.
    return trimmed.isNotEmpty() && end != start && *end == '\0' && std::isfinite (value);
}

/** A factor, or a percentage with its sign: "0.8" and "80%" are the same speed. */
bool readFactor (const juce::String& text, double& value)
{
    const bool percent = text.trim().endsWithChar ('%');
    // Only the sign is cut off here; readNumber trims what is left, so "80 %" reads as 0.8 too.
    if (! readNumber (percent ? text.trim().dropLastCharacters (1) : text, value))
        return false;
    if (percent)
        value /= 100.0;
    return true;
}

juce::File fileOf (const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}
} // namespace

// The error text must be empty on entry, since the loop runs only while it is. Options may stand
// before, between or after the inputs, and a repeated option with a value overrides the earlier
// one.
RenderOptions RenderOptions::parse (const juce::StringArray& arguments, juce::String& error)
{
    RenderOptions options;
    double semitones = 0.0, cents = 0.0, pitchFactor = 1.0;
    juce::String outputPath;
    bool optionsEnded = false;

    for (int i = 0; i < arguments.size() && error.isEmpty(); ++i)
    {
        auto argument = arguments[i];

        // A lone "-" counts as an option too and ends as unknown; after "--", names that begin
        // with a dash are inputs.
        if (optionsEnded || ! argument.startsWithChar ('-'))
        {
            options.inputs.add (fileOf (argument));
            continue;
        }

        // "--name=value" and "--name value" alike.
        juce::String name = argument, value;
        bool hasValue = false;
        // Only the first "=" splits, so "--output=a=b.wav" gives the value "a=b.wav"; "-o=b.wav"
        // is not split and is refused as unknown.
        if (argument.startsWith ("--") && argument.containsChar ('='))
        {
            name = argument.upToFirstOccurrenceOf ("=", false, false);
            value = argument.fromFirstOccurrenceOf ("=", false, false);
            hasValue = true;
        }

        static const juce::StringArray valued { "-o", "--output", "-s", "--speed", "--semitones", "--cents",
                                                "--pitch", "--bits", "-j", "--jobs", "--format" };
        // The next argument is taken whatever it looks like, so "--semitones -2" works without the
        // -2 being read as an option.
        if (valued.contains (name) && ! hasValue && i + 1 < arguments.size())
        {
            value = arguments[++i];
            hasValue = true;
        }

        if (valued.contains (name) != hasValue)
        {
            error = name + (hasValue ? " takes no value" : " needs a value");
            break;
        }

        const auto takeNumber = [&] (double& number, bool factor) {
            if (! (factor ? readFactor (value, number) : readNumber (value, number)))
                error = name + ": \"" + value + "\" is not a number";
        };
        if (name == "--")
            optionsEnded = true;
        else if (name == "-h" || name == "--help")
            options.action = Action::help;
        else if (name == "--version")
            options.action = Action::version;
        else if (name == "-o" || name == "--output")
            outputPath = value;
        else if (name == "-s" || name == "--speed")
            takeNumber (options.speed, true);
        else if (name == "--semitones")
            takeNumber (semitones, false);
        else if (name == "--cents")
            takeNumber (cents, false);
        else if (name == "--pitch")
            takeNumber (pitchFactor, true);
        else if (name == "--bits")
        {
            // Read with its fraction first, so 16.5 is refused and not cut to 16.
            double bits = 0.0;
            takeNumber (bits, false);
            if (error.isEmpty() && bits != 16.0 && bits != 24.0 && bits != 32.0)
                error = "--bits takes 16, 24 or 32 (floating-point WAV)";
            options.bitsPerSample = (int) bits;
        }
        else if (name == "-j" || name == "--jobs")
        {
            double jobs = 0.0;
            takeNumber (jobs, false);
            if (error.isEmpty() && ! (jobs >= 1.0 && jobs <= 256.0 && jobs == std::floor (jobs)))
                error = "--jobs takes a whole number from 1 to 256";
            options.jobs = (int) jobs;
        }
        else if (name == "--format")
            options.format = "." + value.trimCharactersAtStart (".").toLowerCase();
        else if (name == "-f" || name == "--force")
            options.force = true;
        else if (name == "-q" || name == "--quiet")
            options.quiet = true;
        else
            error = "unknown option " + name;
    }

    // Help and version need no input or output, so they leave before those checks; a bad option
    // beside them is still an error.
    if (error.isNotEmpty() || options.action != Action::render)
        return options;

    // 1200 cents make an octave, a factor of 2: 7 semitones and 0 cents give 2^(700/1200), about
    // 1.498, and with --pitch 2 about 2.997.
    options.pitch = pitchFactor * std::pow (2.0, (100.0 * semitones + cents) / 1200.0);

    if (options.inputs.isEmpty())
        error = "no input given";
    else if (outputPath.isEmpty())
        error = "no output given (-o OUTPUT)";
    else if (auto why = OfflineRenderer::describeUnplayable (options.speed, options.pitch); why.isNotEmpty())
        error = why;
    else
    {
        options.output = fileOf (outputPath);
        // The slash is looked for in the text as typed, because juce::File drops it.
        options.outputIsDirectory = options.output.isDirectory() || outputPath.endsWithChar ('/')
                                    || options.inputs.size() > 1;

        if (options.outputIsDirectory && ! options.output.isDirectory())
            error = "with several inputs the output must be an existing directory: " + options.output.getFullPathName();
        else if (options.format.isNotEmpty() && ! ExportJob::writableExtensions().contains (options.format))
            error = "--format takes wav, aiff, flac or ogg";
        else if (! options.outputIsDirectory || options.format.isNotEmpty())
        {
            // In a directory the outputs have no single name, so one is made up to carry the
            // extension. The error keeps only what follows the first ": "; an empty answer stays
            // empty and means no error.
            const auto sample = options.outputIsDirectory ? options.output.getChildFile ("x" + options.format) : options.output;
            error = ExportJob::describeUnwritableFormat (sample, options.bitsPerSample)
                        .fromFirstOccurrenceOf (": ", false, false);
        }
    }

    return options;
}

// Inputs with the same name in different folders, or with different extensions under --format, get
// the same output here; prepareTasks refuses the later one.
juce::File RenderOptions::outputFor (const juce::File& input) const
{
    if (! outputIsDirectory)
        return output;

    auto extension = format;
    if (extension.isEmpty())
        extension = input.hasFileExtension (ExportJob::writableExtensions()) ? input.getFileExtension().toLowerCase()
                                                                              : juce::String (".wav");
    return output.getChildFile (input.getFileNameWithoutExtension() + extension);
}

juce::String RenderOptions::helpText()
{
    // Printed as it stands, spaces and line breaks included. The defaults it names, 24 bits and 1
    // job, repeat the initial values in RenderOptions and must change with them.
    return R"(Usage: razuzid-render [options] INPUT... -o OUTPUT

Writes each sound file INPUT at another speed and pitch, as the player plays it.

  -o, --output PATH    the output file, whose extension names its format (.wav,
                       .aiff, .flac, .ogg); with several inputs, a directory
  -s, --speed X        speed as a factor or a percentage (0.8 or 80%), 10% to 1000%
      --semitones N    transpose by N semitones (may be fractional or negative)
      --cents N        transpose by N cents, added to the semitones
      --pitch F        pitch as a factor (1.5 is a fifth up), times the above
      --bits N         16 or 24 bits, or 32 for floating-point WAV (default 24);
                       Ogg Vorbis ignores it
      --format EXT     the extension of the outputs written into a directory
                       (default: the input's when it can be written, else wav)
  -j, --jobs N         render N inputs at a time (default 1)
  -f, --force          replace outputs that exist (never an input)
  -q, --quiet          print errors only
      --version        print the version
  -h, --help           print this help

Every output is written to a temporary file beside it and renamed when complete,
so a failure or Ctrl-C leaves nothing behind. An existing output is refused
unless --force is given.

Exit status: 0 when every output was written, 1 when an input failed (each
failure is named, the others are still written), 2 for a usage error, 130 when
interrupted.

Example: razuzid-render --speed 80% --semitones -2 lecture.flac -o lecture-slow.wav
)";
}
