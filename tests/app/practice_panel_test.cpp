// The practice panel in the real main component, its device stood in for by the
// test: the time shown, the keys that seek and set the loop wherever the focus is
// but in a text being edited, the waveform's gestures, and the thumbnail drawn,
// also of a one-hour file without stalling the message thread.

#include "stand_in_device.h"

#include <gtest/gtest.h>

#include <atomic>
#include <iostream>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

using razuzidtest::StandInDevice;
using razuzidtest::runMessagesFor;
using razuzidtest::runMessagesUntil;

TEST (PracticePanelTime, ShowsMinutesAndSecondsAndHoursFromAnHourOn)
{
    const std::pair<double, const char*> cases[] = {
        { 0.0, "0:00" }, { 59.99, "0:59" }, { 61.0, "1:01" }, { 3599.0, "59:59" },
        { 3600.0, "1:00:00" }, { 3723.5, "1:02:03" }, { -1.0, "0:00" },
    };

    for (const auto& [seconds, text] : cases)
        EXPECT_EQ (PracticePanel::formatTime (seconds), text) << seconds;
}

class PracticePanelTest : public ::testing::Test
{
protected:
    PracticePanelTest()
    {
        razuzidtest::writeTone (tone, 20 * 44100);
        main.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        main.setVisible (true);
        device.startRendering();
        EXPECT_TRUE (main.loadFile (tone));
    }

    bool press (juce::KeyPress key) { return main.getPeer()->handleKeyPress (key); }
    double heard() const { return main.getChain().getHeardPosition(); }
    PlaybackChain::LoopRange loop() const { return main.getChain().getLoop(); }

    razuzidtest::TemporaryHome home;
    juce::ScopedJuceInitialiser_GUI gui;
    juce::File tone { home.directory().getChildFile ("tone.wav") };
    MainContentComponent main;
    StandInDevice device { main };
    PracticePanel& panel { main.getPracticePanel() };
};

TEST_F (PracticePanelTest, KeysSeekAndSetTheLoop)
{
    // Paused, a seek moves the position at once.
    main.getChain().stop();
    press (juce::KeyPress ('.'));
    EXPECT_NEAR (heard(), 5.0, 0.05);
    press (juce::KeyPress ('.'));
    press (juce::KeyPress (','));
    EXPECT_NEAR (heard(), 5.0, 0.05);
    EXPECT_TRUE (runMessagesUntil ([&] { return panel.getTimeLabel().getText() == "0:05 / 0:20"; }))
        << panel.getTimeLabel().getText();
    EXPECT_EQ (panel.getNameLabel().getText(), "tone.wav");

    press (juce::KeyPress ('['));
    main.getChain().seek (7.5);
    press (juce::KeyPress (']'));
    EXPECT_NEAR (loop().start, 5.0, 0.05);
    EXPECT_NEAR (loop().end, 7.5, 0.05);
    EXPECT_TRUE (loop().on);
    EXPECT_TRUE (panel.getLoopButton().getToggleState());

    // Home goes to A; the toggle turns the loop off and on; Escape clears it,
    // and Home then goes to the file's start.
    press (juce::KeyPress (juce::KeyPress::homeKey));
    EXPECT_NEAR (heard(), 5.0, 0.05);
    panel.getLoopButton().triggerClick();
    runMessagesFor (20);
    EXPECT_FALSE (loop().on);
    panel.getLoopButton().triggerClick();
    runMessagesFor (20);
    EXPECT_TRUE (loop().on);
    press (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_FALSE (loop().on);
    EXPECT_FALSE (panel.getLoopButton().getToggleState());
    press (juce::KeyPress (juce::KeyPress::homeKey));
    EXPECT_NEAR (heard(), 0.0, 0.05);
}

TEST_F (PracticePanelTest, WhilePlayingASeekFadesOverToThePlaceSought)
{
    ASSERT_TRUE (main.getChain().isPlaying());
    ASSERT_TRUE (runMessagesUntil ([&] { return heard() > 0.2; }));
    panel.seekBy (10.0);
    EXPECT_TRUE (runMessagesUntil ([&] { return heard() > 10.0 && heard() < 11.0; }, 5000)) << heard();
    EXPECT_TRUE (main.getChain().isPlaying());

    // A loop set and a seek made at once, before the first jump has faded out,
    // both hold.
    main.getChain().setLoop (2.0, 4.0, true);
    main.getChain().seek (2.0);
    EXPECT_TRUE (loop().on);
    EXPECT_TRUE (runMessagesUntil ([&] { return heard() > 2.0 && heard() < 4.0; }, 5000)) << heard();
    EXPECT_TRUE (loop().on);
}

TEST_F (PracticePanelTest, KeysTypedInTheDirectoryFieldStayThere)
{
    main.getChain().stop();
    // The field's text is edited in its label's editor, made when editing starts.
    const std::function<juce::Label* (juce::Component&)> find = [&] (juce::Component& c) -> juce::Label* {
        if (auto* label = dynamic_cast<juce::Label*> (&c))
            return label;
        for (auto* child : c.getChildren())
            if (auto* label = find (*child))
                return label;
        return nullptr;
    };
    auto* label = find (main.getBrowser().getDirectoryField());
    ASSERT_NE (label, nullptr);
    label->showEditor();
    auto* editor = label->getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);

    editor->grabKeyboardFocus();
    ASSERT_TRUE (editor->hasKeyboardFocus (true));
    EXPECT_TRUE (press (juce::KeyPress ('.', {}, '.')));
    EXPECT_TRUE (editor->getText().endsWith (".")) << "the text took the key: " << editor->getText();
    EXPECT_NEAR (heard(), 0.0, 0.05) << "and the player did not";
}

