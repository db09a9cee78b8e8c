// The loader opens files on a thread of its own: bad disk entries are refused
// with their reason while the message thread goes on running its queue, a
// newer request supersedes an older one, and the loader is destroyed at once
// while a probe still runs.

#include "FileLoader.h"
#include "FileNames.h"
#include "app_test_support.h"
#include "disk_entries.h"

#include <gtest/gtest.h>

#include <iostream>
#include <optional>

namespace
{

using razuzidtest::EntryKind;
using Refusal = FileAudioSource::Refusal;

// Drives a FileLoader against entries made in a fresh temporary directory and gathers what
// onResult delivers in a vector. A test makes its entries, asks for a load, then calls next(),
// which runs the message loop until the vector grows. The order of the members matters, since they
// are destroyed in reverse.
class FileLoaderTest : public ::testing::Test
{
protected:
    FileLoaderTest()
    {
        // The vector has no lock, so this relies on results being delivered while the test's own
        // thread runs the message loop.
        loader.onResult = [this] (FileLoader::Result r) { results.push_back (std::move (r)); };
    }

    // A destructor's body runs before the members are destroyed, so the directory is deleted while
    // the loader still exists.
    ~FileLoaderTest() override { directory.deleteRecursively(); }

    juce::File make (const std::string& nameBytes, EntryKind kind)
    {
        // The entry is made from the raw bytes, which need not be valid UTF-8; only the juce::File
        // goes through FileNames. A failed creation is recorded, yet the File is still returned.
        const auto path = razuzidtest::childPath (directory, nameBytes);
        EXPECT_TRUE (razuzidtest::makeEntry (path, kind)) << path;
        return juce::File (FileNames::fromBytes (path.data(), path.size()));
    }

    /** Waits for the next result, running the message loop meanwhile. */
    std::optional<FileLoader::Result> next()
    {
        // Counts only what arrives after this call: a result delivered by an earlier run of the
        // message loop is not returned.
        const auto before = results.size();

        if (! razuzidtest::runMessagesUntil ([&] { return results.size() > before; }, 60000))
            return std::nullopt;

        // The moved-from element stays in the vector, so results.size() remains the number of
        // results delivered so far.
        return std::move (results.back());
    }

    // First, so that JUCE is set up before the loader is built and shut down after it is gone.
    juce::ScopedJuceInitialiser_GUI gui;
    juce::File directory = juce::File::getSpecialLocation (juce::File::tempDirectory)
                               .getNonexistentChildFile ("razuzid-loader", {}, false);
    bool created = directory.createDirectory().wasOk();
    // Declared before the loader so that it outlives it: the callback writes here.
    std::vector<FileLoader::Result> results;
    FileLoader loader;
};

TEST_F (FileLoaderTest, RefusesEachBadEntryWithItsReasonWithoutStallingTheMessageThread)
{
    // `expected` lists every acceptable outcome; one match is enough.
    struct Case { std::string name; EntryKind kind; std::vector<Refusal> expected; };
    const std::vector<Refusal> plays { Refusal::none };
    const std::vector<Refusal> tooBig { Refusal::tooSlow, Refusal::damaged };

    // Three names are not valid UTF-8: a lone \xe9, the bytes \xff\xfe, and \xe2\x82, a three-byte
    // sequence cut short. A hex escape takes in every hex digit after it, so the character that
    // follows one must not be 0-9 or a-f.
    const Case cases[] = {
        { "pipe.wav",        EntryKind::pipe,        { Refusal::notRegularFile } },
        { "socket.flac",     EntryKind::socket,      { Refusal::notRegularFile } },
        { "device.mp3",      EntryKind::device,      { Refusal::notRegularFile } },
        { "zeros.flac",      EntryKind::hugeZeros,   tooBig },
        { "zeros.mp3",       EntryKind::hugeZeros,   tooBig },
        { "zeros.ogg",       EntryKind::hugeZeros,   tooBig },
        { "zeros.wav",       EntryKind::hugeZeros,   tooBig },
        // Random bytes may pass for an MP3 stream: whatever comes, it comes soon.
        { "random.flac",     EntryKind::randomBytes, { Refusal::damaged } },
        { "random.mp3",      EntryKind::randomBytes, { Refusal::damaged, Refusal::none } },
        { "random.ogg",      EntryKind::randomBytes, { Refusal::damaged } },
        { "random.wav",      EntryKind::randomBytes, { Refusal::damaged } },
        { "notes.txt",       EntryKind::text,        { Refusal::notAudio } },
        { "empty.wav",       EntryKind::empty,       { Refusal::empty } },
        { "~take1.wav",      EntryKind::tone,        plays },
        { "take\xe9.wav",    EntryKind::tone,        plays },
        { "\xff\xfe.flac",   EntryKind::tone,        plays },
        { "ends-in-\xe2\x82", EntryKind::text,       { Refusal::notAudio } },
        { "good.ogg",        EntryKind::tone,        plays },
    };

    razuzidtest::StallMeter stalls;
    double longest = 0.0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (FileNames::forDisplay (FileNames::fromBytes (c.name.data(), c.name.size())).toStdString());
        const auto file = make (c.name, c.kind);
        const auto started = juce::Time::getMillisecondCounterHiRes();

        // Reset after make(), so that the time spent creating the entry on this thread does not
        // count as a stall.
        stalls.reset();
        loader.load (file);
        const auto result = next();
        longest = juce::jmax (longest, stalls.longestMs());
        ASSERT_TRUE (result.has_value()) << "no result";

        EXPECT_EQ (result->opened.file, file);
        EXPECT_FALSE (result->stepped);
        EXPECT_NE (std::find (c.expected.begin(), c.expected.end(), result->opened.refusal), c.expected.end())
            << FileAudioSource::describe (result->opened.refusal);
        // Holds both ways: a reader comes exactly when there is no refusal.
        EXPECT_EQ (result->opened.reader != nullptr, result->opened.refusal == Refusal::none);

        std::cout << "[ loader   ] " << FileNames::forDisplay (file.getFileName())
                  << ": " << (result->opened.reader != nullptr ? "opened" : FileAudioSource::describe (result->opened.refusal))
                  << " after " << juce::roundToInt (juce::Time::getMillisecondCounterHiRes() - started) << " ms"
                  << std::endl;
    }

