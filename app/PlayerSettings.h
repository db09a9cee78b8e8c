#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include "PlaybackChain.h"
#include "PlaybackMode.h"

/** What the player remembers from one run to the next, in a file of the user's
    settings directory (~/.config/razuzid/razuzid.settings): the browsed
    directory and its recent list, the mode, the slider's factor, the
    transposition, the volume, the window's place, the last file and where in it,
    and the loop of each file. A change is written shortly after it is made and
    at destruction, and a setter given what is stored already changes nothing.
    A missing, unreadable or damaged file gives the defaults (a value that is no
    number its default, one out of range its nearest limit) and is replaced by
    the next write; a file that cannot be
    written leaves everything working, unremembered. Message thread only. */
class PlayerSettings
{
public:
    PlayerSettings();
    ~PlayerSettings();

    /** Where the settings are kept, under the HOME of the moment. */
    juce::File getFile() const;

    struct Scaling
    {
        PlaybackMode mode = PlaybackMode::timeScaling;
        double factor = 1.0;
        int semitones = 0, cents = 0;
    };
    Scaling getScaling() const;
    void setScaling (const Scaling& scaling);

    /** The volume in percent, 0 to 100. */
    double getVolume() const;
    void setVolume (double percent);

    /** The directory browsed (empty when none is remembered), and the directory
        field's recent list, newest first. */
    juce::File getDirectory() const;
    juce::StringArray getRecentDirectories() const;
    void setDirectories (const juce::File& directory, const juce::StringArray& recent);

    /** The main window's place, as the window writes it. */
    juce::String getWindowState() const;
    void setWindowState (const juce::String& state);

    /** The file last played and its position in seconds (empty and 0 when none). */
    struct Place
    {
        juce::File file;
        double position = 0.0;
    };
    Place getLastPlace() const;
    void setLastPlace (const Place& place);

    /** The loop last set in the file; an empty range forgets it. The most recent
        largestLoopCount files are kept. */
    PlaybackChain::LoopRange getLoop (const juce::File& file) const;
    void setLoop (const juce::File& file, const PlaybackChain::LoopRange& loop);

    /** Writes what changed now; false when it could not be written. */
    bool save();

    /** How long after a change the file is written: a slider dragged writes once. */
    static constexpr int saveDelayMs = 500;
    static constexpr int largestLoopCount = 200;

private:
    juce::PropertiesFile& values() const;
    /** The number stored under the key, limited to [lowest, highest]; the
        fallback when there is none or it is no number. */
    double numberOr (const juce::String& key, double fallback, double lowest, double highest) const;

    mutable juce::ApplicationProperties properties;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlayerSettings)
};
