// An offline soak of the player: the real main component and its whole chain, driven
// faster than real time for a given length of output audio. A rendering thread plays the
// device: it prepares the chain, pulls blocks (now and then shorter, empty or longer than
// announced) and restarts at another block size and rate now and then. This thread plays
// the message thread: it moves speed and playback mode at random through the
// component's own slider and mode box, loads files mid-stream, and the component steps
// to the next file of the home directory when one ends. At the end the output must have
// been finite throughout, the phase vocoder's input in step with its output after every
// block, and the resident set no larger than after the warm-up, within a margin.
//
//   player_soak [--seconds S] [--seed N] [--rss-margin-mb M]
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <malloc.h>
#include <unistd.h>

#include "app_test_support.h"
#include "metered_player.h"
#include "player_support.h"

#if defined(__SANITIZE_ADDRESS__)
#define SOAK_UNDER_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SOAK_UNDER_ADDRESS_SANITIZER 1
#endif
#endif

namespace
{

#ifdef SOAK_UNDER_ADDRESS_SANITIZER
// AddressSanitizer holds freed memory in its quarantine, so the resident set grows by
// design; its leak check at the exit stands in for the resident set's.
constexpr bool residentSetChecked = false;
#else
constexpr bool residentSetChecked = true;
#endif

struct Options
{
    double seconds = 3600.0;
    unsigned seed = 1;
    double rssMarginMb = 8.0;
};

bool parse (int argc, char** argv, Options& options)
{
    for (int i = 1; i + 1 < argc; i += 2)
    {
        const std::string arg = argv[i];
        const char* value = argv[i + 1];
        char* end = nullptr;

        if (arg == "--seconds")
            options.seconds = std::strtod (value, &end);
        else if (arg == "--seed")
            options.seed = (unsigned) std::strtoul (value, &end, 10);
        else if (arg == "--rss-margin-mb")
            options.rssMarginMb = std::strtod (value, &end);
        else
            return false;

        if (end == value || *end != '\0')
            return false;
    }

    return argc % 2 == 1 && options.seconds > 0.0 && std::isfinite (options.seconds) && options.rssMarginMb >= 0.0;
}

/** The resident set of this process in MB, from /proc/self/statm. */
double residentMb()
{
    long pages = 0, resident = 0;

    if (FILE* statm = std::fopen ("/proc/self/statm", "r"))
    {
        if (std::fscanf (statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose (statm);
    }

    return (double) resident * (double) sysconf (_SC_PAGESIZE) / (1024.0 * 1024.0);
}

/** The heap memory in use (allocated and not yet freed) in MB, from the C library's
    allocator: what the process holds, apart from what the allocator keeps for reuse. */
double heapInUseMb()
{
    const auto info = mallinfo2();
    return (double) (info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

/** Sounds in every format the player reads, at several rates and channel counts. */
std::vector<juce::File> writeFiles (const juce::File& directory)
{
    struct Sound { const char* name; double rate; double seconds; int channels; };
    const Sound sounds[] = {
        { "1 stereo 44100.wav", 44100.0, 9.0, 2 }, { "2 stereo 48000.flac", 48000.0, 7.0, 2 },
        { "3 mono 22050.ogg", 22050.0, 6.0, 1 },   { "4 stereo 96000.aiff", 96000.0, 5.0, 2 },
        { "5 stereo 44100.mp3", 44100.0, 8.0, 2 }, { "6 six 32000.wav", 32000.0, 4.0, 6 },
    };
    std::vector<juce::File> files;

    for (const auto& sound : sounds)
    {
        const auto file = directory.getChildFile (sound.name);

        if (! razuzidtest::writeTestFile (file, sound.rate, sound.seconds, sound.channels))
            return {};

        files.push_back (file);
    }

    return files;
}

struct DeviceSetting
{
    int blockSize;
    double sampleRate;
};

const DeviceSetting deviceSettings[] = {
    { 512, 44100.0 }, { 128, 48000.0 }, { 480, 48000.0 }, { 441, 44100.0 },
    { 1024, 96000.0 }, { 256, 22050.0 }, { 2048, 44100.0 }, { 64, 32000.0 },
};
constexpr int numDeviceSettings = (int) (sizeof (deviceSettings) / sizeof (deviceSettings[0]));
constexpr int largestBlock = 4096; // twice the largest announced

/** The first stretch of the run uses every device setting and every file once, so that
    the chain's buffers of every size have been made before the resident set is first
    measured. */
constexpr double warmUpSecondsPerSetting = 1.5;

/** The device: prepares, renders and restarts the chain on a thread of its own. */
class Device : public juce::Thread
{
public:
    Device (MainContentComponent& p, const Options& o)
        : juce::Thread ("soak device"), player (p), options (o), random (o.seed) {}

    std::atomic<double> outputSeconds { 0.0 };
    std::atomic<bool> warmedUp { false }, finished { false };

    // Read once the thread has ended.
    int starts = 0;
    long long blocks = 0, samples = 0, audibleBlocks = 0, nonFiniteSamples = 0;
    double rssStart = 0.0, rssEnd = 0.0, rssLargest = 0.0, heapStart = 0.0, heapEnd = 0.0;

private:
    void run() override
    {
        juce::AudioBuffer<float> block (2, largestBlock);
        double seconds = 0.0;

        for (int setting = 0; ! threadShouldExit(); ++setting)
        {
            const bool warmingUp = setting < numDeviceSettings;
            const auto& device = deviceSettings[warmingUp ? setting : (int) (random() % numDeviceSettings)];
            const double segmentEnd = seconds + (warmingUp ? warmUpSecondsPerSetting : 2.0 + 30.0 * unit());

            player.prepareToPlay (device.blockSize, device.sampleRate);
            ++starts;

            // After the end, blocks go on (uncounted) until told to stop: the transport's
            // stop waits for a rendered block.
            while (! threadShouldExit() && (seconds < segmentEnd || finished))
            {
                const int n = blockLength (device.blockSize);
                block.clear();
                player.getNextAudioBlock ({ &block, 0, n });

                if (finished)
                    continue;

                account (block, n);
                seconds += n / device.sampleRate;
                samples += n;
                outputSeconds = seconds;
                finished = seconds >= options.seconds;
            }

            player.releaseResources();
            const double rss = residentMb();
            rssLargest = juce::jmax (rssLargest, rss);

            if (warmingUp && setting == numDeviceSettings - 1)
            {
                rssStart = rss;
                heapStart = heapInUseMb();
                warmedUp = true;
            }

            rssEnd = rss;
            heapEnd = heapInUseMb();
        }
    }

    double unit() { return std::uniform_real_distribution<double> (0.0, 1.0) (random); }

    /** Mostly the announced length; now and then a device delivers less, nothing, or
        more than it announced. */
    int blockLength (int announced)
    {
        const auto pick = random() % 200;
        return pick < 5 ? 1 + (int) (random() % (unsigned) announced)
             : pick == 5 ? 0
             : pick == 6 ? announced + 1 + (int) (random() % (unsigned) announced)
             : announced;
    }

    void account (const juce::AudioBuffer<float>& block, int n)
    {
        float peak = 0.0f;

        for (int ch = 0; ch < block.getNumChannels(); ++ch)
            for (int i = 0; i < n; ++i)
            {
                const float x = block.getSample (ch, i);

                if (std::isfinite (x))
                    peak = juce::jmax (peak, std::abs (x));
                else
                    ++nonFiniteSamples;
            }

        audibleBlocks += peak > 1.0e-3f ? 1 : 0;
        ++blocks;
    }

    MainContentComponent& player;
    const Options& options;
    std::mt19937 random;
};

/** Counts the ends of files, as the component hears of them. */
struct EndCounter : juce::ChangeListener
{
    explicit EndCounter (PlaybackChain& s) : source (s) { source.addChangeListener (this); }
    ~EndCounter() override { source.removeChangeListener (this); }

    void changeListenerCallback (juce::ChangeBroadcaster*) override { ends += source.hasStreamFinished() ? 1 : 0; }

    PlaybackChain& source;
    int ends = 0;
};

} // namespace

int main (int argc, char** argv)
{
    Options options;

    if (! parse (argc, argv, options))
    {
        std::fprintf (stderr, "usage: %s [--seconds S] [--seed N] [--rss-margin-mb M]\n", argv[0]);
        return 2;
    }

    // glibc raises its threshold for serving a block from its own mappings each time
    // such a block is freed, so that later large blocks (the transport's read-ahead
    // buffer of 8 MB, made afresh at every file load) come from its heap, whose freed
    // parts stay resident: over hours of loads the resident set creeps up by megabytes
    // while the memory in use stays flat. A fixed threshold hands every large block back
    // when it is freed, so that what the resident set shows is what the process holds.
    mallopt (M_MMAP_THRESHOLD, 1 << 20);

    razuzidtest::TemporaryHome home; // the player lists it as its directory
    juce::ScopedJuceInitialiser_GUI gui;
    const auto files = writeFiles (home.directory());

    if (files.empty())
    {
        std::fprintf (stderr, "soak: the sound files could not be written\n");
        return 1;
    }

    const auto started = juce::Time::getMillisecondCounterHiRes();
    std::mt19937 random (options.seed + 1);
    const auto between = [&random] (double shortest, double longest) {
        return std::uniform_real_distribution<double> (shortest, longest) (random);
    };
    int status = 0;

    {
        razuzidtest::MeteredPlayer player;
        razuzidtest::ControlHand hand (player, options.seed + 2);
        Device device (player, options);
        EndCounter ended (player.getChain());
        int loads = 0, refused = 0, restartsFromTheTop = 0;

        const auto load = [&] (const juce::File& file) {
            ++loads;
            refused += player.loadFile (file) ? 0 : 1;
        };

        // The browser lists the home directory before the first file plays, so that the
        // end of a file steps to the next one.
        if (! razuzidtest::runMessagesUntil ([&] { return player.getBrowser().getModel().getListing().entries.size() == files.size(); }))
        {
            std::fprintf (stderr, "soak: the home directory was not listed\n");
            return 1;
        }

        load (files[0]);
        device.startThread();
        double nextMove = 0.0, nextLoad = warmUpSecondsPerSetting, endedAt = -1.0;

        while (! device.finished)
        {
            juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
            const double now = device.outputSeconds;

            if (now >= nextMove)
            {
                hand.move();
                nextMove = now + between (0.05, 2.0);
            }

            if (now >= nextLoad)
            {
                load (files[(size_t) random() % files.size()]);
                nextLoad = now + (device.warmedUp ? between (1.0, 15.0) : warmUpSecondsPerSetting);
            }
            else if (! player.getChain().hasStreamFinished())
            {
                endedAt = -1.0;
            }
            else if (endedAt < 0.0)
            {
                endedAt = now;
            }
            else if (now - endedAt > 1.0)
            {
                // A second after a file ended nothing followed it: it was the last of the
                // directory, and stepping does not wrap around.
                ++restartsFromTheTop;
                load (files[0]);
            }
        }

        player.getChain().stop();
        device.stopThread (10000);

        const auto& books = player.books();
        const double growth = device.rssEnd - device.rssStart;
        const double wallSeconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;

        std::printf ("soak: %.1f s of output audio (%lld samples, %lld blocks) in %.1f s\n",
                     device.outputSeconds.load(), device.samples, device.blocks, wallSeconds);
        std::printf ("soak: %d device starts, %ld control moves (factors %.2f to %.2f), %d file loads of %zu files "
                     "(%d refused), %d ends of a file, %d restarts from the first file after the last ended\n",
                     device.starts, hand.movesMade(), hand.smallestFactor(), hand.largestFactor(), loads,
                     files.size(), refused, ended.ends, restartsFromTheTop);
        std::printf ("soak: resident set %.1f MB after the warm-up, %.1f MB at the end (%+.1f MB, margin %.1f MB), "
                     "largest %.1f MB; heap in use %.1f MB after the warm-up, %.1f MB at the end\n",
                     device.rssStart, device.rssEnd, growth, options.rssMarginMb, device.rssLargest, device.heapStart,
                     device.heapEnd);
        std::printf ("soak: input pulled %lld samples for %lld phase vocoder blocks, largest residue %.3f samples; "
                     "%lld NaN or infinite samples; %.0f%% of blocks audible\n",
                     books.inputPulled, books.outputBlocks, books.largestResidue, device.nonFiniteSamples,
                     100.0 * (double) device.audibleBlocks / (double) juce::jmax (1LL, device.blocks));

        const auto failure = [&status] (const std::string& what) {
            std::printf ("soak: FAILED: %s\n", what.c_str());
            status = 1;
        };

        if (! books.fault.empty())
            failure (books.fault);
        if (device.nonFiniteSamples > 0)
            failure ("NaN or infinite samples in the output");
        if (! device.warmedUp)
            failure ("the run ended before the warm-up did; give it more seconds");
        else if (! residentSetChecked)
            std::printf ("soak: the resident set is not checked under AddressSanitizer, whose quarantine holds "
                         "freed memory; its leak check runs at the exit\n");
        else if (growth > options.rssMarginMb)
            failure ("the resident set grew beyond the margin");
        else if (device.heapEnd - device.heapStart > options.rssMarginMb)
            failure ("the heap in use grew beyond the margin");
        if (refused > 0)
            failure ("a sound file was refused");
    }

    if (status == 0)
        std::printf ("soak: passed\n");

    return status;
}
