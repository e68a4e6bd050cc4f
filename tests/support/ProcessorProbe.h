#pragma once

#include <processor/PluginProcessor.h>

/** The processor's insides, for tests and benchmarks: the road and its stages, the controls as
    the road takes them, and the rate preparation settled on. The processor names it a friend. */
struct ProcessorProbe
{
    static Road& road (TovaniAudioProcessor& p) noexcept { return p.road; }
    static RoadControls readControls (const TovaniAudioProcessor& p) noexcept { return p.readControls(); }
    static double sampleRate (const TovaniAudioProcessor& p) noexcept { return p.sampleRate; }
};
