// The saved state: the parameter tree in the framework's binary XML, and what a restore accepts.

#include "ProcessorHarness.h"

#include <gtest/gtest.h>

namespace
{
// Returns whatever getStateInformation writes for the processor's current values.
juce::MemoryBlock saved (TovaniAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

// Wraps XML text in the framework's binary XML format, the same form a saved block takes.
juce::MemoryBlock blockFor (const juce::String& xmlText)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (xmlText), block);
    return block;
}

// The raw value, in the parameter's own units rather than 0..1.
float value (TovaniAudioProcessor& p, const char* id) { return p.getValueTreeState().getRawParameterValue (id)->load(); }

void set (TovaniAudioProcessor& p, const char* id, float v)
{
    auto* parameter = p.getValueTreeState().getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (v));
}

// The IDs of all seven parameters.
const char* const allIds[] = { "Input Gain", "Output Gain", "Depth", "Depth EQ", "Depth EQ Switch", "IO Link Switch", "Bypass" };
} // namespace

TEST (SavedState, RoundTripsDefaultsAndChangedValues)
{
    TovaniAudioProcessor fresh, restored;
    // A fresh processor's state, restored into another fresh processor, must give the same value
    // for every ID.
    const auto defaults = saved (fresh);
    restored.setStateInformation (defaults.getData(), (int) defaults.getSize());
    for (auto* id : allIds)
        EXPECT_EQ (value (restored, id), value (fresh, id)) << id;

    const auto xml = juce::AudioProcessor::getXmlFromBinary (defaults.getData(), (int) defaults.getSize());
    ASSERT_NE (xml, nullptr);
    // The root tag is APVT, with one child per parameter.
    EXPECT_EQ (xml->getTagName(), "APVT");
    EXPECT_EQ (xml->getNumChildElements(), 7);

    TovaniAudioProcessor changed, target;
    // Every parameter is moved off its default, so a restore that kept any default would fail the
    // comparison.
    set (changed, "Input Gain", -3.25f);
    set (changed, "Output Gain", 7.5f);
    set (changed, "Depth", -12.3f);
    set (changed, "Depth EQ", 2.7f);
    set (changed, "Depth EQ Switch", 0.0f);
    set (changed, "IO Link Switch", 1.0f);
    set (changed, "Bypass", 1.0f);
    const auto block = saved (changed);
    target.setStateInformation (block.getData(), (int) block.getSize());

    for (auto* id : allIds)
        EXPECT_EQ (value (target, id), value (changed, id)) << id;
    // The restored Depth must equal -12.3 to float precision, not just match the source processor.
    EXPECT_FLOAT_EQ (value (target, "Depth"), -12.3f);
    EXPECT_EQ (value (target, "Bypass"), 1.0f);
}

TEST (SavedState, IgnoresBlocksThatAreNotOurs)
{
    TovaniAudioProcessor p;
    set (p, "Depth", 5.0f);

    const char eightBytes[8] = { 'V', 'C', '2', '!', 4, 0, 0, 0 };
    // An empty block, a short block, a saved block with a damaged header and a document under
    // another root tag are all fed in. Every one must leave the parameters untouched.
    p.setStateInformation (nullptr, 0);
    p.setStateInformation (eightBytes, 8);

    auto wrongMagic = saved (p);
    // XOR with 0x5a always changes the first byte, whatever it held.
    static_cast<char*> (wrongMagic.getData())[0] ^= 0x5a;
    // Depth is moved to 6 after the copy holding 5 was taken. If the damaged block were accepted,
    // the check below would see 5.
    set (p, "Depth", 6.0f);
    p.setStateInformation (wrongMagic.getData(), (int) wrongMagic.getSize());

    // A well-formed binary XML document, but under a root tag other than APVT.
    const auto otherTag = blockFor (R"(<OTHER><PARAM id="Depth" value="-9"/></OTHER>)");
    p.setStateInformation (otherTag.getData(), (int) otherTag.getSize());

    EXPECT_EQ (value (p, "Depth"), 6.0f);
}

TEST (SavedState, AcceptsAnyCaseAndPartialDocuments)
{
    TovaniAudioProcessor p;
    set (p, "Output Gain", -2.0f);
    set (p, "Input Gain", 5.0f);

    // The root tag is in lower case. Depth is far above its range, one ID is unknown, and Input
    // Gain has no value attribute.
    const auto lower = blockFor (R"(<apvt><PARAM id="Depth" value="100"/><PARAM id="Nope" value="1"/><PARAM id="Input Gain"/></apvt>)");
    p.setStateInformation (lower.getData(), (int) lower.getSize());

    EXPECT_EQ (value (p, "Depth"), 15.0f);          // clamped to the top of its range
    EXPECT_EQ (value (p, "Output Gain"), -2.0f);    // absent from the document: kept
    EXPECT_EQ (value (p, "Input Gain"), 0.0f);      // named without a value: its default
    // Depth EQ never appears in the document and was never set, so it keeps its default of 1.
    EXPECT_EQ (value (p, "Depth EQ"), 1.0f);
}
