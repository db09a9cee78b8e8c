/*
 * Turns byte strings into juce::String and back without loss, and makes a copy for showing.
 * fromBytes steps through the bytes with decodeOne and carries each byte that starts no valid
 * sequence as a code point of its own; toBytes and forDisplay recognise those through
 * isCarriedByte. The round trip rests on decodeOne refusing encoded surrogates, so that a carried
 * code point can only have come from a single byte.
 */
#include "FileNames.h"

namespace
{
constexpr juce::juce_wchar carriedByteBase = 0xdc00;

bool isCarriedByte (juce::juce_wchar c) { return c >= carriedByteBase + 0x80 && c <= carriedByteBase + 0xff; }

bool isContinuation (unsigned char b) { return (b & 0xc0) == 0x80; }

/** The code point of the valid UTF-8 sequence at bytes[0..], and its length;
    length 0 when the bytes there are not one (overlong forms, surrogates and
    values beyond U+10FFFF included). */
juce::juce_wchar decodeOne (const unsigned char* b, size_t available, size_t& length)
{
    length = 0;

    if (b[0] < 0x80)
    {
        length = 1;
        return b[0];
    }

    size_t n;
    juce::juce_wchar c, smallest;

    // smallest is the least value that needs n bytes: C0 AF decodes to 0x2f, which is below 0x80,
    // and is refused further down as overlong.
    if ((b[0] & 0xe0) == 0xc0)      { n = 2; c = b[0] & 0x1f; smallest = 0x80; }
    else if ((b[0] & 0xf0) == 0xe0) { n = 3; c = b[0] & 0x0f; smallest = 0x800; }
    else if ((b[0] & 0xf8) == 0xf0) { n = 4; c = b[0] & 0x07; smallest = 0x10000; }
    else return 0;

    if (n > available)
        return 0;

    for (size_t i = 1; i < n; ++i)
    {
        if (! isContinuation (b[i]))
            return 0;

        c = (c << 6) | (b[i] & 0x3f);
    }

    if (c < smallest || c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff))
        return 0;

    length = n;
    return c;
}
} // namespace

juce::String FileNames::fromBytes (const char* bytes, size_t length)
{
    std::u32string text;
    text.reserve (length);
    const auto* b = reinterpret_cast<const unsigned char*> (bytes);

    for (size_t i = 0; i < length;)
    {
        size_t n;
        const auto c = decodeOne (b + i, length - i, n);

        if (n == 0)
        {
            // One byte is carried and decoding tries again at the next: in "take\xe9.wav" the e9
            // announces three bytes but a dot follows, so it becomes U+DCE9 and ".wav" stays.
            text.push_back ((char32_t) (carriedByteBase + b[i]));
            ++i;
        }
        else
        {
            text.push_back ((char32_t) c);
            i += n;
        }
    }

    return juce::String (juce::CharPointer_UTF32 (reinterpret_cast<const juce::CharPointer_UTF32::CharType*> (text.c_str())));
}

std::string FileNames::toBytes (const juce::String& name)
{
    std::string bytes;
    bytes.reserve ((size_t) name.getNumBytesAsUTF8());

    for (auto p = name.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        if (isCarriedByte (c))
        {
            bytes.push_back ((char) (c - carriedByteBase));
        }
        else
        {
            char encoded[8] = {};
            juce::CharPointer_UTF8 out (encoded);
            // write adds no terminator; the zeros already in the buffer end the text for append,
            // as a code point takes at most four of the eight bytes.
            out.write (c);
            bytes.append (encoded);
        }
    }

    return bytes;
}

juce::String FileNames::forDisplay (const juce::String& name)
{
    juce::String shown;
    shown.preallocateBytes ((size_t) name.getNumBytesAsUTF8());

    for (auto p = name.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        // Not to be turned back with toBytes: different carried bytes become the same U+FFFD here.
        shown += juce::String::charToString (isCarriedByte (c) ? (juce::juce_wchar) 0xfffd : c);
    }

    return shown;
}
