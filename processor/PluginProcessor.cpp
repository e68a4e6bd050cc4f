#include "PluginProcessor.h"

#include <editor/PluginEditor.h>

#include <cmath>

TovaniAudioProcessor::TovaniAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      valueTreeState (*this, nullptr, "APVT", createParameterLayout())
{
    road.network.load (ShippedModels::model96(), ShippedModels::model192());

    inputGainParam = valueTreeState.getRawParameterValue (ParameterIDs::inputGain);
    outputGainParam = valueTreeState.getRawParameterValue (ParameterIDs::outputGain);
    depthParam = valueTreeState.getRawParameterValue (ParameterIDs::depth);
    depthEqParam = valueTreeState.getRawParameterValue (ParameterIDs::depthEq);
    depthEqSwitchParam = valueTreeState.getRawParameterValue (ParameterIDs::depthEqSwitch);
    bypassParam = valueTreeState.getRawParameterValue (ParameterIDs::bypass);

    lastControls = readControls();
}

TovaniAudioProcessor::~TovaniAudioProcessor() = default;

const juce::String TovaniAudioProcessor::getName() const { return "Lumbrane"; }

void TovaniAudioProcessor::prepareToPlay (double newSampleRate, int maximumExpectedSamplesPerBlock)
{
    // A host that reports no rate leaves the last known one in force rather than dividing by it.
    if (std::isfinite (newSampleRate) && newSampleRate > 0.0)
        sampleRate = newSampleRate;

    numInputChannels = juce::jlimit (1, 2, getTotalNumInputChannels());
    numOutputChannels = juce::jlimit (1, 2, getTotalNumOutputChannels());

    lastControls = readControls();
    const RoadSpec spec { sampleRate, juce::jmax (1, maximumExpectedSamplesPerBlock), numOutputChannels };

    // Outside the rates the road supports, it stays unprepared and the audio passes untouched.
    const bool prepared = road.prepare (spec, ShippedModels::model96().causalKernel, ShippedModels::model192().causalKernel,
                                        lastControls, meterLevels);
    setLatencySamples (prepared ? road.latencySamples() : 0);
}

void TovaniAudioProcessor::reset() noexcept
{
    // Hosts reset at a transport start and after a stop (VST3 setProcessing, LV2 activate):
    // nothing of the last run may be heard in the next. It costs less than a block, allocates
    // nothing, and may come on the audio thread; the callback lock keeps a careless host's block
    // on another thread from running across it.
    const juce::ScopedLock lock (getCallbackLock());

    if (! road.isPrepared())
        return;

    lastControls = readControls();
    road.reset (lastControls);
}

void TovaniAudioProcessor::releaseResources() {}

void TovaniAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    runRoad (buffer, false);
}

void TovaniAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // A host's own bypass fades like ours and keeps the latency its compensation expects.
    runRoad (buffer, true);
}

void TovaniAudioProcessor::runRoad (juce::AudioBuffer<float>& buffer, bool hostBypassed) noexcept
{
    juce::ScopedNoDenormals noDenormals;

    const int n = buffer.getNumSamples();
    const int channels = road.isPrepared() ? numOutputChannels : 0;

    if (n <= 0 || channels == 0 || buffer.getNumChannels() < channels)
        return;

    auto controls = readControls();
    lastControls = controls;
    controls.bypassed = controls.bypassed || hostBypassed;

    // A host that breaks its promise of a largest block is served in pieces of that size, never
    // by preparing again here.
    auto* const* data = buffer.getArrayOfWritePointers();

    for (int start = 0; start < n; start += road.maxBlock())
    {
        float* pointers[2] = { data[0] + start, data[channels - 1] + start };
        juce::AudioBuffer<float> piece (pointers, channels, juce::jmin (road.maxBlock(), n - start));

        road.process (piece, controls);
    }
}

void TovaniAudioProcessor::GetTruePeak (juce::AudioBuffer<float>& buffer, int which) noexcept
{
    road.meter (buffer, which);
}

double TovaniAudioProcessor::getTailLengthSeconds() const { return road.tailSeconds(); }
bool TovaniAudioProcessor::acceptsMidi() const { return false; }
bool TovaniAudioProcessor::producesMidi() const { return false; }
bool TovaniAudioProcessor::isMidiEffect() const { return false; }

juce::AudioProcessorEditor* TovaniAudioProcessor::createEditor()
{
    return new TovaniAudioProcessorEditor (*this, valueTreeState);
}

bool TovaniAudioProcessor::hasEditor() const { return true; }

int TovaniAudioProcessor::getNumPrograms() { return 1; }
int TovaniAudioProcessor::getCurrentProgram() { return 0; }
void TovaniAudioProcessor::setCurrentProgram (int) {}
const juce::String TovaniAudioProcessor::getProgramName (int) { return {}; }
void TovaniAudioProcessor::changeProgramName (int, const juce::String&) {}

bool TovaniAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();

    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;

    return layouts.getMainInputChannelSet() == output;
}

juce::AudioProcessorParameter* TovaniAudioProcessor::getBypassParameter() const
{
    // Ours is the host's bypass: hosts then show one bypass, and it fades as ours does. Not in
    // LV2, whose wrapper would overwrite it from the host's "enabled" port on every block, so
    // that the window's Bypass could never turn on; there the host's bypass arrives through
    // processBlockBypassed instead.
    return wrapperType == wrapperType_LV2 ? nullptr : valueTreeState.getParameter (ParameterIDs::bypass);
}

RoadControls TovaniAudioProcessor::readControls() const noexcept
{
    RoadControls c;
    c.inputGain = finiteOr (gainFromDecibels (inputGainParam->load()), lastControls.inputGain);
    c.outputGain = finiteOr (gainFromDecibels (outputGainParam->load()), lastControls.outputGain);
    const auto network = networkControlsFrom (depthParam->load(), depthEqParam->load(), depthEqSwitchParam->load());
    c.network.depth = finiteOr (network.depth, lastControls.network.depth);
    c.network.depthEq = finiteOr (network.depthEq, lastControls.network.depthEq);
    c.bypassed = isBypassed (bypassParam->load());
    return c;
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new TovaniAudioProcessor();
}
