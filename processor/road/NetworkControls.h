#pragma once

/** What the hyper-network is given for a block: Depth as -1 to 1, and Depth EQ as 0.2 to 0.8
    while its switch is on, else 0. processor/Parameters.cpp maps the knobs onto these, beside
    their ranges. */
struct NetworkControls
{
    float depth = 0.0f;
    float depthEq = 0.0f;

    /** Compared exactly: any change, however small, runs the hyper-network again. */
    bool operator!= (const NetworkControls& other) const noexcept { return depth != other.depth || depthEq != other.depthEq; }
};
