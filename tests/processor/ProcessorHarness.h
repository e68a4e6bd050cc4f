/*
 * Builds a TovaniAudioProcessor the way the tests need it and feeds it audio. The constructor
 * gives both buses the same mono or stereo set before preparing, so a harness can process as soon
 * as it exists. sineBlock carries its phase from call to call, so consecutive blocks join into one
 * unbroken sine. process hands a buffer to processBlock with an empty MIDI buffer and returns it
 * changed in place. peakOf and allFinite inspect the buffers that process returns.
 */
#pragma once

#include <processor/PluginProcessor.h>
#include <support/ProcessorProbe.h>

#include <cmath>
#include <memory>

/** A processor set up as a host would: a layout, a preparation, and blocks of audio. */
struct ProcessorHarness
{
    /* Owned through a unique_ptr so that the harness itself can be moved, as helpers that return a
       harness by value need. */
    std::unique_ptr<TovaniAudioProcessor> processor = std::make_unique<TovaniAudioProcessor>();
    juce::MidiBuffer midi;
    /* Sine phase in radians, carried across sineBlock calls. */
    double phase = 0.0;

    explicit ProcessorHarness (int channels = 2, double rate = 48000.0, int blockLength = 512)
    {
        /* Any channel count other than 1 is set up as stereo. */
        const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        processor->setPlayConfigDetails (channels, channels, rate, blockLength);
        processor->setBusesLayout ({ { set }, { set } });
        processor->prepareToPlay (rate, blockLength);
    }

    TovaniAudioProcessor& operator*() { return *processor; }
    TovaniAudioProcessor* operator->() { return processor.get(); }

    void setParameter (const char* id, float value)
    {
        auto* parameter = processor->getValueTreeState().getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    /** A sine of the given level in every channel, continuing from the previous block. */
    juce::AudioBuffer<float> sineBlock (int length, float amplitude = 0.25f, double frequency = 1000.0)
    {
        juce::AudioBuffer<float> buffer (processor->getTotalNumInputChannels(), length);
        /* Radians per sample, taken from the processor's own rate rather than the constructor
           argument: 1000 Hz at 48000 Hz steps 2π/48, about 0.131 rad. */
        const double step = juce::MathConstants<double>::twoPi * frequency / ProcessorProbe::sampleRate (*processor);

        for (int i = 0; i < length; ++i)
        {
            const auto v = amplitude * (float) std::sin (phase);
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                buffer.setSample (c, i, c == 0 ? v : 0.5f * v);
            phase += step;
        }
        return buffer;
    }

    /* Takes the buffer by value, so processBlock rewrites this copy in place and the caller's
       buffer is left as it was. */
    juce::AudioBuffer<float> process (juce::AudioBuffer<float> buffer)
    {
        processor->processBlock (buffer, midi);
        return buffer;
    }
};

inline float peakOf (const juce::AudioBuffer<float>& buffer, int channel)
{
    return buffer.getMagnitude (channel, 0, buffer.getNumSamples());
}

inline bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (c, i)))
                return false;
    return true;
}
