#include "PluginProcessor.h"

#include <cmath>

void TovaniAudioProcessor::prepareToPlay (double newSampleRate, int maximumExpectedSamplesPerBlock)
{
    // A host that reports no rate leaves the last known one in force rather than dividing by it.
    if (std::isfinite (newSampleRate) && newSampleRate > 0.0)
        sampleRate = newSampleRate;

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
