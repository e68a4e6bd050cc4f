// The five factory presets: each writes its row into the widgets, and through their
// attachments into the parameters, without the IO link interfering.

#include "EditorHarness.h"

#include <gtest/gtest.h>

namespace
{
// One factory preset's expected results, matched to PresetSegment::presets by id, where id 1 is
// index 0. Input and output are gains in dB, and link is the toggle's state.
struct Row
{
    int id;
    float input, output;
    bool link;
    float depth, depthEq;
};

// Apart from row 5's link, every value here differs from the first test's starting values (input
// -3, output 3, link on, depth -9, Depth EQ 2). Each check therefore shows that the preset wrote
// the value.
const Row rows[] {
    { 1, 0.0f, 0.0f, false, 0.0f, 1.0f },
    { 2, 0.0f, -0.5f, false, 7.0f, 1.0f },
    { 3, 0.0f, -0.3f, false, 3.0f, 3.0f },
    { 4, 0.0f, 0.0f, false, 11.0f, 4.0f },
    { 5, 7.0f, -7.0f, true, 0.0f, 1.0f },
};

// The pump lets asynchronous slider notifications reach the attachments before anything is
// checked.
void choose (EditorHarness& h, int id)
{
    // What the menu does after a choice.
    h->presetSegment.currentPreset = id;
    // The flag is what makes childrenChanged apply currentPreset; the third test shows it is
    // cleared once applied and that children changing without it apply nothing.
    h->presetSegment.presetChanged = true;
    h->childrenChanged();
    h.pump (50);
}

// Counts every change notification from the value tree state, to prove that a preset equal to the
// current values sends none.
struct ParameterChanges : juce::AudioProcessorValueTreeState::Listener
{
    int count = 0;
    void parameterChanged (const juce::String&, float) override { ++count; }
};

TEST (FactoryPresets, EachPresetWritesItsRowIntoWidgetsAndParameters)
{
    for (const auto& row : rows)
    {
        // Preset ids start at 1, hence id - 1; the trace names the preset when a check fails.
        SCOPED_TRACE (PresetSegment::presets[(size_t) row.id - 1].name);
        // A fresh harness for each row, so no preset starts from another preset's results.
        EditorHarness h;
        // Start away from every preset, with the link on and the Depth EQ switch off.
        h.setParameter ("Input Gain", -3.0f);
        h.setParameter ("Output Gain", 3.0f);
        h.setParameter ("IO Link Switch", 1.0f);
        h.setParameter ("Depth", -9.0f);
        h.setParameter ("Depth EQ", 2.0f);
        h.setParameter ("Depth EQ Switch", 0.0f);
        auto& e = h.open();

        choose (h, row.id);

        // The faders snap to the parameters' 0.01 dB step in single precision.
        EXPECT_NEAR (e.ioSegment.inputSlider.getValue(), row.input, 1e-5);
        EXPECT_NEAR (e.ioSegment.outputSlider.getValue(), row.output, 1e-5);
        // The editor's remembered fader values must agree exactly with the sliders after the
        // preset is applied.
        EXPECT_EQ (e.lastInput, e.ioSegment.inputSlider.getValue());
        EXPECT_EQ (e.lastOutput, e.ioSegment.outputSlider.getValue());
        EXPECT_EQ (e.ioSegment.linkToggleBtn.getToggleState(), row.link);
        EXPECT_DOUBLE_EQ (e.depthSegment.depthSlider.getValue(), row.depth);
        EXPECT_DOUBLE_EQ (e.eqSegment.eqSlider.getValue(), row.depthEq);
        // Every preset switches Depth EQ on and enables its slider, although the switch started
        // off.
        EXPECT_TRUE (e.eqSegment.eqToggleBtn.getToggleState());
        EXPECT_TRUE (e.eqSegment.eqSlider.isEnabled());

        EXPECT_NEAR (h.parameter ("Input Gain"), row.input, 1e-5f);
        EXPECT_NEAR (h.parameter ("Output Gain"), row.output, 1e-5f);
        EXPECT_FLOAT_EQ (h.parameter ("IO Link Switch"), row.link ? 1.0f : 0.0f);
        EXPECT_FLOAT_EQ (h.parameter ("Depth"), row.depth);
        EXPECT_FLOAT_EQ (h.parameter ("Depth EQ"), row.depthEq);
        EXPECT_FLOAT_EQ (h.parameter ("Depth EQ Switch"), 1.0f);
        // The label shows one decimal, for example "7.0" for preset 2.
        EXPECT_EQ (e.depthSegment.sliderLabel.getText(), juce::String (row.depth, 1));
    }
}

TEST (FactoryPresets, MoreColorLeavesTheLinkOnAndTheFadersExactlyAtPlusAndMinusSeven)
{
    EditorHarness h;
    auto& e = h.open();
    choose (h, 5);
    h.pump (100);

    EXPECT_TRUE (e.ioSegment.linkToggleBtn.getToggleState());
    // Compared exactly here, not within the 1e-5 tolerance used in the first test.
    EXPECT_EQ (e.ioSegment.inputSlider.getValue(), 7.0);
    EXPECT_EQ (e.ioSegment.outputSlider.getValue(), -7.0);

    // And the link works from there.
    {
        // The drag notification brackets the change as a user gesture. With the link on, the
        // output should mirror the input, so 8 gives -8.
        const juce::Slider::ScopedDragNotification gesture (e.ioSegment.inputSlider);
        e.ioSegment.inputSlider.setValue (8.0, juce::sendNotificationSync);
    }
    EXPECT_EQ (e.ioSegment.outputSlider.getValue(), -8.0);
}

TEST (FactoryPresets, ChoosingAgainReappliesAndUnknownOrNoChoiceChangesNothing)
{
    EditorHarness h;
    auto& e = h.open();
    choose (h, 2);
    e.depthSegment.depthSlider.setValue (-4.0, juce::sendNotificationSync);
    // Choosing the same preset again reapplies it and undoes the manual -4.
    choose (h, 2);
    EXPECT_DOUBLE_EQ (e.depthSegment.depthSlider.getValue(), 7.0);
    EXPECT_FALSE (e.presetSegment.presetChanged);

    e.depthSegment.depthSlider.setValue (-4.0, juce::sendNotificationSync);
    // Ids 0 and 6 lie outside 1 to 5 and must leave the slider at -4.
    choose (h, 0);
    choose (h, 6);
    EXPECT_DOUBLE_EQ (e.depthSegment.depthSlider.getValue(), -4.0);

    // Children coming and going (the menu's temporary area) apply nothing by themselves.
    e.presetSegment.currentPreset = 4;
    juce::Component area;
    e.addAndMakeVisible (area);
    e.removeChildComponent (&area);
    h.pump (50);
    EXPECT_DOUBLE_EQ (e.depthSegment.depthSlider.getValue(), -4.0);
}

TEST (FactoryPresets, PresetMatchingTheCurrentValuesChangesNoParameter)
{
    EditorHarness h;
    h.open();
    h.pump (50);

    ParameterChanges changes;
    for (auto* id : { "Input Gain", "Output Gain", "IO Link Switch", "Depth", "Depth EQ", "Depth EQ Switch" })
        h.host->getValueTreeState().addParameterListener (id, &changes);

    // Listeners are added only after opening and pumping, so the editor's own start-up writes are
    // not counted.
    choose (h, 1);   // "Default" equals the parameters' defaults
    EXPECT_EQ (changes.count, 0);

    for (auto* id : { "Input Gain", "Output Gain", "IO Link Switch", "Depth", "Depth EQ", "Depth EQ Switch" })
        h.host->getValueTreeState().removeParameterListener (id, &changes);
}
} // namespace
