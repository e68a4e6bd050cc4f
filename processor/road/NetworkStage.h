#pragma once

#include "NetworkControls.h"

#include <processor/ShippedModels.h>

#include <model/Tovani.h>

/** The learned part of the road: the hyper-network turns the controls into recurrent weights and
    the GRU runs the model-rate block through them, one step per sample. One model pair per model
    rate; preparation chooses the active one.

    When the controls change, the weights glide linearly from the old set to the new one over
    glideSeconds at the model rate, across as many blocks as that takes: its first step runs the
    old weights, its last the new. A change in mid-glide starts a new glide from the weights the
    last step ran. The hyper-network runs once per change. The cell forms each step's weights as
    it takes the step, so a glide costs no memory that grows with its length or the block's. */
class NetworkStage
{
public:
    /** As long as the gains' ramp, so that a preset moving gains and Depth together lands as one
        move, and long enough that the steepest move the controls allow (Depth -15 to +15) adds
        nothing audible on a tone at any block length. */
    static constexpr double glideSeconds = 0.02;

    using Subnet = Tovani::Subnet<float, 12>;
    using HyperGRU = Tovani::HyperGRU<float, 12, 2>;
    using Matrix = HyperGRU::Matrix;

    Subnet subnet96, subnet192;
    HyperGRU gru96, gru192;

    /** The control values the active hyper-network last ran with. */
    NetworkControls lastControls;

    /** Takes the weights of the two shipped models. */
    void load (const ShippedModels::WeightSet& model96, const ShippedModels::WeightSet& model192);

    /** Chooses the model for its model rate and runs its hyper-network for the controls; may
        allocate. */
    void prepare (bool highRateModel, double modelRate, int numChannels, NetworkControls controls);

    /** Silence in the recurrent state; the weights settle at once on those of the controls, with
        no glide. */
    void reset (NetworkControls controls) noexcept;

    void process (float* const* channels, int n, NetworkControls controls) noexcept;

    Subnet& activeSubnet() noexcept { return highRate ? subnet192 : subnet96; }
    HyperGRU& activeGru() noexcept { return highRate ? gru192 : gru96; }
    bool usesHighRateModel() const noexcept { return highRate; }
    int numChannels() const noexcept { return channels; }

    /** The glide's length in model-rate steps, and whether one is under way. */
    int glideSteps() const noexcept { return glideLength; }
    bool isGliding() const noexcept { return glideDone < glideLength; }

private:
    void startGlide() noexcept;

    Matrix fromIh, fromHh, stepIh, stepHh;   // the glide's start, and its step while a new one begins
    bool highRate = false;
    int channels = 1;
    int glideLength = 1, glideDone = 1;   // steps in a glide, and of this one taken
};
