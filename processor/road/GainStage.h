#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** A linear gain that ramps to each new value over a fixed time, across as many blocks as that
    takes, so that automation never steps whatever the host's block length. A new value in
    mid-ramp ramps on from where the ramp is. A steady gain of exactly 1 costs nothing; any other
    steady gain is one vector scale. */
class GainStage
{
public:
    /** How long a change takes: long enough that a 12 dB step on a tone adds nothing audible
        above 4 kHz at any block length (the ramp's corners are what is heard, and halving the
        time raises them by 6 dB), short enough that automation still lands where it is drawn. */
    static constexpr double rampSeconds = 0.02;

    void prepare (double sampleRate) noexcept { gain.reset (sampleRate, rampSeconds); }

    /** Settles on this gain at once: the next block starts from it without a ramp. */
    void reset (float value) noexcept { gain.setCurrentAndTargetValue (value); }

    float current() const noexcept { return gain.getCurrentValue(); }

    void process (juce::AudioBuffer<float>& block, float target) noexcept
    {
        gain.setTargetValue (target);
        gain.applyGain (block, block.getNumSamples());
    }

private:
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> gain { 1.0f };
};
