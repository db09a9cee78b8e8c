// The file source plays real files of every supported format, written by the
// test itself, through its read-ahead thread and rate conversion. The test
// stands in for the audio device and pulls blocks as a device callback would.
#include "FileAudioSource.h"
#include "app_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <memory>
#include <thread>

namespace {

constexpr double deviceRate = 44100.0;
constexpr int blockSize = 512;
constexpr int analysisLength = 4096;

// A frequency that falls on bin k of a 4096-point transform at the device rate.
double binFrequency (int k) { return k * deviceRate / analysisLength; }

// Channel c carries a sine of amplitude 0.5 at bin 24 + 16 c, so every channel
// can be told apart from every other one.
double channelFrequency (int c) { return binFrequency (24 + 16 * c); }

juce::AudioBuffer<float> tones (int channels, int length, double rate,
                                const std::function<double (int)>& frequencyOf = channelFrequency)
{
    juce::AudioBuffer<float> b (channels, length);
    for (int c = 0; c < channels; ++c)
        for (int n = 0; n < length; ++n)
            b.setSample (c, n, (float) (0.5 * std::sin (2.0 * juce::MathConstants<double>::pi
                                                        * frequencyOf (c) * n / rate)));
    return b;
}

// Amplitude of the component at frequency f in 4096 samples of a channel
// starting at `start`, through a Hann window (phase and small delays do not
// matter, neighbouring tones leak very little).
double amplitudeAt (const juce::AudioBuffer<float>& b, int channel, int start, double f)
{
    std::complex<double> sum;
    double windowSum = 0.0;
    for (int n = 0; n < analysisLength; ++n)
    {
        const double w = 0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * n / analysisLength);
        const double phase = -2.0 * juce::MathConstants<double>::pi * f * n / deviceRate;
        sum += w * (double) b.getSample (channel, start + n) * std::polar (1.0, phase);
        windowSum += w;
    }
    return 2.0 * std::abs (sum) / windowSum;
}

bool writeMp3 (const juce::File& file, const juce::AudioBuffer<float>& samples, double rate)
{
    const auto wav = file.withFileExtension ("source.wav");
    if (! razuzidtest::writeAudioFile (wav, samples, rate))
        return false;
    juce::ChildProcess lame;
    if (! lame.start (juce::StringArray { "lame", "--quiet", "-b", "256",
                                          wav.getFullPathName(), file.getFullPathName() }))
        return false;
    return lame.waitForProcessToFinish (60000) && lame.getExitCode() == 0 && file.existsAsFile();
}

struct ChangeCounter : juce::ChangeListener
{
    explicit ChangeCounter (FileAudioSource& s) : source (s) { source.addChangeListener (this); }
    ~ChangeCounter() override { source.removeChangeListener (this); }

    void changeListenerCallback (juce::ChangeBroadcaster*) override
    {
        ++changes;
        finishedSeen = finishedSeen || source.hasStreamFinished();
    }

    FileAudioSource& source;
    int changes = 0;
    bool finishedSeen = false;
};

class FileAudioSourceTest : public ::testing::Test
{
protected:
    FileAudioSourceTest()
    {
        formatManager.registerBasicFormats();
        dir.createDirectory();
        source.prepareToPlay (blockSize, deviceRate);
    }

    ~FileAudioSourceTest() override
    {
        whileRendering ([this] { source.stop(); });
        source.releaseResources();
        formatManager.clearFormats();
        dir.deleteRecursively();
    }

    juce::File file (const juce::String& name) const { return dir.getChildFile (name); }

    // Pulls `length` samples in device blocks into a stereo buffer.
    juce::AudioBuffer<float> render (int length)
    {
        juce::AudioBuffer<float> out (2, length);
        for (int pos = 0; pos < length; pos += blockSize)
            source.getNextAudioBlock ({ &out, pos, juce::jmin (blockSize, length - pos) });
        return out;
    }

    // Runs an action of the message thread (stop, load) on a thread of its own
    // while this thread keeps rendering, as the device would: the transport's
    // stop waits for the next rendered block to fade out.
    void whileRendering (const std::function<void()>& action)
    {
        std::atomic<bool> done { false };
        std::thread t ([&] { action(); done = true; });
        juce::AudioBuffer<float> scratch (2, blockSize);
        while (! done)
            source.getNextAudioBlock ({ &scratch, 0, blockSize });
        t.join();
    }

