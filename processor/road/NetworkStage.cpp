/*
 * Keeps two weight sets, one per model rate, and runs the one prepare selects: its subnet turns
 * Depth and Depth EQ into the recurrent cell's weights, and the cell processes the audio in place.
 * A change of controls does not switch weights at once; the cell glides from the old weights to
 * the new over glideLength steps. load must come before prepare, and prepare before reset or
 * process.
 */
#include "NetworkStage.h"

#include <algorithm>
#include <cmath>

void NetworkStage::load (const ShippedModels::WeightSet& model96, const ShippedModels::WeightSet& model192)
{
    subnet96 = model96.subnet;
    gru96.outWeight = model96.outWeight;
    subnet192 = model192.subnet;
    gru192.outWeight = model192.outWeight;
}

void NetworkStage::prepare (bool highRateModel, double modelRate, int numChannels, NetworkControls controls)
{
    highRate = highRateModel;
    channels = numChannels;
    activeSubnet().forward (controls.depthEq, controls.depth);
    lastControls = controls;
    // At least three steps, so the glide's divisor, glideLength - 1, is never below two.
    glideLength = std::max (3, (int) std::lround (glideSeconds * modelRate));

    fromIh.resize (Subnet::numInputs, Subnet::gateWidth);
    stepIh.resize (Subnet::numInputs, Subnet::gateWidth);
    fromHh.resize (12, Subnet::gateWidth);
    stepHh.resize (12, Subnet::gateWidth);

    activeGru().reset (numChannels, 0);

    // One step sizes the cell's working rows, so that the audio thread never does.
    auto& gru = activeGru();
    gru.forward_cell (gru.input, activeSubnet().weightIh, activeSubnet().weightHh);
    reset (controls);
}

void NetworkStage::reset (NetworkControls controls) noexcept
{
    if (controls != lastControls)
    {
        activeSubnet().forward (controls.depthEq, controls.depth);
        lastControls = controls;
    }
    // A finished count, so the next block runs on the settled weights without a glide.
    glideDone = glideLength;

    auto& gru = activeGru();
    gru.numChannels = channels;
    gru.hidden.setZero();
    gru.input.setZero();
}

void NetworkStage::startGlide() noexcept
{
    const auto& subnet = activeSubnet();

    if (! isGliding())
    {
        fromIh = subnet.weightIh;
        fromHh = subnet.weightHh;
    }
    else if (glideDone > 0)
    {
        // The entry of the glide under way that the last step ran, formed as the glide forms it.
        const float last = (float) (glideDone - 1);
        // Example: glideLength 5, glideDone 3 gives divisor 4 and last 2, so the new start lies
        // halfway from the old start to the old target.
        const float divisor = (float) (glideLength - 1);
        stepIh = (subnet.weightIh - fromIh) / divisor;
        stepHh = (subnet.weightHh - fromHh) / divisor;
        fromIh = stepIh * last + fromIh;
        fromHh = stepHh * last + fromHh;
    }

    glideDone = 0;
}

void NetworkStage::process (float* const* samples, int n, NetworkControls controls) noexcept
{
    auto& subnet = activeSubnet();
    auto& gru = activeGru();
    float* left = samples[0];
    float* right = channels == 2 ? samples[1] : nullptr;
    gru.numSamples = n;

    if (controls != lastControls)
    {
        // Must come before forward: startGlide reads the old target weights, which forward then
        // overwrites.
        startGlide();
        subnet.forward (controls.depthEq, controls.depth);
        lastControls = controls;
    }

    if (! isGliding())
    {
        gru.forward_block (left, right, left, right, n, subnet.weightIh, subnet.weightHh);
        return;
    }

    gru.forward_block_gliding (left, right, left, right, n, fromIh, fromHh, subnet.weightIh, subnet.weightHh,
                               glideDone, glideLength);
    // Clamped at glideLength; a negative n adds nothing.
    glideDone = std::min (glideLength, glideDone + std::max (n, 0));
}
