/*
 * Prepares the road's stages for the host's rate, block size and channel layout, clears their
 * histories, and meters blocks into the shared levels. In prepare the resampler comes before the
 * stages it sizes: the model buffer and kernel take its bound on model samples, and the bypass
 * fade takes its latency.
 */
#include "Road.h"

#include <cmath>

bool Road::prepare (const RoadSpec& newSpec, const std::vector<float>& kernel96, const std::vector<float>& kernel192,
                    const RoadControls& controls, MeterLevels& levels)
{
    prepared = false;

    // The meters are sized before the rate check, so `levels` has two entries per channel even
    // when prepare returns false.
    const int meterChannels = juce::jlimit (1, 2, newSpec.numChannels);
    inputMeter.prepare (meterChannels);
    outputMeter.prepare (meterChannels);
    meterLevels = &levels;
    levels.resize (2 * meterChannels);

    // Written negated so that a NaN rate, which fails both comparisons, is also rejected.
    if (! (newSpec.hostRate >= minHostRate && newSpec.hostRate <= maxHostRate))
        return false;

    spec = newSpec;
    spec.maxBlock = juce::jlimit (1, maxHostBlock, spec.maxBlock);
    spec.numChannels = juce::jlimit (1, 2, spec.numChannels);

    // For example, 44.1 or 48 kHz runs the 96 kHz model, and 88.2 kHz runs the 192 kHz one.
    const bool highRate = spec.hostRate > highRateThreshold;
    rate = highRate ? 192000.0 : 96000.0;

    resampler.prepare (spec.hostRate, rate, spec.maxBlock, spec.numChannels);
    const int maxModel = resampler.maxModelSamples();
    modelBuffer.setSize (spec.numChannels, maxModel);

    const auto& kernelTaps = highRate ? kernel192 : kernel96;
    kernel.prepare (kernelTaps.data(), (int) kernelTaps.size(), maxModel, spec.numChannels);

    network.prepare (highRate, rate, spec.numChannels, controls.network);

    latency = resampler.latencySamples();

    bypassFade.prepare (spec.hostRate, spec.maxBlock, spec.numChannels, latency);
    inputGain.prepare (spec.hostRate);
    outputGain.prepare (spec.hostRate);
    prepared = true;
    reset (controls);
    return true;
}

void Road::reset (const RoadControls& controls) noexcept
{
    inputGain.reset (controls.inputGain);
    outputGain.reset (controls.outputGain);
    resampler.reset();
    kernel.reset();
    network.reset (controls.network);
    inputMeter.reset();
    outputMeter.reset();
    bypassFade.reset (controls.bypassed ? 1.0f : 0.0f);
    modelBuffer.clear();
}

void Road::meter (const juce::AudioBuffer<float>& block, int group) noexcept
{
    if ((group != 0 && group != 1) || meterLevels == nullptr)
        return;

    auto& meter = group == 0 ? inputMeter : outputMeter;
    const int n = block.getNumSamples();
    const int channels = juce::jmin (meter.numChannels(), block.getNumChannels());

    // Group 1's entries follow all of group 0's; in stereo, output right is entry 3.
    for (int ch = 0; ch < channels; ++ch)
        meterLevels->set (group * meter.numChannels() + ch, meter.process (ch, block.getReadPointer (ch), n));
}
