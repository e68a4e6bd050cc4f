// What the framework and the host ask of a new processor: identity, parameters, layouts.

#include "ProcessorHarness.h"

#include <gtest/gtest.h>

TEST (ProcessorObject, AnswersTheHostsQuestions)
{
    TovaniAudioProcessor p;
    EXPECT_EQ (p.getName(), "Lumbrane");
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_GT (p.getTailLengthSeconds(), 0.0);   // the network rings after the input stops
    EXPECT_TRUE (p.hasEditor());
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    // Neither call may take effect: the only program stays at index 0, and its name stays empty.
    p.setCurrentProgram (3);
    p.changeProgramName (0, "Renamed");
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getProgramName (0), "");
    // An unprepared processor reports no latency.
    EXPECT_EQ (p.getLatencySamples(), 0);
}

TEST (ProcessorObject, DeclaresTheSevenParametersInOrder)
{
    TovaniAudioProcessor p;
    struct Expected
    {
        const char* id;
        float start, end, interval, defaultValue;
        bool isSwitch;
    };
    // The rows follow the parameter order: row i is checked against parameters[i]. The three
    // switches run from 0 to 1 in steps of 1.
    const Expected expected[] = {
        { "Input Gain", -20.0f, 20.0f, 0.01f, 0.0f, false },
        { "Output Gain", -20.0f, 20.0f, 0.01f, 0.0f, false },
        { "Depth", -15.0f, 15.0f, 0.1f, 0.0f, false },
        { "Depth EQ", 1.0f, 4.0f, 0.1f, 1.0f, false },
        { "Depth EQ Switch", 0.0f, 1.0f, 1.0f, 1.0f, true },
        { "IO Link Switch", 0.0f, 1.0f, 1.0f, 0.0f, true },
        { "Bypass", 0.0f, 1.0f, 1.0f, 0.0f, true },
    };

    const auto& parameters = p.getParameters();
    ASSERT_EQ (parameters.size(), 7);

    for (int i = 0; i < 7; ++i)
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameters[i]);
        ASSERT_NE (ranged, nullptr);
        const auto& e = expected[i];
        SCOPED_TRACE (e.id);
        EXPECT_EQ (ranged->getParameterID(), e.id);
        // With a limit of 100 characters, each name must come back whole and equal to its ID.
        EXPECT_EQ (ranged->getName (100), e.id);
        EXPECT_EQ (ranged->getLabel(), "");
        // A parameter counts as a switch exactly when it is an AudioParameterBool.
        EXPECT_EQ (dynamic_cast<juce::AudioParameterBool*> (ranged) != nullptr, e.isSwitch);
        const auto& range = ranged->getNormalisableRange();
        EXPECT_EQ (range.start, e.start);
        EXPECT_EQ (range.end, e.end);
        EXPECT_FLOAT_EQ (range.interval, e.interval);
        // A skew of 1 makes each range linear.
        EXPECT_EQ (range.skew, 1.0f);
        // getDefaultValue is normalised to 0..1, so it is converted back to the parameter's own
        // units before it is compared.
        EXPECT_FLOAT_EQ (ranged->convertFrom0to1 (ranged->getDefaultValue()), e.defaultValue);
        // The tree's initial raw value must equal the declared default as well.
        EXPECT_FLOAT_EQ (p.getValueTreeState().getRawParameterValue (e.id)->load(), e.defaultValue);
    }
    EXPECT_EQ (p.getBypassParameter(), p.getValueTreeState().getParameter ("Bypass"));   // one bypass, ours
}

TEST (ProcessorObject, StartsFromTheDefaults)
{
    TovaniAudioProcessor p;
    const auto controls = ProcessorProbe::readControls (p);
    // Gains of 0 dB arrive as 1.0 linear, and the default Depth EQ of 1, with its switch on,
    // reaches the network as 0.2.
    EXPECT_EQ (controls.inputGain, 1.0f);
    EXPECT_EQ (controls.outputGain, 1.0f);
    EXPECT_EQ (controls.network.depth, 0.0f);
    EXPECT_EQ (controls.network.depthEq, 0.2f);
    // Before any preparation there are exactly two levels, each MeterLevels::unmeasured.
    EXPECT_EQ (p.getMeterLevels().copy(), (std::vector<float> (2, MeterLevels::unmeasured)));
    // With no host rate given yet, the processor reports 48000 Hz.
    EXPECT_EQ (ProcessorProbe::sampleRate (p), 48000.0);
    EXPECT_FALSE (ProcessorProbe::road (p).isPrepared());   // until the host prepares, blocks pass untouched
}

TEST (ProcessorObject, AcceptsOnlyMatchingMonoOrStereo)
{
    TovaniAudioProcessor p;
    using Set = juce::AudioChannelSet;
    // Builds a layout with one input bus and one output bus.
    const auto layout = [] (Set in, Set out)
    {
        juce::AudioProcessor::BusesLayout l;
        l.inputBuses.add (in);
        l.outputBuses.add (out);
        return l;
    };

    EXPECT_TRUE (p.checkBusesLayoutSupported (layout (Set::mono(), Set::mono())));
    EXPECT_TRUE (p.checkBusesLayoutSupported (layout (Set::stereo(), Set::stereo())));
    // A mismatched input and output is refused in either direction, as are a disabled input, 5.1,
    // and two discrete channels that are not the stereo set.
    EXPECT_FALSE (p.checkBusesLayoutSupported (layout (Set::mono(), Set::stereo())));
    EXPECT_FALSE (p.checkBusesLayoutSupported (layout (Set::stereo(), Set::mono())));
    EXPECT_FALSE (p.checkBusesLayoutSupported (layout (Set::disabled(), Set::stereo())));
    EXPECT_FALSE (p.checkBusesLayoutSupported (layout (Set::create5point1(), Set::create5point1())));
    EXPECT_FALSE (p.checkBusesLayoutSupported (layout (Set::discreteChannels (2), Set::discreteChannels (2))));

    // A layout with an input but no output bus at all is also refused.
    juce::AudioProcessor::BusesLayout noOutput;
    noOutput.inputBuses.add (Set::stereo());
    EXPECT_FALSE (p.isBusesLayoutSupported (noOutput));
}

TEST (ProcessorObject, PreparesAgainAfterReleasingResources)
{
    ProcessorHarness h;
    // Released, then prepared again at a different rate and block length than the harness used.
    h->releaseResources();
    h->prepareToPlay (44100.0, 256);
    // Until the reported latency has passed, silence is right.
    auto out = h.process (h.sineBlock (256));
    // This keeps processing until a block ends past the latency. With a latency of 300: after the
    // first block done is 256, which is ≤ 300, so a second block runs and done becomes 512 > 300.
    // That block covers samples 256 to 512, past the delay. With a latency of 0 the first block
    // already counts.
    for (int done = 256; done <= h->getLatencySamples(); done += 256)
        out = h.process (h.sineBlock (256));
    EXPECT_TRUE (allFinite (out));
    // Channel 0 must carry signal once the latency has passed.
    EXPECT_GT (peakOf (out, 0), 0.0f);
}
