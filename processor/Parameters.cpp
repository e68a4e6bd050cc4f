#include "Parameters.h"

namespace
{
// Depth runs from -maxDepth to +maxDepth, which the hyper-network takes as -1 to 1.
constexpr float maxDepth = 15.0f;
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    using Float = juce::AudioParameterFloat;
    using Bool = juce::AudioParameterBool;
    using Range = juce::NormalisableRange<float>;

    const auto floatParameter = [] (const char* id, Range range, float defaultValue)
    {
        return std::make_unique<Float> (juce::ParameterID { id, 1 }, id, range, defaultValue);
    };

    const auto boolParameter = [] (const char* id, bool defaultValue)
    {
        return std::make_unique<Bool> (juce::ParameterID { id, 1 }, id, defaultValue);
    };

    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (floatParameter (ParameterIDs::inputGain, Range (-20.0f, 20.0f, 0.01f), 0.0f),
                floatParameter (ParameterIDs::outputGain, Range (-20.0f, 20.0f, 0.01f), 0.0f),
                floatParameter (ParameterIDs::depth, Range (-maxDepth, maxDepth, 0.1f), 0.0f),
                floatParameter (ParameterIDs::depthEq, Range (1.0f, 4.0f, 0.1f), 1.0f),
                boolParameter (ParameterIDs::depthEqSwitch, true),
                boolParameter (ParameterIDs::ioLinkSwitch, false),
                boolParameter (ParameterIDs::bypass, false));
    return layout;
}

NetworkControls networkControlsFrom (float depth, float depthEq, float depthEqSwitch) noexcept
{
    // Depth EQ, 1 to 4, reaches the hyper-network as a fifth of itself, 0.2 to 0.8, while its
    // switch is on; off, the network is given 0.
    NetworkControls c;
    c.depth = depth / maxDepth;
    c.depthEq = static_cast<double> (depthEqSwitch) > 0.00001 ? depthEq / 5.0f : 0.0f;
    return c;
}
