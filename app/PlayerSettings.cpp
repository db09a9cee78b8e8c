/*
 * Keeps the player's settings in one JUCE properties file, as single values and, for the recent
 * directories and the loops, as XML stored under one key. The constructor opens the file, a setter
 * changes the values in memory, and the disk is written by a delayed save, by save() or at
 * destruction. Numbers, paths and loops are checked when they are read, not when they are set, so
 * whatever the file holds, the getters give usable values. Numbers go through numberOr and paths
 * through fileAt.
 */
#include "PlayerSettings.h"

#include <cmath>

namespace
{
// The keys of the settings file.
const juce::String modeKey ("mode"), factorKey ("speed"), semitonesKey ("semitones"), centsKey ("cents"),
    volumeKey ("volume"), directoryKey ("directory"), recentKey ("recentDirectories"), windowKey ("window"),
    lastFileKey ("lastFile"), positionKey ("position"), loopsKey ("loops");

/** The path of a file as it is stored: empty for no file. */
juce::String pathOf (const juce::File& file)
{
    return file == juce::File() ? juce::String() : file.getFullPathName();
}

/** The file at a stored path; no file for an empty or relative path, which a
    hand-edited file may hold and juce::File would take for a fault. */
juce::File fileAt (const juce::String& path)
{
    return juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
}
} // namespace

PlayerSettings::PlayerSettings()
{
    // The options have to be set before the first call of values(), which dereferences the file
    // they describe.
    juce::PropertiesFile::Options options;
    options.applicationName = "razuzid";
    options.filenameSuffix = ".settings";
    options.folderName = ".config/razuzid";
    options.osxLibrarySubFolder = "Application Support";
    options.millisecondsBeforeSaving = saveDelayMs;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    properties.setStorageParameters (options);

    // What could not be read is replaced by the next write, even with no change.
    if (! values().isValidFile())
        values().setNeedsToBeSaved (true);
}

PlayerSettings::~PlayerSettings()
{
    // A change younger than saveDelayMs may still be waiting for its delayed write. A failure has
    // no one left to hear of it and is dropped.
    save();
}

// The properties are mutable so that the const getters can come through here too; the file object
// is made at the first call.
juce::PropertiesFile& PlayerSettings::values() const
{
    // Never null: the options name a file.
    return *properties.getUserSettings();
}

juce::File PlayerSettings::getFile() const
{
    return values().getFile();
}

bool PlayerSettings::save()
{
    // With nothing changed since the last write this is true without touching the disk.
    return values().saveIfNeeded();
}

double PlayerSettings::numberOr (const juce::String& key, double fallback, double lowest, double highest) const
{
    const auto text = values().getValue (key).trim();

    // Parsing alone would turn a word into 0, a volume of "loud" into silence, so the characters
    // are tested first. A missing key gives empty text and ends here as well.
    if (text.isEmpty() || ! text.containsOnly ("0123456789+-.eE") || ! text.containsAnyOf ("0123456789"))
        return fallback;

    const double number = text.getDoubleValue();
    // An exponent too large for a double can parse as infinity, which gives the fallback and not
    // the limit.
    return std::isfinite (number) ? juce::jlimit (lowest, highest, number) : fallback;
}

PlayerSettings::Scaling PlayerSettings::getScaling() const
{
    Scaling scaling;
    // Limiting to 0 to 99 keeps the cast to int defined, while leaving room for numbers that are
    // no mode: a stored 250 becomes 99, fails the test below and leaves the default mode instead
    // of the nearest one.
    const int mode = (int) numberOr (modeKey, (double) scaling.mode, 0.0, 99.0);

    if (mode >= (int) PlaybackMode::timeScaling && mode <= (int) PlaybackMode::both)
        scaling.mode = (PlaybackMode) mode;

    scaling.factor = numberOr (factorKey, 1.0, 1.0 / PlaybackChain::largestFactor, PlaybackChain::largestFactor);
    // Limited first and rounded after, so the result stays in range: 3.6 gives 4, and 40 gives 12.
    // At their limits semitones and cents add up to 1250 cents, the chain's largestTranspose.
    scaling.semitones = (int) std::lround (numberOr (semitonesKey, 0.0, -12.0, 12.0));
    scaling.cents = (int) std::lround (numberOr (centsKey, 0.0, -50.0, 50.0));
    return scaling;
}

