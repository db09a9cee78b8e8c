#pragma once

#include "app_test_support.h"

#include <gtest/gtest.h>

namespace razuzidtest
{

/** A test with a temporary directory of its own, removed at its end, in which
    samples become float WAV files read back through a reader. */
class SampleFilesTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE (directory.createDirectory()); }
    void TearDown() override { directory.deleteRecursively(); }

    /** The samples as a 32-bit float WAV file, read back through a reader. */
    std::unique_ptr<juce::AudioFormatReader> readerOf (const juce::AudioBuffer<float>& samples,
                                                       double sampleRate = 44100.0)
    {
        auto reader = floatWavReader (directory, samples, sampleRate);
        EXPECT_NE (reader, nullptr);
        return reader;
    }

    const juce::File directory = juce::File::createTempFile ("razuzid-test");
};

} // namespace razuzidtest
