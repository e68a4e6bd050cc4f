/*
 * Implements the byte-level steps of the strict saved-state reader: taking the text out of a
 * binary-wrapped block, checking the prolog, scanning one tag's attributes and parsing numbers.
 * wrappedText and finiteNumber are static and stand alone. readProlog and readAttributes move the
 * shared cursor pos through text and are called by the header's read(): readProlog once before any
 * tag, and readAttributes after each opening tag's name. Every step refuses input by returning
 * false or an empty optional instead of repairing it.
 */
#include "StrictStateReader.h"

#include <juce_core/juce_core.h>

#include <charconv>
#include <cmath>
#include <cstring>

namespace
{
/** The framework's binary XML header: its magic number and the text's length, little-endian. */
constexpr juce::uint32 xmlBlockMagic = 0x21324356;
constexpr int xmlBlockHeaderBytes = 8;
} // namespace

std::optional<std::string_view> StrictStateReader::wrappedText (const void* data, int sizeInBytes)
{
    // At least one byte must follow the header, and this also ensures that both header words lie
    // inside the block before they are read.
    if (data == nullptr || sizeInBytes <= xmlBlockHeaderBytes || juce::ByteOrder::littleEndianInt (data) != xmlBlockMagic)
        return {};

    // The length field is unsigned; cast to int, a value above INT_MAX turns negative and is
    // refused below.
    const auto length = static_cast<int> (juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4)));
    // Neither size is taken alone: a 20-byte block whose length field says 100 gives 12 available
    // bytes.
    const auto available = static_cast<size_t> (juce::jmin (sizeInBytes - xmlBlockHeaderBytes, length));

    if (length <= 0 || available == 0)
        return {};

    const auto* text = static_cast<const char*> (data) + xmlBlockHeaderBytes;
    // The search looks at no more than maximumTextBytes + 1 bytes, so a huge block costs no more
    // than the bound. Without a zero byte the text runs to the end of what is available, and
    // anything longer than the bound is refused just below.
    const auto* end = static_cast<const char*> (std::memchr (text, 0, juce::jmin (available, maximumTextBytes + 1)));
    // For a header, "<A/>" and a zero byte with length 5, the zero sits at offset 4, which gives 4
    // text bytes.
    const auto textBytes = end != nullptr ? static_cast<size_t> (end - text) : available;

    if (textBytes == 0 || textBytes > maximumTextBytes)
        return {};

    return std::string_view (text, textBytes);
}

bool StrictStateReader::readProlog()
{
    // Refusing every '&' rules out entity and character references at once, so attribute values
    // can be taken verbatim.
    if (text.find ('&') != std::string_view::npos
        || ! juce::CharPointer_UTF8::isValidString (text.data(), static_cast<int> (text.size())))
        return false;

    // A UTF-8 byte order mark is passed over.
    if (startsWith ("\xef\xbb\xbf"))
        pos += 3;
    skipSpace();

    if (startsWith ("<?xml"))
    {
        const auto declarationEnd = text.find ("?>", pos);

        // The declaration must close and hold no angle bracket between "<?" and "?>", so it cannot
        // hide markup. Any other processing instruction fails later in read(), since '?' cannot
        // start a name.
        if (declarationEnd == std::string_view::npos || text.substr (pos + 2, declarationEnd - pos - 2).find_first_of ("<>") != std::string_view::npos)
            return false;

        pos = declarationEnd + 2;
        skipSpace();
    }

    return true;
}

bool StrictStateReader::readAttributes (NamedValue& found, bool& selfClosing)
{
    for (;;)
    {
        const auto spaceBefore = pos;
        skipSpace();

        if (consume ('>'))
            return true;

        // A '/' must be followed directly by '>', and the result records whether the tag closed
        // itself.
        if (consume ('/'))
            return selfClosing = consume ('>');

        const auto name = readName();

        if (name.empty() || pos == spaceBefore)
            return false;

        skipSpace();

        if (! consume ('='))
            return false;

        skipSpace();

        if (pos >= text.size() || (text[pos] != '"' && text[pos] != '\''))
            return false;

        const auto quote = text[pos++];
        const auto valueEnd = text.find (quote, pos);

        if (valueEnd == std::string_view::npos)
            return false;

        const auto value = text.substr (pos, valueEnd - pos);
        pos = valueEnd + 1;

        // As in XML, a raw '<' inside a value refuses the document.
        if (value.find ('<') != std::string_view::npos)
            return false;

        // Only the first id (while id is still empty) and the first value are kept. Repeats are
        // read and dropped, and any other attribute name is skipped.
        if (name == "id" && found.id.empty())
            found.id = value;
        else if (name == "value" && ! found.value.has_value())
            found.value = value;
    }
}

std::optional<double> StrictStateReader::finiteNumber (std::string_view s)
{
    const auto isDigit = [] (char c) { return c >= '0' && c <= '9'; };
    size_t i = 0;

    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        ++i;

    const auto mantissaStart = i;
    size_t digits = 0;

    for (; i < s.size() && isDigit (s[i]); ++i) ++digits;
    if (i < s.size() && s[i] == '.')
        for (++i; i < s.size() && isDigit (s[i]); ++i) ++digits;

    // At least one mantissa digit is needed, so "." and "-e5" are refused, while ".5" and "5."
    // pass.
    if (digits == 0)
        return {};

    if (i < s.size() && (s[i] == 'e' || s[i] == 'E'))
    {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-'))
            ++i;
        // An exponent marker needs digits, so "1e" and "1e+" are refused.
        if (i == s.size() || ! isDigit (s[i]))
            return {};
        while (i < s.size() && isDigit (s[i]))
            ++i;
    }

    // Any trailing character, white space included, refuses the string.
    if (i != s.size())
        return {};

    double value = 0.0;
    const auto* first = s.data() + mantissaStart;
    const auto result = std::from_chars (first, s.data() + s.size(), value);

    // An exponent beyond double's range makes from_chars report an error, so "1e400" gives
    // nothing.
    if (result.ec != std::errc() || ! std::isfinite (value))
        return {};

    // from_chars takes no leading '+', so the sign is skipped before parsing and a '-' is applied
    // afterwards: "-1.5e2" parses "1.5e2" as 150 and returns -150.
    return s[0] == '-' ? -value : value;
}
