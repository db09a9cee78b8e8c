#pragma once

#include <atomic>
#include <memory>

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include "LoopingReaderSource.h"
#include "ReadAheadSwitch.h"

/** The program-wide format manager, defined with the main component, which
    fills and empties it; every FileAudioSource opens its files through it. */
extern juce::AudioFormatManager formatManager;

/** The first stage of the playback chain: a transport that plays one audio
    file at a time, read ahead into a large buffer on a thread of its own and
    converted from the file's sample rate to the device's. It seeks and plays
    an A-B loop in the file's own samples (see LoopingReaderSource); positions
    and lengths it reports are the file's, counted at the device's rate.

    Only the first two channels of a file are buffered and played. */
class FileAudioSource : public juce::AudioTransportSource, private juce::Timer
{
public:
    using Loop = LoopingReaderSource::Loop;

    /** With readAheadOnThread the file is read ahead into a large buffer on a
        thread of its own, as a device needs; without it every block is read
        from the file when pulled, as an offline rendering wants. */
    explicit FileAudioSource (bool readAheadOnThread = true);
    ~FileAudioSource() override;

    /** Replaces the current file by the given one, stopped at its start.

        The new file is opened first (open, below): when it is refused, or no
        reader holding samples can be created for it, nothing changes (the current file keeps playing, currentFile stays)
        and false is returned. Playback is not started here. What the stages after
        hold of a file cut short is dropped as for a jump (see Jump). Message thread. */
    bool loadFile (juce::File file);

    /** As loadFile, with a reader opened already; file names what it reads. */
    bool loadReader (std::unique_ptr<juce::AudioFormatReader> newReader, juce::File file);

    /** Why a file was not opened. */
    enum class Refusal { none, missing, notRegularFile, unreadable, empty, notAudio, damaged, tooSlow };

    /** A file opened for playing: its reader, or the reason there is none. */
    struct Opened
    {
        juce::File file;
        std::unique_ptr<juce::AudioFormatReader> reader;
        Refusal refusal = Refusal::none;
    };

    /** The longest a file may take to open before it is refused as too slow. */
    static constexpr double openLimitMs = 4000.0;

    /** Opens the file and probes it for samples, on any thread (the first half
        of loadFile; loadReader is the second). This may take long: up to
        openLimitMs, or until *cancelled is set. Only a regular file is opened
        (see GuardedFileStream), with a format its extension names. */
    static Opened open (const juce::File& file, juce::AudioFormatManager& formats,
                        const std::atomic<bool>* cancelled = nullptr);

    /** The refusal as a user reads it after "Cannot play NAME: ". */
    static juce::String describe (Refusal refusal);

    /** The file most recently loaded with success; empty until then. */
    juce::File currentFile;

    /** How a jump is heard. The stages after this source hold sound of the old place;
        a jump that is not atOnce has them dropped before the new place is played: the
        stage that pulls this one asks jumpPending, and once every stage after is held
        silent it calls jumpSilenced, and when takeJumpReady says so it empties them
        before pulling again. */
    enum class Jump
    {
        atOnce,  // the next block read is the new place's (nothing after to drop)
        flushed, // the same, and the stages after are emptied first (a paused chain)
        faded    // they fade out, then are emptied, then play the new place
    };

    /** Goes on at this file position (file samples), keeping the loop. A jump that
        is not atOnce while the transport runs waits, with the read-ahead thread, for
        the read-ahead buffer to hold the new place; otherwise it happens at once. */
    void jumpTo (juce::int64 filePosition, Jump how = Jump::atOnce);
    /** Sets or clears the loop (file samples). Where the sound goes on through it as
        it is (what the stages after hold and what is read ahead until the change
        lies before B), playing on, the change read ahead and played from a little
        ahead, without a jump; otherwise as a jump that goes on from the place the
        stages after had reached (see setHeldAfter). */
    void setLoop (const Loop& loop, Jump how = Jump::atOnce);
    Loop getLoop() const;

    /** How far ahead of what it reads a loop set without a jump takes over. */
    static constexpr double switchAheadSeconds = 0.3;

    /** The audio thread's side of a jump (see Jump). True from the jump's start
        until takeJumpReady has answered true. */
    bool jumpPending() const noexcept { return fade.load() != passing; }
    /** The stages after are silent and no longer pull: the jump goes on (offline,
        where the thread that renders is the one that jumps, at once). */
    void jumpSilenced();
    /** True, once per jump, when the new place is ready: the caller empties the
        stages after and plays on. */
    bool takeJumpReady() noexcept;
    /** What the stages after hold, in file samples, as the audio thread last
        worked it out: a loop set goes on from the place they had reached. */
    void setHeldAfter (juce::int64 fileSamples) noexcept { heldAfter = fileSamples; }
    /** At least this many samples at the new place are read ahead before a jump
        plays on (what emptied stages read to fill up again); 2048 at first. */
    void setJumpReadAhead (int samples) noexcept { jumpReadAhead = samples; }

    /** The file position (file samples) read `samplesBack` file samples before
        the next one, along the loop; during a jump to a place, that place. */
    juce::int64 getFilePositionBefore (juce::int64 samplesBack) const;
    /** The file's own rate and length; 0 without a file. */
    double getFileSampleRate() const;
    juce::int64 getFileLength() const;

    // The file's position and length at the device's rate.
    void setNextReadPosition (juce::int64 newPosition) override;
    juce::int64 getNextReadPosition() const override;
    juce::int64 getTotalLength() const override;

    void prepareToPlay (int samplesPerBlockExpected, double sampleRate) override;
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override;

private:
    /** Where a jump goes on: a file position, or where it reads when it happens. */
    static constexpr juce::int64 whereItReads = -1;

    void restart (juce::int64 from, const Loop& loop, Jump how);
    bool continueWithLoop (const Loop& loop);
    void followSwitch();
    void applyRestart();
    void timerCallback() override;
    double deviceToFileRatio() const;

    juce::TimeSliceThread filePreThread { "filePreThread" };
    juce::OptionalScopedPointer<juce::AudioFormatManager> formatManagerRef { &formatManager, false };
    std::unique_ptr<LoopingReaderSource> looping;
    std::unique_ptr<ReadAheadSwitch> buffering;
    juce::PositionableAudioSource* head = nullptr; // the one the transport pulls
    int readAheadSize = 1000000;               // samples per channel, 0 without the thread
    double deviceRate = 0.0;

    // A jump. The message thread asks for silence (fadingOut), or, paused, restarts
    // at once (silent); the audio thread says when the stages after are silent; the
    // message thread then restarts the file at the new place and, once the buffer
    // holds it, says it is ready; the audio thread empties the stages and plays on.
    enum FadeState { passing, fadingOut, silent, ready };
    std::atomic<int> fade { passing };
    std::atomic<juce::int64> heldAfter { 0 };
    std::atomic<int> jumpReadAhead { 2048 };
    juce::int64 pendingFrom = 0;
    Loop pendingLoop;
    bool restartPending = false;

    // A loop set that needs no jump: the new segment is read ahead into the buffer not
    // played, and the sound moves there at switchAt (see continueWithLoop).
    bool switchPending = false;
    juce::int64 switchAt = 0;
    Loop switchLoop;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FileAudioSource)
};