    juce::ScopedJuceInitialiser_GUI juceInit;
    juce::File dir = juce::File::getSpecialLocation (juce::File::tempDirectory)
                         .getChildFile ("file_audio_source_test_" + juce::Uuid().toString());
    FileAudioSource source;
};

// Files are short enough to be read ahead completely while the source is
// prepared, so what a block holds does not depend on the read-ahead thread.
constexpr int fileLength = 8820;

TEST_F (FileAudioSourceTest, PlaysTheSamplesOfEveryFormat)
{
    const auto samples = tones (2, fileLength, deviceRate);

    // JUCE writes the formats it can write; MP3 comes from the lame encoder.
    struct Case { const char* name; bool lossless; };
    const Case cases[] = {
        { "tones.wav", true }, { "tones.aiff", true }, { "tones.flac", true },
        { "tones.ogg", false }, { "tones.mp3", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto f = file (c.name);
        ASSERT_TRUE (f.hasFileExtension ("mp3") ? writeMp3 (f, samples, deviceRate)
                                                : razuzidtest::writeAudioFile (f, samples, deviceRate, c.lossless ? 24 : 16));
        ASSERT_TRUE (source.loadFile (f));
        EXPECT_EQ (source.currentFile, f);
        source.start();
        const auto out = render (fileLength);
        whileRendering ([this] { source.stop(); });

        if (c.lossless)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int n = 0; n < fileLength; ++n)
                    ASSERT_NEAR (out.getSample (ch, n), samples.getSample (ch, n), 1e-5) << "channel " << ch << " sample " << n;
        }
        else
        {
            // Lossy codecs keep the tones (each on its own channel) but not the
            // exact samples, and the decoder may add a short delay.
            for (int ch = 0; ch < 2; ++ch)
            {
                EXPECT_NEAR (amplitudeAt (out, ch, 2048, channelFrequency (ch)), 0.5, 0.05) << "channel " << ch;
                EXPECT_LT (amplitudeAt (out, ch, 2048, channelFrequency (1 - ch)), 0.01) << "channel " << ch;
            }
        }
    }
}

TEST_F (FileAudioSourceTest, EndOfFileStopsTheTransportAndBroadcasts)
{
    const auto f = file ("short.wav");
    ASSERT_TRUE (razuzidtest::writeAudioFile (f, tones (2, 2000, deviceRate), deviceRate, 16));
    ASSERT_TRUE (source.loadFile (f));
    ChangeCounter listener (source);
    source.start();
    source.dispatchPendingMessages();
    ASSERT_TRUE (source.isPlaying());
    EXPECT_FALSE (source.hasStreamFinished());

    listener.changes = 0;
    render (4 * blockSize);
    source.dispatchPendingMessages();

    EXPECT_FALSE (source.isPlaying());
    EXPECT_TRUE (source.hasStreamFinished());
    EXPECT_GE (listener.changes, 1);
    EXPECT_TRUE (listener.finishedSeen);

    // Once stopped, the source renders silence.
    const auto after = render (blockSize);
    EXPECT_EQ (after.getMagnitude (0, blockSize), 0.0f);
}

TEST_F (FileAudioSourceTest, AFileAtAnotherRateKeepsItsPitch)
{
    constexpr double fileRate = 48000.0;
    const double tone = binFrequency (93); // about 1001 Hz
    const auto f = file ("rate48000.wav");
    ASSERT_TRUE (razuzidtest::writeAudioFile (f, tones (2, 9600, fileRate, [&] (int) { return tone; }), fileRate, 24));
    ASSERT_TRUE (source.loadFile (f));
    EXPECT_EQ (source.getTotalLength(), 8820); // 0.2 s at the device rate

    source.start();
    const auto out = render (fileLength);
    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_NEAR (amplitudeAt (out, ch, 2048, tone), 0.5, 0.02);
        // Played without conversion, the tone would sound 48000 / 44100 higher.
        EXPECT_LT (amplitudeAt (out, ch, 2048, tone * fileRate / deviceRate), 0.01);
    }
}