    // A hang would leave the message thread stopped for seconds: the bound
    // tells that from a responsive thread on a loaded machine, it is no speed
    // requirement.
    std::cout << "[ loader   ] longest message-thread stall: " << juce::roundToInt (longest) << " ms" << std::endl;
    EXPECT_LT (longest, 1500.0);
}

TEST_F (FileLoaderTest, StepsOverFilesThatDoNotPlayToTheFirstThatDoes)
{
    const std::vector<juce::File> candidates {
        make ("1.wav", EntryKind::pipe), make ("2.flac", EntryKind::hugeZeros),
        make ("3.wav", EntryKind::text), make ("4.wav", EntryKind::tone), make ("5.wav", EntryKind::tone),
    };

    loader.loadFirstPlayable (candidates);
    auto result = next();
    ASSERT_TRUE (result.has_value());
    EXPECT_TRUE (result->stepped);
    // 5.wav is a tone as well, so this also shows that the search keeps the first match, not the
    // last.
    EXPECT_EQ (result->opened.file, candidates[3]);
    EXPECT_NE (result->opened.reader, nullptr);

    // Nothing further plays: a step result with no file.
    loader.loadFirstPlayable ({ candidates[0], candidates[2] });
    result = next();
    ASSERT_TRUE (result.has_value());
    EXPECT_EQ (result->opened.file, juce::File());
    EXPECT_EQ (result->opened.reader, nullptr);
}

TEST_F (FileLoaderTest, ANewerRequestSupersedesTheOneBefore)
{
    const auto slow = make ("zeros.flac", EntryKind::hugeZeros);
    const auto good = make ("good.wav", EntryKind::tone);

    loader.load (slow);
    // The condition is never true, so the loop runs for its full time and the slow probe can get
    // under way before it is superseded.
    razuzidtest::runMessagesUntil ([] { return false; }, 50);
    loader.load (good);
    const auto result = next();
    ASSERT_TRUE (result.has_value());
    EXPECT_EQ (result->opened.file, good);

    // The superseded probe never reports.
    razuzidtest::runMessagesUntil ([] { return false; }, 500);
    // A late report from the slow file would make this 2, as would one delivered before the second
    // load.
    EXPECT_EQ (results.size(), 1u);
    EXPECT_FALSE (loader.isBusy());
}

TEST_F (FileLoaderTest, IsDestroyedAtOnceWhileAProbeRuns)
{
    // A loader of its own, since the fixture's cannot be destroyed in the middle of a test.
    auto other = std::make_unique<FileLoader>();
    other->onResult = [] (FileLoader::Result) { FAIL() << "a result after destruction"; };
    other->load (make ("zeros.flac", EntryKind::hugeZeros));
    razuzidtest::runMessagesUntil ([] { return false; }, 100);

    const auto started = juce::Time::getMillisecondCounterHiRes();
    // Only the destruction is timed; waiting here for the probe to finish would show up in `took`.
    other.reset();
    const auto took = juce::Time::getMillisecondCounterHiRes() - started;
    std::cout << "[ loader   ] destroyed during a probe in " << took << " ms" << std::endl;
    EXPECT_LT (took, 1000.0);

    // The probe's thread ends on its own and hands its result to nobody.
    razuzidtest::runMessagesUntil ([] { return false; }, 500);
}

} // namespace
