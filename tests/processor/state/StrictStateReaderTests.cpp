// The saved state's reader: what it refuses whole, on its own and through a restore.

#include "../ProcessorHarness.h"

#include <processor/state/StrictStateReader.h>
#include <support/HostileStates.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace
{
// Reads the plain value from the parameter's atomic, so a refused restore shows as the value set
// before it.
float value (TovaniAudioProcessor& p, const char* id) { return p.getValueTreeState().getRawParameterValue (id)->load(); }

void set (TovaniAudioProcessor& p, const char* id, float v)
{
    auto* parameter = p.getValueTreeState().getParameter (id);
    // setValueNotifyingHost takes a normalised value, so the plain one (for example Depth 4.0)
    // goes through convertTo0to1 first.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (v));
}

/** The "PARAM" children the reader reports for a wrapped text, or nothing when it refuses. */
std::optional<std::vector<std::string>> paramsIn (const std::string& block)
{
    // A block that does not unwrap to text counts as a refusal, like a failed read.
    const auto text = StrictStateReader::wrappedText (block.data(), (int) block.size());
    if (! text.has_value())
        return {};

    std::vector<std::string> found;
    // Any root name is accepted here, so only the PARAM reporting is under test; a PARAM without a
    // value attribute is recorded as "(none)".
    const auto anyRoot = [] (std::string_view) { return true; };
    const auto collect = [&found] (const StrictStateReader::NamedValue& named)
    { found.push_back (std::string (named.id) + "=" + std::string (named.value.value_or ("(none)"))); };

    // A false read refuses the document whole; the PARAMs collected before that point are dropped.
    if (! StrictStateReader (*text).read (anyRoot, collect))
        return {};
    return found;
}
} // namespace

TEST (StrictStateReader, ReadsTheShapeWeWriteAndRefusesHostileDocumentsWhole)
{
    // Single-quoted ids are read, a PARAM nested under another child is not reported, and of two
    // ids on one PARAM the first wins.
    const auto ours = paramsIn (HostileStates::wrap (
        "\xef\xbb\xbf<?xml version=\"1.0\"?>\n<APVT><PARAM id='Depth' value=\"-3\"/><OTHER><PARAM id=\"x\"/></OTHER>"
        "<PARAM value=\"1\" id=\"Bypass\" id=\"ignored\"></PARAM><PARAM id=\"Depth EQ\"/></APVT>\n"));
    ASSERT_TRUE (ours.has_value());
    EXPECT_EQ (*ours, (std::vector<std::string> { "Depth=-3", "Bypass=1", "Depth EQ=(none)" }));

    for (const auto& state : HostileStates::refusedWhole())
        EXPECT_FALSE (paramsIn (HostileStates::wrap (state.text)).has_value()) << state.name;
    // Comments, CDATA, text content, a closing tag in another case, a second root, '<' in a value
    // and an unquoted value each refuse the document.
    for (const auto* text : { "<APVT><!-- c --></APVT>", "<APVT><![CDATA[x]]></APVT>", "<APVT>text</APVT>",
                              "<APVT></apvt>", "<APVT/><APVT/>", "<APVT a=\"<\"/>", "<APVT a=1/>" })
        EXPECT_FALSE (paramsIn (HostileStates::wrap (text)).has_value()) << text;
}

TEST (StrictStateReader, ReadsOnlyPlainFiniteNumbers)
{
    EXPECT_EQ (StrictStateReader::finiteNumber ("-12.5"), -12.5);
    EXPECT_EQ (StrictStateReader::finiteNumber ("+.5e1"), 5.0);
    // Refused: empty text, a bare sign or dot, the words nan and inf, an overflowing exponent,
    // hex, surrounding spaces, a comma and an incomplete exponent.
    for (const auto* text : { "", "-", ".", "nan", "inf", "1e999", "0x10", " 1", "1 ", "1,5", "1e", "1e+" })
        EXPECT_FALSE (StrictStateReader::finiteNumber (text).has_value()) << text;
}

TEST (StrictStateReader, RefusesTextThatIsNotUtf8)
{
    // Found by fuzzing: invalid UTF-8 inside an attribute sent the framework's XML reader past
    // the end of its buffer.
    TovaniAudioProcessor p;
    // Depth starts at 4, so a refused restore shows as Depth staying at 4.
    set (p, "Depth", 4.0f);

    juce::String text ("<APVT><PARAM id=\"Depth\" value=\"-3\"/></APVT>");
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (text), block);
    auto* bytes = static_cast<char*> (block.getData());
    const std::string marker = "-3";
    // The first byte of "-3" inside the wrapped block becomes 0xff, which is never valid in UTF-8.
    const auto at = std::search (bytes, bytes + block.getSize(), marker.begin(), marker.end()) - bytes;
    // std::search returns the end when the marker is absent; this stops the write past the block.
    ASSERT_LT (at, (long) block.getSize());
    bytes[at] = (char) 0xff;
    p.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_EQ (value (p, "Depth"), 4.0f);

    // The restore succeeding here shows that the single byte alone caused the refusal.
    bytes[at] = '-';   // the same block, intact, restores
    p.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_EQ (value (p, "Depth"), -3.0f);
}


TEST (StrictStateReader, RefusesTextTheXmlReaderWouldLoopOn)
{
    // Found by fuzzing: a processing instruction followed by text inside an element sent the
    // framework's XML reader round the same characters for ever.
    TovaniAudioProcessor p;
    set (p, "Depth", 4.0f);

    // Builds the wrapped layout by hand: a header int, the text's length counting its terminating
    // zero, then the text with that zero.
    const auto wrap = [] (const std::string& text)
    {
        juce::MemoryBlock block;
        juce::MemoryOutputStream out (block, false);
        out.writeInt (0x21324356);
        out.writeInt ((int) text.size() + 1);
        out.write (text.c_str(), text.size() + 1);
        return block;
    };

    const auto looping = wrap (R"(<APVT><?pi?>text<PARAM id="Depth" value="-3"/></APVT>)");
    p.setStateInformation (looping.getData(), (int) looping.getSize());
    EXPECT_EQ (value (p, "Depth"), 4.0f);

    // A declaration and a space before the root are accepted, so Depth becomes -3.
    const auto withDeclaration = wrap (R"(<?xml version="1.0" encoding="UTF-8"?> <APVT><PARAM id="Depth" value="-3"/></APVT>)");
    p.setStateInformation (withDeclaration.getData(), (int) withDeclaration.getSize());
    EXPECT_EQ (value (p, "Depth"), -3.0f);
}
