// razuzid-render as a user runs it: the real binary, started with arguments, its
// exit status, standard error and the files it leaves judged.

#include "app_test_support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Each test fills a fresh temporary directory with generated sounds or deliberately broken files,
// starts the renderer there as a child process and judges it from outside. The fixture's run()
// gathers the exit status and both output streams into an Outcome; listing() then shows which
// files remain, and readerOf() and samplesOf() decode what was written. The expectations rest on
// three exit statuses besides success: 2 for arguments that make no sense, 1 for files that could
// not be rendered, 130 for an interrupt. Error texts are matched literally, so rewording a message
// in the tool means changing it here too.
extern char** environ;

namespace
{
// Sample rate of the generated inputs. The expected lengths below derive from it: a tone of one
// second holds 44100 samples.
constexpr double rate = 44100.0;

struct Outcome
{
    // Stays -1 when the process could not be started. An exit status lies between 0 and 255, so no
    // expectation can mistake -1 for one.
    int status = -1;
    juce::String out, err;
};

class RenderCommandTest : public ::testing::Test
{
protected:
    // createTempFile only picks an unused name; nothing exists on disk until SetUp makes a
    // directory of it. GoogleTest builds a new fixture for each test, so tests share no files.
    juce::File directory = juce::File::createTempFile ("render-command");

    void SetUp() override { ASSERT_TRUE (directory.createDirectory()); }
    void TearDown() override
    {
        ::chmod (directory.getFullPathName().toRawUTF8(), 0755);
        directory.deleteRecursively();
    }

    juce::File file (const juce::String& name) const { return directory.getChildFile (name); }

    /** A stereo tone of 441 Hz on the left and 1234.5 Hz on the right. */
    juce::File tone (const juce::String& name, double seconds = 1.0)
    {
        // Truncates to whole samples: 0.5 s gives 22050.
        const auto length = (int) (seconds * rate);
        juce::AudioBuffer<float> tones (2, length);
        tones.copyFrom (0, 0, razuzidtest::sine (1, length, 441.0, rate), 0, 0, length);
        tones.copyFrom (1, 0, razuzidtest::sine (1, length, 1234.5, rate), 0, 0, length);
        const auto f = file (name);
        // EXPECT rather than ASSERT, as GoogleTest's ASSERT macros return without a value and so
        // only compile in functions returning void.
        EXPECT_TRUE (razuzidtest::writeAudioFile (f, tones, rate, 16));
        return f;
    }

