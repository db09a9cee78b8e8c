// Names as the system keeps them go into the player's strings and back to the
// very same bytes, valid UTF-8 unchanged, whatever else is shown with U+FFFD.

#include "FileNames.h"

#include <gtest/gtest.h>

namespace
{

TEST (FileNamesTest, BytesComeBackAsTheyWereAndValidNamesStayAsTheyAre)
{
    struct Case { std::string bytes; bool valid; };
    const Case cases[] = {
        { "take1.wav", true },
        { "~take1.wav", true },
        { "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb5.flac", true }, // é, €, a 4-byte character
        { "take\xe9.wav", false },                              // Latin-1 é: a lead byte before '.'
        { "ends-in-\xe2\x82", false },                          // a sequence cut at the end
        { "\xff\xfe", false },                                  // never in UTF-8
        { "\xc0\xaf", false },                                  // an overlong '/'
        { "\xed\xa0\x80", false },                              // a surrogate, as CESU writes it
        { "\xed\xb3\xbf", false },                              // the form an escaped 0xff takes
        { "\xf4\x90\x80\x80", false },                          // beyond U+10FFFF
        { "\x80 lone continuation", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.bytes);
        const auto name = FileNames::fromBytes (c.bytes.data(), c.bytes.size());

        EXPECT_EQ (FileNames::toBytes (name), c.bytes);
        EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (name.toRawUTF8(), (int) name.getNumBytesAsUTF8()));
        EXPECT_EQ (name.toStdString() == c.bytes, c.valid);

        const auto shown = FileNames::forDisplay (name);
        EXPECT_EQ (shown.containsChar ((juce::juce_wchar) 0xfffd), ! c.valid);
        EXPECT_EQ (shown == name, c.valid);
    }
}

TEST (FileNamesTest, AnInvalidNameKeepsItsExtensionAndItsDirectory)
{
    const std::string path = "/music/take\xe9.wav";
    const juce::File file (FileNames::fromBytes (path.data(), path.size()));

    EXPECT_TRUE (file.hasFileExtension (".wav"));
    EXPECT_EQ (file.getParentDirectory(), juce::File ("/music"));
    EXPECT_EQ (FileNames::pathOf (file), path);
}

} // namespace
