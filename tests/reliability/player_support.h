// What the reliability tests share: test sounds, a
// thread that pulls blocks as the audio device does, and a hand on the controls that
// moves speed and mode at random as a user would.
#pragma once

#include <atomic>
#include <functional>
#include <random>
#include <thread>

#include "MainContentComponent.h"

namespace razuzidtest
{

/** A chord with a slow vibrato, loud enough to be told from silence everywhere. */
juce::AudioBuffer<float> testSound (double sampleRate, double seconds, int channels);

/** Writes testSound as a file in the format its extension names (.wav, .aiff, .flac,
    .ogg, .mp3); false when that fails. */
bool writeTestFile (const juce::File& file, double sampleRate, double seconds, int channels = 2);

bool allFinite (const juce::AudioBuffer<float>& buffer, int numSamples);

/** Moves the slider and the playback mode through the component's own controls, so the
    settings reach the chain as they do when a user moves them. Each move picks a mode and
    a slider position; one move in four goes to an extreme, factor 0.1 or 10. */
class ControlHand
{
public:
    ControlHand (MainContentComponent& player, unsigned seed) : player (player), random (seed) {}

    void move();
    double smallestFactor() const { return smallest; }
    double largestFactor() const { return largest; }
    long movesMade() const { return moves; }

private:
    MainContentComponent& player;
    std::mt19937 random;
    long moves = 0;
    double smallest = 1.0, largest = 1.0;
};

/** Pulls blocks from a source on a thread of its own, as the audio device does, into a
    buffer sized in advance. The block length of each call comes from blockLength (called
    on the rendering thread before every block); every block is checked for NaN and
    infinity, and inspect (when set) sees each one. */
class BlockPuller
{
public:
    BlockPuller (juce::AudioSource& source, int largestBlock);
    ~BlockPuller();

    std::function<int (long long blockNumber)> blockLength;
    std::function<void (const juce::AudioBuffer<float>&, int numSamples)> inspect;
    /** Called on the rendering thread after the first block and before the second. */
    std::function<void()> afterFirstBlock;

    void start (long long blocksWanted);
    void join();
    /** Ends the rendering after the block in progress. */
    void stop();

    long long blocksDone() const { return done.load(); }
    bool finished() const { return done.load() >= wanted; }
    bool sawNonFinite() const { return nonFinite.load(); }

private:
    void run();

    juce::AudioSource& source;
    juce::AudioBuffer<float> buffer;
    std::thread thread;
    long long wanted = 0;
    std::atomic<long long> done { 0 };
    std::atomic<bool> nonFinite { false };
    std::atomic<bool> stopping { false };
};

} // namespace razuzidtest
