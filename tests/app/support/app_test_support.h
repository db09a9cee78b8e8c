#pragma once

#include <functional>
#include <memory>

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace razuzidtest
{

/** Points HOME at a fresh, empty temporary directory for its lifetime, so that
    the player's home-directory listing and file chooser see only what a test
    puts there. The previous HOME comes back and the directory is deleted on
    destruction. */
class TemporaryHome
{
public:
    TemporaryHome();
    ~TemporaryHome();

    const juce::File& directory() const { return home; }

private:
    juce::File home;
    juce::String previousHome;
    bool hadHome = false;
};

/** A sine of amplitude 0.5 at the frequency on every channel. */
juce::AudioBuffer<float> sine (int channels, int length, double frequency, double sampleRate);

/** Writes the samples as an audio file in the format its extension names
    (.wav, .aiff, .flac, .ogg), through JUCE's own writers, or .mp3 through the
    lame encoder (JUCE reads MP3 but cannot write it). False if the format is
    unknown or the file cannot be written. */
bool writeAudioFile (const juce::File& file, const juce::AudioBuffer<float>& samples,
                     double sampleRate, int bitsPerSample = 16);

/** The samples written into the directory as a 32-bit float WAV file and read
    back through a reader of that file; null if either step fails. */
std::unique_ptr<juce::AudioFormatReader> floatWavReader (const juce::File& directory,
                                                         const juce::AudioBuffer<float>& samples,
                                                         double sampleRate);

/** Runs the message loop until the condition holds; false if it still does not
    hold after limitMs (a guard against hanging, not a speed requirement). */
bool runMessagesUntil (const std::function<bool()>& condition, int limitMs = 20000);

/** The names of this process's threads, as the system keeps them (a thread
    of the framework takes its name once it runs). */
juce::StringArray threadNames();

/** The frequency of a clean tone in samples [start, start + length) of the
    channel, from the first and last rising zero crossings, each placed between
    its samples; 0 with fewer than two crossings. */
double frequencyOf (const juce::AudioBuffer<float>& samples, int channel, int start, int length,
                    double sampleRate);

/** The top-level window with this title, or null. */
juce::TopLevelWindow* findWindow (const juce::String& title);

/** The first component of that type below the parent, depth first, or null. */
template <typename Wanted>
Wanted* findChild (juce::Component& parent)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* wanted = dynamic_cast<Wanted*> (child))
            return wanted;

        if (auto* wanted = findChild<Wanted> (*child))
            return wanted;
    }

    return nullptr;
}

} // namespace razuzidtest
