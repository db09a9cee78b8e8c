// How long a large directory takes to list and to step through, with the
// player's own directory model and loader against the toolkit's directory
// list and a load on the message thread:
//   directory_bench [--files N] [--old-files N]
// N files (20000) named like WAV files, empty but for the first and the
// last, which hold a short tone; the toolkit's list is timed on --old-files
// of them (5000; it re-sorts the whole list after every file it adds).

#include "DirectoryModel.h"
#include "FileAudioSource.h"
#include "FileLoader.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <functional>

namespace
{

double nowMs() { return juce::Time::getMillisecondCounterHiRes(); }

/** Runs the message loop until the condition holds; the wall time it took and
    the longest the loop went without running (the message thread's stall). */
struct Wait
{
    double tookMs = 0.0, longestStallMs = 0.0;
};

Wait runUntil (const std::function<bool()>& condition)
{
    Wait w;
    const auto start = nowMs();
    auto last = start;

    while (! condition())
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        const auto now = nowMs();
        w.longestStallMs = juce::jmax (w.longestStallMs, now - last);
        last = now;
    }

    w.tookMs = nowMs() - start;
    return w;
}

juce::File makeDirectory (int files)
{
    auto dir = juce::File::getSpecialLocation (juce::File::tempDirectory)
                   .getNonexistentChildFile ("razuzid-directory-bench", {}, false);
    dir.createDirectory();

    juce::WavAudioFormat wav;
    juce::AudioBuffer<float> tone (2, 4410);
    tone.clear();

    for (int i = 0; i < files; ++i)
    {
        const auto file = dir.getChildFile (juce::String (i).paddedLeft ('0', 5) + ".wav");

        if (i == 0 || i == files - 1)
        {
            std::unique_ptr<juce::AudioFormatWriter> writer (
                wav.createWriterFor (file.createOutputStream().release(), 44100.0, 2, 16, {}, 0));
            writer->writeFromAudioSampleBuffer (tone, 0, tone.getNumSamples());
        }
        else
        {
            file.create();
        }
    }

    return dir;
}

void benchModel (int files)
{
    const auto dir = makeDirectory (files);
    DirectoryModel model (".wav");

    model.setDirectory (dir);
    const auto list = runUntil ([&] { return ! model.isLoading(); });
    std::printf ("model:   %5d files listed in %7.1f ms, longest message-thread stall %5.1f ms\n",
                 (int) model.getListing().entries.size(), list.tookMs, list.longestStallMs);

    const auto& entries = model.getListing().entries;
    std::vector<juce::File> candidates;

    for (size_t i = 1; i < entries.size(); ++i)
        candidates.push_back (entries[i].file);

    FileLoader loader;
    juce::File reached;
    loader.onResult = [&] (FileLoader::Result r) { reached = r.opened.file; };
    loader.loadFirstPlayable (candidates);
    const auto step = runUntil ([&] { return ! loader.isBusy(); });
    std::printf ("loader:  Next over %5d unplayable files in %7.1f ms, longest message-thread stall %5.1f ms (%s)\n",
                 (int) candidates.size() - 1, step.tookMs, step.longestStallMs,
                 reached == entries.back().file ? "reached the last" : "FAILED");

    dir.deleteRecursively();
}

void benchToolkitList (int files)
{
    const auto dir = makeDirectory (files);
    juce::WildcardFileFilter filter ("*.wav", "*", "Audio Files");
    juce::TimeSliceThread thread ("dirMonThread");
    thread.startThread();
    juce::DirectoryContentsList list (&filter, thread);

    const auto start = nowMs();
    list.setDirectory (dir, true, true);
    const auto wait = runUntil ([&] { return list.getNumFiles() == files && ! list.isStillLoading(); });
    std::printf ("toolkit: %5d files listed in %7.1f ms (%.1f ms from the request)\n", list.getNumFiles(),
                 wait.tookMs, nowMs() - start);

    // Stepping on the message thread, as the player did: one load after another.
    FileAudioSource source (false);
    const auto stepStart = nowMs();
    int i = 1;

    while (i < files && ! source.loadFile (list.getFile (i)))
        ++i;

    std::printf ("toolkit: Next over %5d unplayable files on the message thread, a stall of %7.1f ms\n", i - 1,
                 nowMs() - stepStart);

    thread.stopThread (1000);
    dir.deleteRecursively();
}

} // namespace

int main (int argc, char** argv)
{
    int files = 20000, oldFiles = 5000;

    for (int i = 1; i + 1 < argc; i += 2)
    {
        const juce::String option (argv[i]);

        if (option == "--files")
            files = juce::jmax (2, atoi (argv[i + 1]));
        else if (option == "--old-files")
            oldFiles = juce::jmax (0, atoi (argv[i + 1]));
    }

    juce::ScopedJuceInitialiser_GUI gui;
    formatManager.registerBasicFormats();
    benchModel (files);

    if (oldFiles >= 2)
        benchToolkitList (oldFiles);

    formatManager.clearFormats();
    return 0;
}
