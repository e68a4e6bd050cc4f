#pragma once

#include "PolyphaseFilter.h"

namespace road
{

/** Host rate <-> model rate, both ways, at a fixed delay of whole host samples.

    Two direct polyphase filters (PolyphaseFilter): model sample k lies on host position
    k * host / model, and host output n on model position (n - latency) * model / host. Each
    filter makes an output as soon as the inputs its taps reach are in, so a block of n host
    samples gives exactly n back, and the delay is the two filters' reach and no more; the
    offset between the two sample grids is carried in the filters' phase.

    The ratio is a fraction of whole numbers (each at most 1024): exact where both rates are whole,
    else the nearest such fraction, so that the phase steps exactly and the delay holds for ever;
    at a rate such as 47999.9 Hz the model then runs a few millionths off its rate.

    The filters keep what a listener hears clean and no more: flat to 20 kHz (0.45 x the host
    rate above 48 kHz); raising the rate up to 48 kHz, the images stopped from the host's Nyquist,
    since music fills the band up to it and an image let through would meet its own tone in the
    network; above 48 kHz, from 0.55 x the host rate; lowering the rate, stopped from host -
    20 kHz, where what folds onto the audible band begins. The prototypes are designed offline
    (tools/resampler/design_filters.py, ResamplerPrototypes.h). Costs and figures:
    bench/README.md. */
class Resampler
{
public:
    Resampler() = default;
    Resampler (const Resampler&) = delete;
    Resampler& operator= (const Resampler&) = delete;

    // Message thread; may allocate. hostRate in [8000, 768000], maxHostBlock in [1, 65536],
    // numChannels 1 or 2.
    void prepare (double hostRate, double modelRate, int maxHostBlock, int numChannels);
    // Silence in every history; the fixed latency is kept. As cheap as clearing the histories.
    void reset() noexcept;
    // Bound on what up() returns for any n <= maxHostBlock.
    int maxModelSamples() const noexcept { return maxModel; }
    // n host samples per channel in, M model-rate samples per channel out; returns M.
    int up (const float* const* input, int n, float* const* model) noexcept;
    // The M model-rate samples of this block in, exactly n host samples per channel out.
    void down (const float* const* model, int M, float* const* output, int n) noexcept;
    // Whole up->down delay in host samples for an identity model stage.
    int latencySamples() const noexcept { return latency; }

private:
    PolyphaseFilter upward, downward;
    bool passThrough = true;
    int channels = 1, maxHost = 0, maxModel = 0, latency = 0;
};

} // namespace road
