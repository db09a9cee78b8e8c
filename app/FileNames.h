#pragma once

#include <string>

#include <juce_core/juce_core.h>

/** File names as the system keeps them (bytes) and as the player holds them
    (juce::String, which must be valid UTF-8: the toolkit steps through a
    string by the length its lead bytes announce, so a name such as
    "take\xe9.wav" loses its extension and one ending in a stray lead byte is
    read past its end).

    Every byte that is not part of valid UTF-8 is carried as the code point
    U+DC00 + byte, a lone surrogate that valid UTF-8 never holds, so the
    mapping goes back to the very same bytes; valid names are unchanged. */
struct FileNames
{
    /** The name or path of the system's bytes as the player holds it. */
    static juce::String fromBytes (const char* bytes, size_t length);

    /** The system's bytes of a name or path made by fromBytes (or of any
        valid string). */
    static std::string toBytes (const juce::String& name);

    /** The system's path of the file, for calls to the system. */
    static std::string pathOf (const juce::File& file) { return toBytes (file.getFullPathName()); }

    /** The name to show: each carried byte as U+FFFD, the replacement character. */
    static juce::String forDisplay (const juce::String& name);
};
