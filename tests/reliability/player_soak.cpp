// An offline soak of the player's whole chain (file source, pre-resampler, scaling source,
// post-resampler, wired as the main component wires them) rendered block by block faster
// than real time for a given length of output, with speed and mode moved at random as the
// controls move them, device restarts at other block sizes and rates, and file changes
// mid-stream, the end of each file starting the next. It checks that no sample is NaN or
// infinite, that the phase vocoder's input keeps in step with its output (in steady
// stretches every block takes its length times the speed), and that the resident set does
// not grow. Prints the figures; exit status 0 when every check held.
//
//   player_soak [minutes of output, default 60] [seed, default 1]
#include <cmath>
#include <cstdio>
#include <iostream>
#include <random>

#include <unistd.h>

#include "app_test_support.h"
#include "ChainResampler.h"
#include "FileAudioSource.h"
#include "ScalingAudioSource.h"
#include "player_support.h"

namespace
{

long residentKiB()
{
    long pages = 0, resident = 0;

    if (auto* f = std::fopen ("/proc/self/statm", "r"))
    {
        if (std::fscanf (f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose (f);
    }

    return resident * (sysconf (_SC_PAGESIZE) / 1024);
}

/** Passes blocks through and counts the samples asked for: placed between the
    pre-resampler and the scaling source it measures the phase vocoder's input. */
struct CountingSource : juce::AudioSource
{
    explicit CountingSource (juce::AudioSource& s) : input (s) {}

    void prepareToPlay (int block, double rate) override { input.prepareToPlay (block, rate); }
    void releaseResources() override { input.releaseResources(); }
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override
    {
        requested += info.numSamples;
        input.getNextAudioBlock (info);
    }

    juce::AudioSource& input;
    long long requested = 0;
};

/** The playback chain wired as the main component wires it, with the counter in the
    middle, and the controls' mapping of factor and mode onto its three settings. */
struct Chain
{
    void apply (int mode, double r)
    {
        const double preRatio = mode == 1 ? 1.0 : juce::jmax (r, 1.0);
        const double postRatio = mode == 1 ? 1.0 : juce::jmin (r, 1.0);
        const double speed = mode == 1 ? r : mode == 2 ? 1.0 / r : 1.0;
        pre.setResamplingRatio (preRatio);
        post.setResamplingRatio (postRatio);
        scaling.setSpeed (speed);
    }

    FileAudioSource file;
    ChainResampler pre { &file, 10.0 };
    CountingSource counter { pre };
    ScalingAudioSource scaling { &counter, false, 2, 10.0 };
    ChainResampler post { &scaling, 1.0 };
};

struct Soak
{
    explicit Soak (unsigned seed) : random (seed) { formatManager.registerBasicFormats(); }
    ~Soak() { formatManager.clearFormats(); }

    bool writeFiles()
    {
        const auto dir = home.directory();
        files[0] = dir.getChildFile ("a 44100.wav");
        files[1] = dir.getChildFile ("b 48000.flac");
        files[2] = dir.getChildFile ("c mono.ogg");
        return reltest::writeTestFile (files[0], 44100.0, 40.0)
               && reltest::writeTestFile (files[1], 48000.0, 40.0)
               && reltest::writeTestFile (files[2], 44100.0, 20.0, 1);
    }

    void load (const juce::File& f)
    {
        ok = chain.file.loadFile (f) && ok;
        chain.file.start();
        ++fileChanges;
    }

    void render (int n)
    {
        const juce::AudioSourceChannelInfo info (&out, 0, n);
        chain.post.getNextAudioBlock (info);
        ok = ok && reltest::allFinite (out, n);
        outputSamples += n;
        outputSeconds += n / rate;

        // What the main component does when a file ends: the next one starts.
        if (chain.file.hasStreamFinished())
            load (files[++current % 3]);

        if (++blocks % 64 == 0)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }

    void restartDevice()
    {
        static constexpr int sizes[] = { 128, 256, 480, 512, 1024 };

        if (prepared)
        {
            chain.post.releaseResources();
            ++restarts;
        }

        blockSize = sizes[random() % 5];
        rate = random() % 2 == 0 ? 44100.0 : 48000.0;
        chain.post.prepareToPlay (blockSize, rate);
        prepared = true;
    }

    double randomFactor (double lowest, double highest)
    {
        return std::exp (std::uniform_real_distribution<double> (std::log (lowest), std::log (highest)) (random));
    }

    /** Some seconds of output with the controls moved and the files changed at random. */
    void wander (double seconds)
    {
        const double end = outputSeconds + seconds;

        while (outputSeconds < end)
        {
            if (random() % 40 == 0)
            {
                chain.apply (1 + (int) (random() % 3), randomFactor (0.1, 10.0));
                ++moves;
            }

            if (random() % 3000 == 0)
                load (files[++current % 3]);

            render (blockSize);
        }
    }

    /** Ten seconds at one speed in "Time scaling": once the phase vocoder has settled on
        it, every block must take the block length times the speed its analysis hop
        gives, to within the rounding it carries from block to block. */
    void steady()
    {
        const double speed = randomFactor (0.1, 10.0);
        const double perSample = std::round (1024.0 / (1.0 / speed)) / 1024.0; // hop / synthesis hop
        chain.apply (1, speed);
        ++moves;

        const long long blocksNeeded = (long long) (10.0 * rate / blockSize);
        long long from = 0, checkedBlocks = 0;

        for (long long b = 0; b < blocksNeeded; ++b)
        {
            if (b == blocksNeeded / 2)
                from = chain.counter.requested;

            render (blockSize);
            checkedBlocks += b >= blocksNeeded / 2 ? 1 : 0;
        }

        const double expected = (double) checkedBlocks * blockSize * perSample;
        const double taken = (double) (chain.counter.requested - from);
        worstStepError = juce::jmax (worstStepError, std::abs (taken - expected));
        ++steadyChecks;

        if (std::abs (taken - expected) > 1.0)
        {
            ok = false;
            std::cerr << "out of step at speed " << speed << ": " << taken << " input samples for "
                      << expected << " over " << checkedBlocks << " blocks of " << blockSize << "\n";
        }
    }

    apptest::TemporaryHome home;
    juce::ScopedJuceInitialiser_GUI gui;
    Chain chain;
    std::mt19937 random;
    juce::File files[3];
    juce::AudioBuffer<float> out { 2, 1024 };
    bool prepared = false, ok = true;
    int blockSize = 512, current = 0;
    double rate = 44100.0, outputSeconds = 0.0, worstStepError = 0.0;
    long long blocks = 0, outputSamples = 0;
    int restarts = 0, fileChanges = 0, steadyChecks = 0, moves = 0;
};

} // namespace

int main (int argc, char** argv)
{
    const double minutes = argc > 1 ? std::atof (argv[1]) : 60.0;
    const unsigned seed = argc > 2 ? (unsigned) std::atoi (argv[2]) : 1u;
    const auto started = juce::Time::getMillisecondCounterHiRes();

    Soak soak (seed);

    if (! soak.writeFiles())
    {
        std::cerr << "player_soak: the test files could not be written\n";
        return 1;
    }

    soak.restartDevice();
    soak.load (soak.files[0]);

    // The first minute (or tenth of the run) settles the heap: buffers of every size the
    // run will use are made then; the resident set is measured from its end.
    long startKiB = 0, largestKiB = 0;
    const double warmUp = juce::jmin (60.0, minutes * 6.0);

    while (soak.outputSeconds < minutes * 60.0 && soak.ok)
    {
        if (startKiB == 0 && soak.outputSeconds >= warmUp)
            startKiB = residentKiB();

        soak.restartDevice();

        if (soak.random() % 3 == 0)
            soak.steady();
        else
            soak.wander (std::uniform_real_distribution<double> (2.0, 20.0) (soak.random));

        largestKiB = juce::jmax (largestKiB, residentKiB());
    }

    soak.chain.post.releaseResources();
    const long endKiB = residentKiB();
    if (startKiB == 0)
        startKiB = endKiB;

    // Growth beyond a few megabytes and a tenth would be a leak on the way.
    const bool memoryHeld = endKiB <= startKiB + startKiB / 10 + 8192;

    std::cout << "soak: " << soak.outputSeconds / 60.0 << " minutes of output (" << soak.outputSamples
              << " samples, " << soak.blocks << " blocks) in "
              << (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0 << " s\n"
              << "soak: " << soak.restarts << " device restarts, " << soak.fileChanges << " file changes, "
              << soak.moves << " control moves, " << soak.steadyChecks << " steady stretches, "
              << "largest step error " << soak.worstStepError << " samples\n"
              << "soak: resident set " << startKiB << " KiB after the warm-up, " << endKiB
              << " KiB at the end (largest " << largestKiB << " KiB)\n"
              << "soak: samples all finite and in step: " << (soak.ok ? "yes" : "no")
              << "; memory held: " << (memoryHeld ? "yes" : "no") << "\n";

    return soak.ok && memoryHeld ? 0 : 1;
}