TEST_F (PracticePanelTest, WaveformIsDrawnAndItsGesturesSeekAndLoop)
{
    auto& waveform = panel.getWaveform();
    const auto& thumbnail = waveform.getThumbnail();
    ASSERT_TRUE (runMessagesUntil ([&] { return thumbnail.getTotalLength() > 0.0 && thumbnail.isFullyLoaded(); }));
    EXPECT_NEAR (waveform.getThumbnail().getTotalLength(), 20.0, 0.01);

    // The tone's waveform fills the middle of the picture; without a file it is plain.
    const auto picture = waveform.createComponentSnapshot (waveform.getLocalBounds());
    const auto background = picture.getPixelAt (picture.getWidth() - 2, 1);
    int drawn = 0;
    for (int x = 0; x < picture.getWidth(); x += 4)
        drawn += picture.getPixelAt (x, picture.getHeight() / 2 + 10) != background ? 1 : 0;
    EXPECT_GT (drawn, picture.getWidth() / 8) << "pixels of the waveform";

    main.getChain().stop();
    const auto at = [&] (double seconds) { return juce::Point<float> (waveform.xAt (seconds), 30.0f); };
    const auto mouse = [&] (juce::Point<float> from, juce::Point<float> to) {
        const auto source = juce::Desktop::getInstance().getMainMouseSource();
        const auto now = juce::Time::getCurrentTime();
        const juce::MouseEvent down (source, from, {}, juce::MouseInputSource::defaultPressure, 0, 0, 0, 0,
                                     &waveform, &waveform, now, from, now, 1, false);
        waveform.mouseDown (down);
        waveform.mouseDrag (down.withNewPosition (to));
        waveform.mouseUp (down.withNewPosition (to));
    };

    mouse (at (12.0), at (12.0));
    EXPECT_NEAR (heard(), 12.0, 0.1) << "a click seeks";

    mouse (at (4.0), at (8.0));
    EXPECT_NEAR (loop().start, 4.0, 0.1);
    EXPECT_NEAR (loop().end, 8.0, 0.1);
    EXPECT_TRUE (loop().on) << "a drag loops";
    EXPECT_NEAR (heard(), 4.0, 0.1) << "and goes to the loop heard from outside it";

    mouse (at (6.0), at (6.0));
    EXPECT_TRUE (loop().on) << "a click inside keeps the loop";
    EXPECT_NEAR (heard(), 6.0, 0.1);
    mouse (at (15.0), at (15.0));
    EXPECT_FALSE (loop().on) << "a click outside clears it";
    EXPECT_NEAR (heard(), 15.0, 0.1);
}


/** Writes a one-hour file: a WAV (8 kHz mono, a tone, 58 MB), or an MP3 of ten
    seconds encoded without its info frame and repeated, whose length a reader
    finds only by scanning its 137,800 frames (29 MB). */
bool writeHourLongFile (const juce::File& file)
{
    constexpr double rate = 8000.0;

    if (file.hasFileExtension (".wav"))
    {
        file.deleteFile();
        std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (
            file.createOutputStream().release(), rate, 1, 16, {}, 0));
        const auto second = razuzidtest::sine (1, (int) rate, 440.0, rate);

        for (int s = 0; s < 3600; ++s)
            if (writer == nullptr || ! writer->writeFromAudioSampleBuffer (second, 0, second.getNumSamples()))
                return false;

        return true;
    }

    const auto wav = file.withFileExtension (".part.wav"), part = file.withFileExtension (".part.mp3");
    juce::ChildProcess lame;

    if (! razuzidtest::writeAudioFile (wav, razuzidtest::sine (1, 10 * 44100, 440.0, 44100.0), 44100.0, 16)
        || ! lame.start (juce::StringArray { "lame", "--quiet", "-t", "-m", "m", "-b", "64", "--resample", "44.1",
                                             wav.getFullPathName(), part.getFullPathName() })
        || ! lame.waitForProcessToFinish (60000) || lame.getExitCode() != 0)
        return false;

    juce::MemoryBlock tenSeconds;
    part.loadFileAsData (tenSeconds);
    file.deleteFile();
    juce::FileOutputStream out (file);

    for (int s = 0; s < 360; ++s)
        out.write (tenSeconds.getData(), tenSeconds.getSize());

    return out.getStatus().wasOk();
}

