/*
 * Gives tests a private HOME, synthesised tones written as audio files, a frequency measurement
 * and a bounded wait on the message loop. writeAudioFile picks the encoder by extension; an .mp3
 * goes to an external lame process fed from a WAV that writeAudioFile makes first, and
 * floatWavReader builds on the same function. TemporaryHome changes the environment of the whole
 * process, so nested instances have to be destroyed in reverse order.
 */
#include "app_test_support.h"

#include <cmath>
#include <cstdlib>
#include <memory>

namespace razuzidtest
{

TemporaryHome::TemporaryHome()
{
    if (const char* value = std::getenv ("HOME"))
    {
        // Keeps an unset HOME apart from an empty one, since previousHome is empty in both cases.
        hadHome = true;
        // Copied because the setenv below may invalidate the pointer getenv returned.
        previousHome = juce::String::fromUTF8 (value);
    }

    // mkdtemp creates the directory atomically, so test programs running in
    // parallel never share (and delete) each other's home.
    auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                       .getChildFile ("razuzid-home-XXXXXX").getFullPathName().toStdString();
    // mkdtemp overwrites the X's in place, so the string must be writable and holds the real path
    // afterwards. Going on after a failure would run the tests against the user's own HOME.
    if (mkdtemp (pattern.data()) == nullptr)
        std::abort();
    home = juce::File (juce::String::fromUTF8 (pattern.c_str()));
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
}

TemporaryHome::~TemporaryHome()
{
    if (hadHome)
        setenv ("HOME", previousHome.toRawUTF8(), 1);
    else
        unsetenv ("HOME");

    home.deleteRecursively();
}

juce::AudioBuffer<float> sine (int channels, int length, double frequency, double sampleRate)
{
    juce::AudioBuffer<float> samples (channels, length);

    for (int n = 0; n < length; ++n)
    {
        // The phase is computed from n each time rather than accumulated, so rounding errors do
        // not build up over long tones.
        const auto value = static_cast<float> (
            0.5 * std::sin (juce::MathConstants<double>::twoPi * frequency * n / sampleRate));

        for (int c = 0; c < channels; ++c)
            samples.setSample (c, n, value);
    }

    return samples;
}

namespace
{
bool writeMp3File (const juce::File& file, const juce::AudioBuffer<float>& samples, double sampleRate)
{
    const auto wav = file.getSiblingFile (file.getFileNameWithoutExtension() + ".lame-source.wav");

    if (! writeAudioFile (wav, samples, sampleRate, 16))
        return false;

    // With any old file gone, the existence check at the end cannot mistake a leftover for new
    // output.
    file.deleteFile();
    juce::ChildProcess lame;
    const bool encoded = lame.start (juce::StringArray { "lame", "--quiet", "-b", "256",
                                                         wav.getFullPathName(), file.getFullPathName() })
                         && lame.waitForProcessToFinish (60000) && lame.getExitCode() == 0;
    wav.deleteFile();
    return encoded && file.existsAsFile();
}
} // namespace

bool writeAudioFile (const juce::File& file, const juce::AudioBuffer<float>& samples,
                     double sampleRate, int bitsPerSample)
{
    if (file.hasFileExtension (".mp3"))
        return writeMp3File (file, samples, sampleRate);

    std::unique_ptr<juce::AudioFormat> format;
    int quality = 0;

    if (file.hasFileExtension (".wav"))
        format = std::make_unique<juce::WavAudioFormat>();
    else if (file.hasFileExtension (".aiff;.aif"))
        format = std::make_unique<juce::AiffAudioFormat>();
    else if (file.hasFileExtension (".flac"))
        format = std::make_unique<juce::FlacAudioFormat>();
    else if (file.hasFileExtension (".ogg"))
    {
        format = std::make_unique<juce::OggVorbisAudioFormat>();
        // The last option is the highest bitrate JUCE offers for Ogg Vorbis.
        quality = format->getQualityOptions().size() - 1;
    }
    else
        return false;

    // JUCE opens an existing file for writing at its end, so old contents would stay in front of
    // the new.
    file.deleteFile();
    auto stream = file.createOutputStream();

    if (stream == nullptr)
        return false;

    std::unique_ptr<juce::AudioFormatWriter> writer (
        format->createWriterFor (stream.get(), sampleRate,
                                 static_cast<unsigned int> (samples.getNumChannels()),
                                 bitsPerSample, {}, quality));

    // Without a writer, for instance for an unsupported bit depth, the stream still belongs to the
    // unique_ptr, which closes it here.
    if (writer == nullptr)
        return false;

    stream.release(); // the writer owns the stream now
    return writer->writeFromAudioSampleBuffer (samples, 0, samples.getNumSamples());
}

bool runMessagesUntil (const std::function<bool()>& condition, int limitMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (limitMs);

    while (! condition())
    {
        // Checked only after the condition has failed, so one that came true during the last 10 ms
        // slice still counts.
        if (juce::Time::getMillisecondCounter() >= deadline)
            return false;

        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }

    return true;
}

juce::StringArray threadNames()
{
    juce::StringArray names;

    // Linux keeps at most 15 characters of a thread's name in comm, so longer names come back cut.
    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc/self/task"), false, "*",
                                                           juce::File::findDirectories))
        names.add (entry.getFile().getChildFile ("comm").loadFileAsString().trim());

    return names;
}

double frequencyOf (const juce::AudioBuffer<float>& samples, int channel, int start, int length,
                    double sampleRate)
{
    const float* x = samples.getReadPointer (channel);
    double first = -1.0, last = -1.0;
    int crossings = 0;

    for (int n = start + 1; n < start + length; ++n)
        if (x[n - 1] < 0.0f && x[n] >= 0.0f)
        {
            // Linear interpolation: samples of -0.1 and 0.3 put the crossing 0.1 / 0.4 = 0.25 of a
            // sample after n - 1. The signs differ, so the divisor is never zero.
            last = n - 1 + x[n - 1] / (double) (x[n - 1] - x[n]);
            if (crossings++ == 0)
                first = last;
        }

    // Crossings enclose one period fewer than their count: 441 of them across 44000 samples at
    // 44100 Hz give 440 * 44100 / 44000 = 441 Hz.
    return crossings > 1 ? (crossings - 1) * sampleRate / (last - first) : 0.0;
}

std::unique_ptr<juce::AudioFormatReader> floatWavReader (const juce::File& directory,
                                                         const juce::AudioBuffer<float>& samples,
                                                         double sampleRate)
{
    const auto file = directory.getNonexistentChildFile ("input", ".wav");

    if (! writeAudioFile (file, samples, sampleRate, 32))
        return nullptr;

    // The true makes JUCE delete the released stream if no reader can be created; otherwise the
    // reader owns it.
    return std::unique_ptr<juce::AudioFormatReader> (juce::WavAudioFormat().createReaderFor (
        file.createInputStream().release(), true));
}

juce::TopLevelWindow* findWindow (const juce::String& title)
{
    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
        if (auto* window = juce::TopLevelWindow::getTopLevelWindow (i); window->getName() == title)
            return window;

    return nullptr;
}

} // namespace razuzidtest
