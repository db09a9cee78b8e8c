#pragma once

// A corpus of bad and unusual audio files, written into a directory of its
// own: empty files, random bytes, files cut short, headers that lie, unusual
// channel counts and sample rates, awkward names, and a directory with an
// audio extension.

#include <juce_audio_formats/juce_audio_formats.h>

#include <vector>

namespace razuzidtest
{

/** What the player must make of a file. */
enum class Outcome
{
    refused,  // loadFile is false and the file playing before keeps playing
    plays,    // loadFile is true and the file's tone is heard
    loads,    // loadFile is true; too short to be heard for sure
    either    // decodable or not depending on where the cut falls: never a crash,
              // and whatever is reported, the player acts on it consistently
};

struct CorpusFile
{
    juce::File file;
    Outcome outcome;
};

/** The amplitude of the tone every decodable file of the corpus carries. */
constexpr float toneAmplitude = 0.5f;

/** Writes the corpus into the directory (which must exist and be empty) and
    lists it. Empty when a file could not be written. */
std::vector<CorpusFile> writeCorpus (const juce::File& directory);

/** A stereo 16-bit WAV file of the tone, long enough to keep playing for the
    whole of a test. */
bool writeLongTone (const juce::File& file, double seconds);

} // namespace razuzidtest
