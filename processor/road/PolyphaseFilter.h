#pragma once

#include <array>
#include <vector>

namespace road
{

/** A linear-phase low-pass, sampled `oversampling` times per sample of the lower of the two rates
    it converts between, at a gain of `oversampling` in its pass band. */
struct Prototype
{
    const double* taps;
    int count;
    int oversampling;
};

/** Resampling by a whole-number ratio up / down with one low-pass applied directly: output k lies
    at input position (first + k * down) / up, and is made as soon as the last input its taps
    reach is in. No blocks, no bursts: the delay is where the outputs are put and how far the
    taps reach, nothing else. Stereo or mono; the two channels share every product's taps. */
class PolyphaseFilter
{
public:
    // How many inputs past the one an output lies on (or falls just after) its taps reach.
    static int reachOf (const Prototype& prototype, int up, int down) noexcept;

    // Message thread; may allocate. The prototype is drawn at the lower of the two rates. `first`
    // may be negative: outputs that lie before input 0 see silence there. At most maxFrames
    // frames per process() call.
    void prepare (const Prototype& prototype, int up, int down, long long first, int numChannels, int maxFrames);
    // Silence in the history and the first output next; as cheap as clearing the history.
    void reset() noexcept;
    // Consumes all `frames` frames; returns how many outputs it wrote to out (at most outRoom).
    int process (const float* const* in, int frames, float* const* out, int outRoom) noexcept;

    // One call's outputs: the phase of the first and where its taps start, and how many are made.
    struct Schedule
    {
        const float* coefficients;
        int taps, up, down, phase, start, made;
    };

private:
    int channels = 1, length = 0, upFactor = 1, downFactor = 1;
    // The next output's phase, and where its taps start in `history`, which holds `count`
    // samples; and the same at the start.
    int phase = 0, start = 0, count = 0;
    int firstPhase = 0, firstStart = 0, silentLead = 0;
    std::vector<float> coefficients; // a row of `length` taps per phase
    std::array<std::vector<float>, 2> history;
};

} // namespace road