/** The longest the message thread went without running a timer ticking every 5 ms. */
class StallMeter : private juce::Timer
{
public:
    StallMeter() { startTimer (5); }
    ~StallMeter() override { stopTimer(); }
    double longestMs() const { return longest; }

private:
    void timerCallback() override
    {
        const double now = juce::Time::getMillisecondCounterHiRes();
        longest = juce::jmax (longest, now - last);
        last = now;
    }

    double last = juce::Time::getMillisecondCounterHiRes(), longest = 0.0;
};

/** Until it is destroyed, or for at most six seconds, opens the named pipe for
    writing from three seconds on, should anyone have opened it for reading: a reader
    stuck in opening it goes on then (to an empty stream), so that a stall shows
    as a stall and not as a hang. */
class PipeReleaser
{
public:
    explicit PipeReleaser (const juce::File& pipe)
        : thread ([this, path = pipe.getFullPathName().toStdString()] {
              const auto start = juce::Time::getMillisecondCounterHiRes();
              for (;;)
              {
                  const auto elapsed = juce::Time::getMillisecondCounterHiRes() - start;
                  if (done || elapsed > 6000.0)
                      return;
                  if (const int fd = elapsed > 3000.0 ? ::open (path.c_str(), O_WRONLY | O_NONBLOCK) : -1; fd >= 0)
                      return (void) ::close (fd);
                  juce::Thread::sleep (10);
              }
          })
    {
    }
    ~PipeReleaser()
    {
        done = true;
        thread.join();
    }

private:
    std::atomic<bool> done { false };
    std::thread thread;
};

TEST_F (PracticePanelTest, AnHourLongFileFillsInWithoutStallingTheMessageThread)
{
    auto& waveform = panel.getWaveform();
    auto& thumbnail = waveform.getThumbnail();
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    // The WAV fills in wholly; the MP3, slow to decode, for its first minute; the
    // pipe, standing for a file system that stalls, is never drawn.
    enum class Kind { wav, mp3, pipe };
    for (const auto& [name, kind] : { std::pair { "hour.wav", Kind::wav }, std::pair { "hour.mp3", Kind::mp3 },
                                      std::pair { "stalled.wav", Kind::pipe } })
    {
        const auto file = home.directory().getChildFile (name);
        if (kind == Kind::pipe)
        {
            ASSERT_EQ (::mkfifo (file.getFullPathName().toRawUTF8(), 0644), 0);
        }
        else
        {
            ASSERT_TRUE (writeHourLongFile (file)) << name;
        }

        // Played as the loader hands it over; then the longest stall while the
        // picture is asked for, its reader opens and it fills in.
        if (kind != Kind::pipe)
        {
            ASSERT_TRUE (main.getChain().loadReader (FileAudioSource::open (file, formats).reader, file)) << name;
        }
        runMessagesFor (50);
        std::optional<PipeReleaser> releaser;
        if (kind == Kind::pipe)
            releaser.emplace (file);
        StallMeter meter;
        panel.showFile (file);

        if (kind == Kind::pipe)
            runMessagesFor (1500);
        else
            EXPECT_TRUE (runMessagesUntil ([&] {
                return thumbnail.getTotalLength() > 0.0
                       && (kind == Kind::wav ? thumbnail.isFullyLoaded() : thumbnail.getNumSamplesFinished() > 60 * 44100);
            }, 180000)) << name;

        runMessagesFor (20);
        std::cout << name << ": the message thread stalled for at most " << meter.longestMs() << " ms\n";

        // Loose: a stall this long is a file read on the message thread, not load.
        EXPECT_LT (meter.longestMs(), 1000.0) << name;
        EXPECT_NEAR (thumbnail.getTotalLength(), kind == Kind::pipe ? 0.0 : 3600.0, 36.0)
            << name << " (the MP3's parts pad their ends)";

        if (kind == Kind::wav)
        {
            const auto picture = waveform.createComponentSnapshot (waveform.getLocalBounds());
            const auto background = picture.getPixelAt (picture.getWidth() - 2, 1);
            int drawn = 0;
            for (int x = 0; x < picture.getWidth(); x += 4)
                drawn += picture.getPixelAt (x, picture.getHeight() / 2 + 10) != background ? 1 : 0;
            EXPECT_GT (drawn, picture.getWidth() / 8) << "pixels of the hour's waveform";
        }

        releaser.reset();
        file.deleteFile();
    }
}

} // namespace
