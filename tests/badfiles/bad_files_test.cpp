// The player's main component meets bad and unusual files: each is loaded as
// the file list or the chooser would load it while a thread renders the chain
// as the audio device does. Nothing may crash or hang; what can be decoded
// plays, what cannot is refused with the play button off and the previous
// file playing on, and every rendered sample stays finite.

#include "FileNames.h"
#include "MainContentComponent.h"
#include "app_test_support.h"
#include "bad_file_corpus.h"
#include "disk_entries.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <optional>

#include <unistd.h>

namespace
{

using razuzidtest::Outcome;

/** The real main component with the audio device closed; a thread of its own
    renders block after block, as the device would, and watches the sound. */
class Player : public MainContentComponent
{
public:
    Player()
    {
        deviceManager.closeAudioDevice();
        prepareToPlay (blockSize, 44100.0);
        renderer.startThread();
    }

    ~Player() override
    {
        // The transport's stop waits for a rendered block to acknowledge it.
        getChain().stop();
        renderer.stopThread (4000);
    }

    /** Blocks rendered so far, blocks that carried the tone, samples that were
        NaN or infinite, and the number of silent blocks in a row just now. */
    std::atomic<juce::int64> blocks { 0 }, loudBlocks { 0 }, nonFiniteSamples { 0 }, silentRun { 0 };

private:
    static constexpr int blockSize = 512;

    struct Renderer : juce::Thread
    {
        explicit Renderer (Player& p) : juce::Thread ("renderer"), player (p) {}

        void run() override
        {
            juce::AudioBuffer<float> block (2, blockSize);

            while (! threadShouldExit())
            {
                block.clear();
                player.getNextAudioBlock (juce::AudioSourceChannelInfo (block));

                float peak = 0.0f;
                juce::int64 nonFinite = 0;

                for (int ch = 0; ch < block.getNumChannels(); ++ch)
                    for (int n = 0; n < blockSize; ++n)
                    {
                        const float x = block.getSample (ch, n);
                        nonFinite += std::isfinite (x) ? 0 : 1;
                        peak = std::isfinite (x) ? juce::jmax (peak, std::abs (x)) : peak;
                    }

                player.nonFiniteSamples += nonFinite;
                player.loudBlocks += peak > 0.1f * razuzidtest::toneAmplitude ? 1 : 0;
                player.silentRun = peak < 1.0e-4f ? player.silentRun + 1 : 0;
                ++player.blocks;
                wait (1);
            }
        }

        Player& player;
    };

    Renderer renderer { *this };
};

class BadFilesTest : public ::testing::Test
{
protected:
    BadFilesTest()
    {
        corpusDirectory.createDirectory();
        otherDirectory.createDirectory();
    }

    ~BadFilesTest() override
    {
        corpusDirectory.deleteRecursively();
        otherDirectory.deleteRecursively();
    }

    /** The tone is heard in a block rendered from now on. */
    bool soundFollows()
    {
        const auto before = player.loudBlocks.load();
        return razuzidtest::runMessagesUntil ([&] { return player.loudBlocks > before; });
    }

    /** Rendering goes on: more blocks arrive. */
    bool renderingGoesOn()
    {
        const auto before = player.blocks.load();
        return razuzidtest::runMessagesUntil ([&] { return player.blocks > before + 4; });
    }

    /** Stops the transport and waits until what the phase vocoder still held
        has been played out (its delay is 5120 samples). */
    bool stopAndWaitForSilence()
    {
        player.getChain().stop();
        return razuzidtest::runMessagesUntil ([&] { return player.silentRun > 16; });
    }

    /** Plays a long tone from outside the corpus, the file that a refused file
        must leave playing. */
    bool playReference()
    {
        if (player.getChain().getCurrentFile() == reference && player.getChain().isPlaying())
            return true;

        return (reference.existsAsFile() || razuzidtest::writeLongTone (reference, 60.0))
               && player.loadFile (reference) && soundFollows();
    }

