// The player's main component meets bad and unusual files: each is loaded as
// the file list or the chooser would load it while a thread renders the chain
// as the audio device does. Nothing may crash or hang; what can be decoded
// plays, what cannot is refused with the play button off and the previous
// file playing on, and every rendered sample stays finite.

#include "MainContentComponent.h"
#include "app_test_support.h"
#include "bad_file_corpus.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <iostream>

#include <unistd.h>

namespace
{

using badfiles::Outcome;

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
                player.loudBlocks += peak > 0.1f * badfiles::toneAmplitude ? 1 : 0;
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
        return apptest::runMessagesUntil ([&] { return player.loudBlocks > before; });
    }

    /** Rendering goes on: more blocks arrive. */
    bool renderingGoesOn()
    {
        const auto before = player.blocks.load();
        return apptest::runMessagesUntil ([&] { return player.blocks > before + 4; });
    }

    /** Stops the transport and waits until what the phase vocoder still held
        has been played out (its delay is 5120 samples). */
    bool stopAndWaitForSilence()
    {
        player.getChain().stop();
        return apptest::runMessagesUntil ([&] { return player.silentRun > 16; });
    }

    /** Plays a long tone from outside the corpus, the file that a refused file
        must leave playing. */
    bool playReference()
    {
        if (player.getChain().getCurrentFile() == reference && player.getChain().isPlaying())
            return true;

        return (reference.existsAsFile() || badfiles::writeLongTone (reference, 60.0))
               && player.loadFile (reference) && soundFollows();
    }

    apptest::TemporaryHome home;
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
    const auto corpus = badfiles::writeCorpus (corpusDirectory);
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
            EXPECT_FALSE (player.getPlayButton().getToggleState());
            EXPECT_EQ (player.getChain().getCurrentFile(), reference);
            EXPECT_TRUE (player.getChain().isPlaying());
            EXPECT_TRUE (soundFollows()) << "the file playing before was interrupted";
        }
        else
        {
            ASSERT_TRUE (stopAndWaitForSilence());
            const auto before = player.getChain().getCurrentFile();

            loaded = player.loadFile (file);

            EXPECT_EQ (player.getPlayButton().getToggleState(), loaded);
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
        ASSERT_TRUE (badfiles::writeLongTone (file, 60.0));
        ASSERT_TRUE (player.loadFile (file));
        ASSERT_TRUE (soundFollows());

        if (c.removed)
        {
            ASSERT_TRUE (file.deleteFile());
            // What was read ahead, and the file still open, keep it playing.
            EXPECT_TRUE (soundFollows());
            EXPECT_FALSE (player.loadFile (file));
            EXPECT_FALSE (player.getPlayButton().getToggleState());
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

} // namespace