void PlayerSettings::setScaling (const Scaling& scaling)
{
    values().setValue (modeKey, (int) scaling.mode);
    values().setValue (factorKey, scaling.factor);
    values().setValue (semitonesKey, scaling.semitones);
    values().setValue (centsKey, scaling.cents);
}

double PlayerSettings::getVolume() const
{
    return numberOr (volumeKey, 100.0, 0.0, 100.0);
}

void PlayerSettings::setVolume (double percent)
{
    values().setValue (volumeKey, percent);
}

juce::File PlayerSettings::getDirectory() const
{
    return fileAt (values().getValue (directoryKey));
}

juce::StringArray PlayerSettings::getRecentDirectories() const
{
    juce::StringArray recent;

    // The XML is null when the key is missing or its text does not parse, and the list is then
    // empty. Relative paths are skipped and the stored order is kept.
    if (const auto xml = values().getXmlValue (recentKey))
        for (auto* entry : xml->getChildIterator())
            if (const auto path = entry->getStringAttribute ("path"); juce::File::isAbsolutePath (path))
                recent.add (path);

    return recent;
}

void PlayerSettings::setDirectories (const juce::File& directory, const juce::StringArray& recent)
{
    values().setValue (directoryKey, pathOf (directory));

    // One element per path, so that a path may hold any character a separator in a plain list
    // would have to avoid.
    juce::XmlElement xml ("directories");
    for (const auto& path : recent)
        xml.createNewChildElement ("directory")->setAttribute ("path", path);

    values().setValue (recentKey, &xml);
}

juce::String PlayerSettings::getWindowState() const
{
    return values().getValue (windowKey);
}

void PlayerSettings::setWindowState (const juce::String& state)
{
    values().setValue (windowKey, state);
}

PlayerSettings::Place PlayerSettings::getLastPlace() const
{
    Place place;
    place.file = fileAt (values().getValue (lastFileKey));
    // A position means nothing without its file. The file's length is not known here, so the upper
    // limit only keeps the number finite and sane; whether the file still exists is not checked.
    place.position = place.file == juce::File() ? 0.0 : numberOr (positionKey, 0.0, 0.0, 1.0e9);
    return place;
}

void PlayerSettings::setLastPlace (const Place& place)
{
    values().setValue (lastFileKey, pathOf (place.file));
    values().setValue (positionKey, place.position);
}

PlaybackChain::LoopRange PlayerSettings::getLoop (const juce::File& file) const
{
    const auto xml = values().getXmlValue (loopsKey);

    if (xml == nullptr || file == juce::File())
        return {};

    // The first entry with this path decides: when its range is damaged the result is no loop, and
    // later entries are not tried.
    for (auto* entry : xml->getChildIterator())
    {
        if (entry->getStringAttribute ("file") != file.getFullPathName())
            continue;

        const double start = entry->getDoubleAttribute ("start"), end = entry->getDoubleAttribute ("end");

        // NaN makes both comparisons false and would pass as a range, hence the tests for finite
        // numbers. A missing attribute reads as 0, so an entry without an end is refused by end <=
        // start.
        if (! std::isfinite (start) || ! std::isfinite (end) || start < 0.0 || end <= start)
            return {};

        return { start, end, entry->getBoolAttribute ("on") };
    }

    return {};
}

void PlayerSettings::setLoop (const juce::File& file, const PlaybackChain::LoopRange& loop)
{
    if (file == juce::File())
        return;

    // The file's loop first, the others after it as they were, the oldest dropped.
    auto xml = values().getXmlValue (loopsKey);
    juce::XmlElement loops ("loops");

    // An empty range adds no entry, and as the copying below leaves out the file's old one, the
    // loop is forgotten.
    if (loop.end > loop.start)
    {
        auto* entry = loops.createNewChildElement ("loop");
        entry->setAttribute ("file", file.getFullPathName());
        entry->setAttribute ("start", loop.start);
        entry->setAttribute ("end", loop.end);
        entry->setAttribute ("on", loop.on);
    }

    // Setting B in a list A, B, C gives B, A, C. With 200 entries stored, a new file takes the
    // first place, 199 are copied and the last is dropped. Elements are copied because the old XML
    // owns its children and the new one takes ownership of what it is given.
    if (xml != nullptr)
        for (auto* entry : xml->getChildIterator())
            if (entry->getStringAttribute ("file") != file.getFullPathName()
                && loops.getNumChildElements() < largestLoopCount)
                loops.addChildElement (new juce::XmlElement (*entry));

    values().setValue (loopsKey, &loops);
}