    razuzidtest::TemporaryHome home;
    juce::ScopedJuceInitialiser_GUI gui;
    const juce::File temporary = juce::File::getSpecialLocation (juce::File::tempDirectory);
    const juce::File corpusDirectory = temporary.getNonexistentChildFile ("razuzid-bad-files", {}, false);
    const juce::File otherDirectory = temporary.getNonexistentChildFile ("razuzid-good-files", {}, false);
    const juce::File reference = otherDirectory.getChildFile ("reference.wav");
    Player player;
};

const char* nameOf (Outcome outcome)
{
    switch (outcome)
    {
        case Outcome::refused: return "refused";
        case Outcome::plays:   return "plays";
        case Outcome::loads:   return "loads";
        case Outcome::either:  return "either";
    }

    return "?";
}

TEST_F (BadFilesTest, EachFileIsPlayedOrRefusedAndTheSoundNeverStops)
{
    const auto corpus = razuzidtest::writeCorpus (corpusDirectory);
    ASSERT_FALSE (corpus.empty()) << "the corpus could not be written";

    for (const auto& entry : corpus)
    {
        const auto& file = entry.file;
        SCOPED_TRACE (file.getFileName().toStdString() + " (" + nameOf (entry.outcome) + ")");

        bool loaded = false;

        if (entry.outcome == Outcome::refused)
        {
            ASSERT_TRUE (playReference());

            loaded = player.loadFile (file);

            EXPECT_FALSE (loaded);
            EXPECT_TRUE (player.getPlayButton().getToggleState()) << "the file playing before plays on";
            EXPECT_EQ (player.getChain().getCurrentFile(), reference);
            EXPECT_TRUE (player.getChain().isPlaying());
            EXPECT_TRUE (soundFollows()) << "the file playing before was interrupted";
        }
        else
        {
            ASSERT_TRUE (stopAndWaitForSilence());
            const auto before = player.getChain().getCurrentFile();

            loaded = player.loadFile (file);

            // A file shorter than a block may have played out, and turned the
            // button off at its end, before the check comes round.
            const bool on = player.getPlayButton().getToggleState();
            EXPECT_EQ (loaded ? on || player.getChain().hasStreamFinished() : on, loaded);
            EXPECT_EQ (player.getChain().getCurrentFile(), loaded ? file : before);

            if (entry.outcome != Outcome::either)
            {
                EXPECT_TRUE (loaded);
            }

            if (entry.outcome == Outcome::plays)
            {
                EXPECT_TRUE (soundFollows()) << "the file's tone is not heard";
            }
        }

        EXPECT_TRUE (renderingGoesOn());
        ASSERT_EQ (player.nonFiniteSamples.load(), 0) << "NaN or infinite samples rendered";

        std::cout << "[ corpus   ] " << file.getFileName().replace ("\n", "\\n") << ": "
                  << (loaded ? "loaded" : "refused") << std::endl;
    }

    std::cout << "[ corpus   ] " << corpus.size() << " files tried" << std::endl;
}

TEST_F (BadFilesTest, AFileRemovedOrCutShortWhileItPlaysLeavesTheSoundGoingOn)
{
    struct Case { const char* name; bool removed; };
    const Case cases[] = { { "removed.wav", true }, { "cut-short.wav", false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = corpusDirectory.getChildFile (c.name);
        ASSERT_TRUE (razuzidtest::writeLongTone (file, 60.0));
        ASSERT_TRUE (player.loadFile (file));
        ASSERT_TRUE (soundFollows());

        if (c.removed)
        {
            ASSERT_TRUE (file.deleteFile());
            // What was read ahead, and the file still open, keep it playing.
            EXPECT_TRUE (soundFollows());
            EXPECT_FALSE (player.loadFile (file));
            EXPECT_TRUE (player.getPlayButton().getToggleState()) << "the file playing before plays on";
            EXPECT_EQ (player.getChain().getCurrentFile(), file);
        }
        else
        {
            // Cut in place to its header: the reader runs into the end.
            ASSERT_TRUE (file.getSize() > 44 && truncate (file.getFullPathName().toRawUTF8(), 44) == 0);
        }

        EXPECT_TRUE (player.getChain().isPlaying());
        EXPECT_TRUE (renderingGoesOn());
        EXPECT_EQ (player.nonFiniteSamples.load(), 0);
    }
}

/** The browsed directory's entries as the user meets them: each double-clicked
    in the list, opened on the loader's thread while the rendering thread
    plays, and the message thread's longest stall measured meanwhile. */
class BadEntriesTest : public BadFilesTest
{
protected:
    BadEntriesTest() { entriesDirectory.createDirectory(); }
    // Whatever the entries are: deleteRecursively passes over the socket, and the directory stayed.
    ~BadEntriesTest() override
    {
        std::error_code ignored;
        std::filesystem::remove_all (entriesDirectory.getFullPathName().toStdString(), ignored);
    }

    juce::File make (const std::string& nameBytes, razuzidtest::EntryKind kind)
    {
        const auto path = razuzidtest::childPath (entriesDirectory, nameBytes);
        EXPECT_TRUE (razuzidtest::makeEntry (path, kind)) << path;
        return juce::File (FileNames::fromBytes (path.data(), path.size()));
    }

    DirectoryModel& model() { return player.getBrowser().getModel(); }

    bool listedWith (size_t entries)
    {
        player.getBrowser().setDirectory (entriesDirectory);
        return razuzidtest::runMessagesUntil ([&] {
            return model().getDirectory() == entriesDirectory && model().getListing().entries.size() == entries;
        });
    }

    /** Waits until the loader has answered the request just made. */
    bool answered() { return razuzidtest::runMessagesUntil ([&] { return ! player.isOpening(); }, 60000); }

    const juce::File entriesDirectory = temporary.getNonexistentChildFile ("razuzid-entries", {}, false);
    razuzidtest::StallMeter stalls;
};

TEST_F (BadEntriesTest, EachEntryDoubleClickedIsRefusedWithItsReasonOrPlaysAndTheWindowStaysResponsive)
{
    using razuzidtest::EntryKind;
    struct Case { std::string name; EntryKind kind; const char* refusal; };

    // Random bytes named like an MP3 may pass for a stream: null, either way.
    const Case cases[] = {
        { "pipe.wav",       EntryKind::pipe,        "not a regular file" },
        { "socket.wav",     EntryKind::socket,      "not a regular file" },
        { "device.wav",     EntryKind::device,      "not a regular file" },
        { "zeros.flac",     EntryKind::hugeZeros,   "it took too long to open" },
        { "zeros.mp3",      EntryKind::hugeZeros,   "the file is damaged" },
        { "zeros.ogg",      EntryKind::hugeZeros,   "the file is damaged" },
        { "zeros.wav",      EntryKind::hugeZeros,   "the file is damaged" },
        { "random.flac",    EntryKind::randomBytes, "the file is damaged" },
        { "random.mp3",     EntryKind::randomBytes, nullptr },
        { "random.ogg",     EntryKind::randomBytes, "the file is damaged" },
        { "random.wav",     EntryKind::randomBytes, "the file is damaged" },
        { "empty.wav",      EntryKind::empty,       "the file is empty" },
        { "~take1.wav",     EntryKind::longTone,    "" },
        { "take\xe9.wav",   EntryKind::longTone,    "" },
        { "gone.wav",       EntryKind::longTone,    "the file is gone" }, // deleted while listed
    };

    std::vector<juce::File> files;
    for (const auto& c : cases)
        files.push_back (make (c.name, c.kind));

    ASSERT_TRUE (listedWith (std::size (cases)));

    double longest = 0.0;

    for (size_t i = 0; i < std::size (cases); ++i)
    {
        const auto& c = cases[i];
        const auto& file = files[i];
        const auto shownName = FileNames::forDisplay (file.getFileName());
        SCOPED_TRACE (shownName.toStdString());

        ASSERT_TRUE (playReference());
        ASSERT_GE (model().indexOf (file), 0) << "not listed";

        if (file == files.back())
        {
            ASSERT_TRUE (file.deleteFile());
        }

        stalls.reset();
        player.getBrowser().open (file);
        ASSERT_TRUE (answered());
        EXPECT_TRUE (renderingGoesOn());
        longest = juce::jmax (longest, stalls.longestMs());

        const bool plays = player.getChain().getCurrentFile() == file;
        const auto message = player.getBrowser().getMessage();

        if (c.refusal == nullptr || *c.refusal == 0)
        {
            EXPECT_TRUE (plays || c.refusal == nullptr);
        }

        if (plays)
        {
            EXPECT_TRUE (player.getPlayButton().getToggleState());
            EXPECT_EQ (player.getBrowser().getFileList().getSelectedFile(), file);
            EXPECT_TRUE (message.isEmpty()) << message;

            if (c.refusal != nullptr)
            {
                EXPECT_TRUE (soundFollows()) << "the file's tone is not heard";
            }
        }
        else
        {
            // The file playing before plays on, the play button showing it, and the
            // window says why.
            EXPECT_TRUE (player.getPlayButton().getToggleState());
            EXPECT_EQ (player.getChain().getCurrentFile(), reference);
            EXPECT_TRUE (player.getChain().isPlaying());
            EXPECT_TRUE (soundFollows()) << "the file playing before was interrupted";
            EXPECT_EQ (message, "Cannot play " + shownName + ": " + juce::String (c.refusal != nullptr ? c.refusal : "the file is damaged"));
        }

        ASSERT_EQ (player.nonFiniteSamples.load(), 0) << "NaN or infinite samples rendered";
        std::cout << "[ entries  ] " << shownName << ": " << (plays ? juce::String ("plays") : message) << std::endl;
    }

    // The deleted file has left the list.
    EXPECT_TRUE (razuzidtest::runMessagesUntil ([&] { return model().indexOf (files.back()) < 0; }));

    // A tolerance that tells a hang (seconds) from a responsive window on a
    // loaded machine; the figure itself is reported.
    std::cout << "[ entries  ] longest message-thread stall while opening: " << juce::roundToInt (longest) << " ms"
              << std::endl;
    EXPECT_LT (longest, 1500.0);
}

TEST_F (BadEntriesTest, NextAndTheAdvancePassOverBadEntriesOnTheLoadersThread)
{
    using razuzidtest::EntryKind;
    const auto first = make ("1-first.wav", EntryKind::tone);
    make ("2-pipe.wav", EntryKind::pipe);
    make ("3-zeros.flac", EntryKind::hugeZeros);
    make ("4-device.wav", EntryKind::device);
    const auto last = make ("5-last.wav", EntryKind::longTone);
    ASSERT_TRUE (listedWith (5));

    for (const bool byNext : { true, false })
    {
        SCOPED_TRACE (byNext ? "Next" : "the end of the file");
        ASSERT_TRUE (player.loadFile (first));
        stalls.reset();

        if (byNext)
        {
            player.getNextButton().triggerClick();
            ASSERT_TRUE (razuzidtest::runMessagesUntil ([&] { return player.isOpening(); }));
        }

        // The one-second file ends meanwhile, and its end steps on as Next does.
        ASSERT_TRUE (razuzidtest::runMessagesUntil ([&] { return player.getChain().getCurrentFile() == last; }, 60000));
        EXPECT_TRUE (player.getChain().isPlaying());
        EXPECT_TRUE (soundFollows());
        EXPECT_TRUE (player.getBrowser().getMessage().isEmpty()) << "a step passes over files silently";
        std::cout << "[ entries  ] " << (byNext ? "Next" : "advance")
                  << ": longest message-thread stall " << juce::roundToInt (stalls.longestMs()) << " ms" << std::endl;
        EXPECT_LT (stalls.longestMs(), 1500.0);
    }
}

TEST_F (BadEntriesTest, ADirectoryThatCannotBeReadSaysSoInTheList)
{
    // Tests run as root, whom permissions never stop from reading: a
    // directory removed, or replaced by a file, is unreadable for anyone.
    make ("a.wav", razuzidtest::EntryKind::tone);
    ASSERT_TRUE (listedWith (1));

    ASSERT_TRUE (entriesDirectory.deleteRecursively());
    ASSERT_TRUE (entriesDirectory.replaceWithText ("a file now"));
    const auto expected = "Cannot read " + entriesDirectory.getFullPathName() + ": Not a directory";

    // The list looks again by itself.
    EXPECT_TRUE (razuzidtest::runMessagesUntil ([&] { return model().getListing().error == expected; }))
        << model().getListing().error;
    EXPECT_EQ (model().getListing().entries.size(), 0u);
    entriesDirectory.deleteFile();
}

} // namespace
