#pragma once

#include <juce_core/juce_core.h>

/** What razuzid-render was asked to do, read from its command line. */
struct RenderOptions
{
    enum class Action { render, help, version };

    Action action = Action::render;
    juce::Array<juce::File> inputs;
    juce::File output;
    bool outputIsDirectory = false; // several inputs, or an existing directory named
    juce::String format;            // the outputs' extension in a directory, with its dot; empty keeps the input's
    double speed = 1.0;
    double pitch = 1.0;
    int bitsPerSample = 24;
    int jobs = 1;
    bool force = false;
    bool quiet = false;

    /** Reads the arguments (without the program's name); relative paths are taken
        from the working directory. On a usage error `error` says what is wrong. */
    static RenderOptions parse (const juce::StringArray& arguments, juce::String& error);

    /** Where the input goes: the output itself, or its file in the output directory. */
    juce::File outputFor (const juce::File& input) const;

    static juce::String helpText();
};