TEST_F (FileAudioSourceTest, AFileWithSixChannelsPlaysItsFirstTwo)
{
    const auto samples = tones (6, fileLength, deviceRate);
    const auto f = file ("six.wav");
    ASSERT_TRUE (razuzidtest::writeAudioFile (f, samples, deviceRate, 24));
    ASSERT_TRUE (source.loadFile (f));
    source.start();
    const auto out = render (fileLength);
    for (int ch = 0; ch < 2; ++ch)
        for (int n = 0; n < fileLength; ++n)
            ASSERT_NEAR (out.getSample (ch, n), samples.getSample (ch, n), 1e-5) << "channel " << ch << " sample " << n;
}

TEST_F (FileAudioSourceTest, AFileThatCannotBeOpenedLeavesTheCurrentOnePlaying)
{
    const auto samples = tones (2, fileLength, deviceRate);
    const auto good = file ("good.wav");
    ASSERT_TRUE (razuzidtest::writeAudioFile (good, samples, deviceRate, 24));

    const auto text = file ("text.wav");
    ASSERT_TRUE (text.replaceWithText ("this is no audio"));
    const auto empty = file ("empty.flac");
    ASSERT_TRUE (empty.create());
    const auto missing = file ("missing.ogg");

    ASSERT_TRUE (source.loadFile (good));
    source.start();
    render (blockSize);

    for (const auto& bad : { text, empty, missing })
    {
        SCOPED_TRACE (bad.getFileName());
        EXPECT_FALSE (source.loadFile (bad));
        EXPECT_EQ (source.currentFile, good);
        EXPECT_TRUE (source.isPlaying());
    }

    // Playback goes on where it was.
    const auto next = render (blockSize);
    for (int n = 0; n < blockSize; ++n)
        ASSERT_NEAR (next.getSample (0, n), samples.getSample (0, blockSize + n), 1e-5) << "sample " << n;

    // Loading the same file again starts it from the beginning, stopped.
    bool loaded = false;
    whileRendering ([&] { loaded = source.loadFile (good); });
    ASSERT_TRUE (loaded);
    EXPECT_FALSE (source.isPlaying());
    source.start();
    const auto again = render (blockSize);
    for (int n = 0; n < blockSize; ++n)
        ASSERT_NEAR (again.getSample (0, n), samples.getSample (0, n), 1e-5) << "sample " << n;
}

TEST_F (FileAudioSourceTest, DestroyedWhilePlayingItStopsItsReadAheadThread)
{
    // Each source runs a read-ahead thread of that name: the fixture's and,
    // for a while, this test's own. A thread takes its name once it runs.
    const auto readAheadThreads = [] {
        int count = 0;
        for (const auto& name : razuzidtest::threadNames())
            count += name == "filePreThread" ? 1 : 0;
        return count;
    };

    // Longer than the read-ahead buffer, so its thread is still streaming it.
    const auto longFile = file ("long.wav");
    ASSERT_TRUE (razuzidtest::writeAudioFile (longFile, tones (2, 1200000, deviceRate), deviceRate));

    auto playing = std::make_unique<FileAudioSource>();
    ASSERT_TRUE (razuzidtest::runMessagesUntil ([&] { return readAheadThreads() == 2; }));

    playing->prepareToPlay (blockSize, deviceRate);
    ASSERT_TRUE (playing->loadFile (longFile));
    playing->start();
    juce::AudioBuffer<float> out (2, blockSize);
    for (int i = 0; i < 10; ++i)
        playing->getNextAudioBlock ({ &out, 0, blockSize });
    ASSERT_TRUE (playing->isPlaying());

    // Taken off the (stand-in) audio callback, then destroyed while it plays.
    playing.reset();
    EXPECT_TRUE (razuzidtest::runMessagesUntil ([&] { return readAheadThreads() == 1; }));
}

TEST_F (FileAudioSourceTest, WithoutAFileItIsSilentAndCannotStart)
{
    juce::AudioBuffer<float> out (2, blockSize);
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (out.getWritePointer (ch), 0.25f, blockSize);
    source.start();
    EXPECT_FALSE (source.isPlaying());
    source.getNextAudioBlock ({ &out, 0, blockSize });
    EXPECT_EQ (out.getMagnitude (0, blockSize), 0.0f);
    EXPECT_EQ (source.currentFile, juce::File());
}

} // namespace
