#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

/** Reads a saved state's text in one bounded pass, accepting the shape we write and little more.

    A saved state comes from the host, which may hand back anything: a corrupted project, another
    plug-in's data, a document built to hurt. The framework's XML reader is a general one (document
    type declarations, entities, unbounded nesting by recursion) and has hung, overrun and blown its
    stack on such input, so it never sees a saved state. What we write is one flat element of seven
    self-closing children with plain attributes.

    The reader accepts an optional XML declaration and one root element whose content is only
    elements and white space. It collects the "id" and "value" attributes of the root's "PARAM"
    children and skips every other child. Anything else (document type declarations, entities,
    comments, CDATA, processing instructions, text, mismatched tags, nesting deeper than the bound)
    refuses the whole document.
*/
class StrictStateReader
{
public:
    /** Ours are about 330 bytes with two levels; these bounds are far above anything we write and
        keep a hostile document's cost to a few tens of microseconds. */
    static constexpr size_t maximumTextBytes = 64 * 1024;
    static constexpr int maximumDepth = 8;

    /** The text of a binary-wrapped XML block as the framework would take it (at most the length
        field's count of bytes, never past the block, up to a zero byte), or nothing when there is
        no text or more than the bound. */
    static std::optional<std::string_view> wrappedText (const void* data, int sizeInBytes);

    /** A number as the framework writes one (optional sign, digits with an optional fraction, an
        optional exponent), read without regard to the C locale; nothing for anything else,
        including "nan", "inf" and numbers beyond double's range. */
    static std::optional<double> finiteNumber (std::string_view s);

    /** What a document says about one parameter. */
    struct NamedValue
    {
        std::string_view id;
        std::optional<std::string_view> value;
    };

    explicit StrictStateReader (std::string_view textToRead) : text (textToRead) {}

    /** Reads the document, asking onRoot whether the root's name is acceptable and calling
        onParam for each "PARAM" child of the root in order; false when the document is refused
        (onParam may have been called before that). */
    template <typename OnRoot, typename OnParam>
    bool read (OnRoot&& onRoot, OnParam&& onParam)
    {
        if (! readProlog())
            return false;

        std::string_view openNames[maximumDepth];
        int depth = 0;

        do
        {
            if (! consume ('<'))
                return false;

            if (consume ('/'))
            {
                if (depth == 0 || readName() != openNames[depth - 1])
                    return false;

                skipSpace();

                if (! consume ('>'))
                    return false;

                --depth;
            }
            else
            {
                const auto name = readName();

                if (name.empty() || depth == maximumDepth)
                    return false;

                NamedValue attributes;
                bool selfClosing = false;

                if (! readAttributes (attributes, selfClosing))
                    return false;

                if (depth == 0 && ! onRoot (name))
                    return false;

                if (depth == 1 && name == "PARAM")
                    onParam (attributes);

                if (! selfClosing)
                    openNames[depth++] = name;
            }

            skipSpace();
        }
        while (depth > 0);

        return pos == text.size();
    }

private:
    std::string_view text;
    size_t pos = 0;

    /** Refuses text that is not UTF-8 or holds an entity, then passes a byte order mark, an XML
        declaration and white space. */
    bool readProlog();

    /** Reads the attributes up to and including the tag's end. */
    bool readAttributes (NamedValue& found, bool& selfClosing);

    bool startsWith (std::string_view s) const noexcept { return text.compare (pos, s.size(), s) == 0; }

    bool consume (char c) noexcept
    {
        if (pos < text.size() && text[pos] == c)
        {
            ++pos;
            return true;
        }
        return false;
    }

    static bool isSpace (char c) noexcept { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
    // ASCII names only, whatever the host's C locale: ours are, so a document with others is
    // not one we wrote.
    static bool isNameStart (char c) noexcept { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':'; }
    static bool isNameChar (char c) noexcept { return isNameStart (c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

    void skipSpace() noexcept
    {
        while (pos < text.size() && isSpace (text[pos]))
            ++pos;
    }

    std::string_view readName() noexcept
    {
        const auto start = pos;

        if (pos < text.size() && isNameStart (text[pos]))
            while (++pos < text.size() && isNameChar (text[pos])) {}

        return text.substr (start, pos - start);
    }
};