    /** Runs razuzid-render in the directory. With `interruptWhen`, sends it SIGINT
        once the condition holds. */
    Outcome run (const juce::StringArray& arguments, const std::function<bool()>& interruptWhen = nullptr)
    {
        // The captured streams go beside the directory, not into it, so that listing() shows only
        // what the test and the tool put there.
        const auto outFile = directory.getSiblingFile (directory.getFileName() + ".out");
        const auto errFile = directory.getSiblingFile (directory.getFileName() + ".err");

        // Owns the text that argv points into. It must be complete before the first pointer is
        // taken, since a growing vector moves its strings and would leave earlier pointers
        // dangling.
        std::vector<std::string> words { RAZUZID_RENDER_PATH };
        for (const auto& a : arguments)
            words.push_back (a.toStdString());
        std::vector<char*> argv;
        for (auto& w : words)
            argv.push_back (w.data());
        // posix_spawn finds the end of the arguments by this null pointer.
        argv.push_back (nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        // Opened in the child as its descriptor 1. The path is absolute, so the change of working
        // directory below doesn't affect it.
        posix_spawn_file_actions_addopen (&actions, 1, outFile.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen (&actions, 2, errFile.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const auto cwd = juce::File::getCurrentWorkingDirectory();
        // The child inherits the working directory at the moment it is spawned, which lets tests
        // pass bare names such as "in.wav". The setting belongs to the whole test process, hence
        // the return to the former one straight after the spawn.
        directory.setAsCurrentWorkingDirectory();
        pid_t pid = -1;
        // Returns an error number instead of setting errno; pid is only meaningful when it is 0.
        const int spawned = posix_spawn (&pid, argv[0], &actions, nullptr, argv.data(), environ);
        cwd.setAsCurrentWorkingDirectory();
        posix_spawn_file_actions_destroy (&actions);

        Outcome outcome;
        if (spawned != 0)
        {
            ADD_FAILURE() << "cannot start " << RAZUZID_RENDER_PATH;
            return outcome;
        }

        // Polls every 5 ms, up to 24000 times, about two minutes. The signal is sent even when the
        // condition never came true, so that waitpid below isn't left waiting for a long render. A
        // child that has already ended keeps its pid until waitpid collects it, so the signal
        // can't reach an unrelated process.
        if (interruptWhen != nullptr)
        {
            // Bounded so that a tool that never gets there fails the test instead of hanging.
            for (int waited = 0; waited < 120000 && ! interruptWhen(); waited += 5)
                ::usleep (5000);
            ::kill (pid, SIGINT);
        }

        int status = 0;
        ::waitpid (pid, &status, 0);
        // Follows the shell's convention for a process ended by a signal: SIGINT is 2, which gives
        // 130.
        outcome.status = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
        outcome.out = outFile.loadFileAsString();
        outcome.err = errFile.loadFileAsString();
        // The streams lie outside the directory, so TearDown would not remove them.
        outFile.deleteFile();
        errFile.deleteFile();
        return outcome;
    }

    /** Every file in the directory, hidden ones included. */
    juce::StringArray listing() const
    {
        juce::StringArray names;
        for (const auto& entry : juce::RangedDirectoryIterator (directory, false, "*", juce::File::findFilesAndDirectories))
            names.add (entry.getFile().getFileName());
        // Directory iteration promises no order; a case-sensitive sort lets tests compare with a
        // literal list.
        names.sort (false);
        return names;
    }
};

// The caller owns the reader. It is null when the file can't be opened or none of JUCE's basic
// formats recognises it.
std::unique_ptr<juce::AudioFormatReader> readerOf (const juce::File& f)
{
    juce::AudioFormatManager manager;
    manager.registerBasicFormats();
    return std::unique_ptr<juce::AudioFormatReader> (manager.createReaderFor (f));
}

// An unreadable file gives a buffer of 0 channels and 0 samples, so a check of the sample count
// fails instead of a null reader being used.
juce::AudioBuffer<float> samplesOf (const juce::File& f)
{
    auto reader = readerOf (f);
    juce::AudioBuffer<float> b (reader == nullptr ? 0 : (int) reader->numChannels,
                                reader == nullptr ? 0 : (int) reader->lengthInSamples);
    if (reader != nullptr)
        reader->read (&b, 0, b.getNumSamples(), 0, true, true);
    return b;
}

TEST_F (RenderCommandTest, UsageErrorsEndWithStatusTwoAndSayWhat)
{
    // Both inputs exist, so a complaint can only concern the arguments and not a missing file.
    tone ("in.wav");
    tone ("other.wav");

    // The two rows on speed divided by pitch keep each value within its own range and break only
    // the ratio: 10 / 0.45 is about 22.2 and 0.1 / 2.2 about 0.045. The ratios 20 and 0.05 are
    // accepted, as the corner cases of the format test show.
    const struct
    {
        juce::StringArray arguments;
        const char* message;
    } cases[] = {
        { {},                                              "no input given" },
        { { "in.wav" },                                    "no output given" },
        { { "in.wav", "-o" },                              "-o needs a value" },
        { { "--bogus", "in.wav", "-o", "x.wav" },          "unknown option --bogus" },
        { { "in.wav", "-o", "x.wav", "--speed", "fast" },  "--speed: \"fast\" is not a number" },
        { { "in.wav", "-o", "x.wav", "--speed", "5000%" }, "the speed must lie between 10% and 1000%" },
        { { "in.wav", "-o", "x.wav", "--semitones", "53" }, "the pitch must lie between" },
        { { "in.wav", "-o", "x.wav", "--pitch", "0.09" },  "the pitch must lie between" },
        { { "in.wav", "-o", "x.wav", "--speed", "10", "--pitch", "0.45" }, "the speed divided by the pitch" },
        { { "in.wav", "-o", "x.wav", "--speed", "0.1", "--pitch", "2.2" }, "the speed divided by the pitch" },
        { { "in.wav", "-o", "x.wav", "--bits", "20" },     "--bits takes 16, 24 or 32" },
        { { "in.wav", "-o", "x.flac", "--bits", "32" },    "a FLAC file holds samples of 16 or 24 bits, not 32" },
        { { "in.wav", "-o", "x.mp3" },                     "no format is written for the extension \".mp3\"" },
        { { "in.wav", "-o", "x.wav", "--jobs", "0" },      "--jobs takes a whole number" },
        { { "in.wav", "-o", "x.wav", "--force=yes" },      "--force takes no value" },
        { { "in.wav", "other.wav", "-o", "x.wav" },        "with several inputs the output must be an existing directory" },
        { { "in.wav", "other.wav", "-o", ".", "--format", "mp3" }, "--format takes wav, aiff, flac or ogg" },
    };

    for (const auto& c : cases)
    {
        // Adds the arguments to a failure's message, which would otherwise not tell which row
        // failed.
        SCOPED_TRACE (c.arguments.joinIntoString (" "));
        const auto outcome = run (c.arguments);
        EXPECT_EQ (outcome.status, 2);
        EXPECT_TRUE (outcome.err.contains (juce::String ("razuzid-render: ") + c.message)) << outcome.err;
        EXPECT_TRUE (outcome.err.contains ("--help")) << outcome.err;
    }
    // A refused command line must not have created its output, not even an empty one.
    EXPECT_EQ (listing(), juce::StringArray ({ "in.wav", "other.wav" }));
}

TEST_F (RenderCommandTest, HelpAndVersion)
{
    // Help that was asked for belongs on standard output with status 0, whereas the usage errors
    // above go to standard error.
    const auto help = run ({ "--help" });
    EXPECT_EQ (help.status, 0);
    for (const auto* option : { "--output", "--speed", "--semitones", "--cents", "--pitch", "--bits", "--jobs",
                                "--force", "--quiet", "--version", "--help", "Exit status", "Example" })
        EXPECT_TRUE (help.out.contains (option)) << option;

    const auto version = run ({ "--version" });
    EXPECT_EQ (version.status, 0);
    EXPECT_TRUE (version.out.startsWith ("razuzid-render 0.")) << version.out;
}

TEST_F (RenderCommandTest, WritesEveryFormatAndSampleSizeAtTheSpeedAsked)
{
    tone ("in.wav");

    const struct
    {
        const char* output;
        juce::StringArray options;
        // Rows without --bits expect 24, the default. The 0 for Ogg is never compared, as the loop
        // skips the sample size for that format.
        int bits;
        // Input length divided by speed: 44100 / 0.8 = 55125 and 44100 / 1.25 = 35280.
        // Transposition leaves it alone, so 1000% with -12 semitones still gives 44100 / 10 =
        // 4410.
        int length;
    } cases[] = {
        { "a.wav",  { "--speed", "80%" },        24, 55125 },
        { "b.wav",  { "-s", "0.8", "--bits", "16" }, 16, 55125 },
        { "c.wav",  { "--speed=2", "--bits=32" }, 32, 22050 },
        { "d.aiff", { "--speed", "125%" },        24, 35280 },
        { "e.flac", { "--bits", "16" },           16, 44100 },
        { "f.ogg",  { "--speed", "0.5" },          0, 88200 },
        // The player's corners: 1000 % an octave down and 10 % an octave up.
        { "g.wav",  { "--speed", "1000%", "--semitones", "-12" }, 24, 4410 },
        { "h.wav",  { "--speed", "10%", "--semitones", "12" },    24, 441000 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.output);
        juce::StringArray arguments { "in.wav", "-o", c.output };
        arguments.addArray (c.options);
        const auto outcome = run (arguments);
        ASSERT_EQ (outcome.status, 0) << outcome.err;

        auto reader = readerOf (file (c.output));
        ASSERT_NE (reader, nullptr);
        if (! juce::String (c.output).endsWith (".ogg"))
        {
            EXPECT_EQ ((int) reader->bitsPerSample, c.bits);
            // Only 32-bit output is floating point; 16 and 24 bits are integers.
            EXPECT_EQ (reader->usesFloatingPointData, c.bits == 32);
        }
        EXPECT_EQ ((int) reader->numChannels, 2);
        EXPECT_EQ (reader->sampleRate, rate);
        EXPECT_NEAR ((double) reader->lengthInSamples, c.length, 2048) << "the decoder may pad the last page";
        // Plain lines on a standard error that is no terminal.
        EXPECT_TRUE (outcome.err.contains (juce::String (c.output) + ": written")) << outcome.err;
    }
}

TEST_F (RenderCommandTest, SemitonesCentsAndPitchFactorAreOneTransposition)
{
    tone ("in.wav");

    // All four mean a factor of 2: 12 semitones and 1200 cents are one octave, and 13 semitones
    // less the 100 cents added in the loop are 12 again. Output in 32-bit float keeps small
    // differences that rounding to integers could hide.
    for (const auto& [name, option, value] : { std::tuple { "semitones.wav", "--semitones", "12" },
                                               std::tuple { "cents.wav", "--cents", "1200" },
                                               std::tuple { "pitch.wav", "--pitch", "2" },
                                               std::tuple { "mixed.wav", "--semitones", "13" } })
    {
        juce::StringArray arguments { "in.wav", "-o", name, option, value, "--bits", "32" };
        if (juce::String (name) == "mixed.wav")
            arguments.addArray ({ "--cents", "-100" });
        ASSERT_EQ (run (arguments).status, 0) << name;
    }

    const auto reference = samplesOf (file ("pitch.wav"));
    // Doubling the pitch at unchanged speed must keep the duration.
    ASSERT_EQ (reference.getNumSamples(), 44100);
    for (const auto* name : { "semitones.wav", "cents.wav", "mixed.wav" })
    {
        const auto other = samplesOf (file (name));
        ASSERT_EQ (other.getNumSamples(), reference.getNumSamples()) << name;
        // Compared bit for bit, without tolerance, so the options must arrive at exactly the same
        // factor and not merely a close one.
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_EQ (std::memcmp (other.getReadPointer (ch), reference.getReadPointer (ch),
                                    sizeof (float) * (size_t) reference.getNumSamples()), 0) << name;
    }
}

TEST_F (RenderCommandTest, QuietPrintsNothingAndForceReplaces)
{
    tone ("in.wav");
    // Text instead of sound, so that an untouched file and a replaced one are easy to tell apart.
    ASSERT_TRUE (file ("out.wav").replaceWithText ("not a sound"));

    // Quiet silences progress but not errors: the refusal is still the one line on standard error,
    // naming the full path although a relative one was given.
    const auto refused = run ({ "in.wav", "-o", "out.wav", "--quiet" });
    EXPECT_EQ (refused.status, 1);
    EXPECT_EQ (refused.err.trim(), "razuzid-render: " + file ("out.wav").getFullPathName() + ": already exists");
    EXPECT_EQ (file ("out.wav").loadFileAsString(), "not a sound");

    const auto forced = run ({ "in.wav", "-o", "out.wav", "-q", "--force" });
    EXPECT_EQ (forced.status, 0);
    EXPECT_EQ (forced.err, "");
    EXPECT_EQ (samplesOf (file ("out.wav")).getNumSamples(), 44100);
    EXPECT_EQ (listing(), juce::StringArray ({ "in.wav", "out.wav" }));
}

TEST_F (RenderCommandTest, NeverWritesAnInput)
{
    const auto input = tone ("in.wav");
    const auto before = input.loadFileAsString();
    ASSERT_TRUE (input.createSymbolicLink (file ("link.wav"), false));

    // Three ways to reach the same file: its name, a path with a dot, and a symbolic link. With
    // --force, the refusal can't come from the check for existing outputs.
    for (const auto& output : { "in.wav", "./in.wav", "link.wav" })
    {
        SCOPED_TRACE (output);
        const auto outcome = run ({ "in.wav", "-o", output, "--force" });
        EXPECT_EQ (outcome.status, 1);
        EXPECT_TRUE (outcome.err.contains ("is an input; inputs are never written")) << outcome.err;
    }

    // Into the input's own directory, keeping its name and format.
    const auto outcome = run ({ "in.wav", "-o", ".", "--force" });
    EXPECT_EQ (outcome.status, 1);
    EXPECT_TRUE (outcome.err.contains ("is an input")) << outcome.err;

    EXPECT_EQ (input.loadFileAsString(), before);
    EXPECT_EQ (listing(), juce::StringArray ({ "in.wav", "link.wav" }));
}

TEST_F (RenderCommandTest, AnOutputThatCannotBeWrittenLeavesNothing)
{
    tone ("in.wav");
    const auto locked = file ("locked");
    ASSERT_TRUE (locked.createDirectory());
    ::chmod (locked.getFullPathName().toRawUTF8(), 0555);

    // The superuser writes into any directory; the system's process directory takes
    // no file from anyone.
    const bool lockedHolds = ::access (locked.getFullPathName().toRawUTF8(), W_OK) != 0;
    // Where permissions don't bind the user running the tests, the locked directory would accept
    // the file, so a path under /proc takes its place.
    const auto unwritable = lockedHolds ? locked.getChildFile ("out.wav") : juce::File ("/proc/razuzid-render-test.wav");

    // The second output fails for another reason: its parent directory doesn't exist, and the tool
    // isn't expected to create it.
    for (const auto& output : { unwritable, file ("missing/out.wav") })
    {
        SCOPED_TRACE (output.getFullPathName());
        const auto outcome = run ({ "in.wav", "-o", output.getFullPathName() });
        EXPECT_EQ (outcome.status, 1);
        // startsWith, so nothing such as a progress line may come before the error.
        EXPECT_TRUE (outcome.err.startsWith ("razuzid-render: " + output.getFullPathName() + ": ")) << outcome.err;
        EXPECT_EQ (outcome.err.trim().indexOfChar ('\n'), -1) << "one line";
        EXPECT_FALSE (output.exists());
    }
    EXPECT_EQ (locked.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

TEST_F (RenderCommandTest, AnInterruptLeavesNoPartialFile)
{
    // At a quarter of the speed, 30 s of input become 120 s of output, which gives the 5 ms
    // polling time to catch the render under way.
    tone ("in.wav", 30.0);

    // Interrupted while the output is being written: its temporary file exists.
    const auto outcome = run ({ "in.wav", "-o", "out.wav", "--speed", "0.25" }, [this] {
        // The input alone counts 1, so a second entry means the tool has begun to write.
        return listing().size() > 1;
    });

    EXPECT_EQ (outcome.status, 130);
    EXPECT_TRUE (outcome.err.contains ("interrupted")) << outcome.err;
    EXPECT_EQ (listing(), juce::StringArray ({ "in.wav" }));
}

TEST_F (RenderCommandTest, BadInputsAreNamedWithTheirCauseAndTheOthersStillWritten)
{
    tone ("good.wav");
    ASSERT_TRUE (file ("empty.wav").create());
    juce::MemoryBlock noise (20000);
    // The fixed seed makes the noise the same in every run, and so the cause the tool reports for
    // it.
    juce::Random (7).fillBitsRandomly (noise.getData(), noise.getSize());
    ASSERT_TRUE (file ("noise.wav").replaceWithData (noise.getData(), noise.getSize()));
    // The same text under two extensions, with different causes expected: under .flac it counts as
    // a damaged sound file, under .doc as no audio file at all.
    ASSERT_TRUE (file ("text.flac").replaceWithText ("no sound here"));
    ASSERT_TRUE (file ("text.doc").replaceWithText ("no sound here"));
    tone ("cut.wav");
    {
        juce::MemoryBlock whole;
        file ("cut.wav").loadFileAsData (whole);
        // The header at the start survives and still announces 1.0 s. At 4 bytes per stereo frame
        // the tone has 176400 bytes of samples, of which about half remain, hence the 0.5 s in the
        // message.
        ASSERT_TRUE (file ("cut.wav").replaceWithData (whole.getData(), whole.getSize() / 2));
    }
    ASSERT_TRUE (file ("folder.wav").createDirectory());
    const auto outputs = file ("outputs");
    ASSERT_TRUE (outputs.createDirectory());

    // The good input comes last, so it is only written if the tool carries on past the seven
    // failures. The status is 1 all the same.
    const auto outcome = run ({ "empty.wav", "noise.wav", "text.flac", "text.doc", "cut.wav", "folder.wav", "absent.wav",
                                "good.wav", "-o", "outputs" });
    EXPECT_EQ (outcome.status, 1);

    const struct
    {
        const char* name;
        const char* cause;
    } expected[] = {
        { "empty.wav", "the file is empty" },
        { "noise.wav", "the file is damaged" },
        { "text.flac", "the file is damaged" },
        { "text.doc", "not an audio file" },
        { "cut.wav", "the file is cut short: it holds 0.5 s of the 1.0 s its header announces" },
        { "folder.wav", "is a directory, not a sound file" },
        { "absent.wav", "the file is gone" },
    };
    // Looks for each message anywhere in the output, leaving the order of the lines open.
    for (const auto& e : expected)
        EXPECT_TRUE (outcome.err.contains ("razuzid-render: " + file (e.name).getFullPathName() + ": " + e.cause))
            << e.name << "\n" << outcome.err;

    // Exactly one entry: the failed inputs may leave neither empty nor partial outputs behind.
    EXPECT_EQ (outputs.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);
    EXPECT_EQ (samplesOf (outputs.getChildFile ("good.wav")).getNumSamples(), 44100);
}

TEST_F (RenderCommandTest, FourJobsWriteWhatOneJobWrites)
{
    juce::StringArray inputs;
    // Lengths from 0.5 s to 1.0 s in steps of 0.1 s give the jobs unequal work, and there are more
    // inputs than jobs.
    for (int i = 0; i < 6; ++i)
        inputs.add (tone ("in" + juce::String (i) + ".wav", 0.5 + 0.1 * i).getFileName());

    const auto one = file ("one"), four = file ("four");
    ASSERT_TRUE (one.createDirectory() && four.createDirectory());

    for (const auto& [into, jobs] : { std::pair { one, "1" }, std::pair { four, "4" } })
    {
        // A copy, so that the options of the first run don't pile up in the second.
        auto arguments = inputs;
        arguments.addArray ({ "-o", into.getFileName(), "--jobs", jobs, "--speed", "1.25", "--format", "flac" });
        const auto outcome = run (arguments);
        ASSERT_EQ (outcome.status, 0) << outcome.err;
    }

    for (int i = 0; i < 6; ++i)
    {
        const auto name = "in" + juce::String (i) + ".flac";
        juce::MemoryBlock a, b;
        ASSERT_TRUE (one.getChildFile (name).loadFileAsData (a));
        ASSERT_TRUE (four.getChildFile (name).loadFileAsData (b));
        // Whole files are compared, headers included, so neither the samples nor the metadata may
        // depend on the number of jobs.
        EXPECT_TRUE (a == b) << name;
    }
    EXPECT_EQ (four.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 6);
}

} // namespace
