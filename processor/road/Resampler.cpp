#include "Resampler.h"

#include "ResamplerPrototypes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace road
{
namespace
{
// Each side of the ratio is at most this: the rows of taps per filter.
constexpr long long largestTerm = 1024;

// model / host = up / down, the nearest fraction with both terms at most largestTerm (the
// smallest terms among equals, so whole rates give their exact ratio in lowest terms).
void ratioOf (double hostRate, double modelRate, long long& up, long long& down)
{
    const double ratio = modelRate / hostRate;
    double bestError = HUGE_VAL;
    up = down = 1;

    for (long long d = 1; d <= largestTerm; ++d)
    {
        const long long u = std::llround (ratio * (double) d);
        if (u < 1 || u > largestTerm)
            continue;
        const double error = std::abs ((double) u / (double) d - ratio);
        if (error < bestError)
        {
            bestError = error;
            up = u;
            down = d;
        }
    }
}

Prototype prototype (const double* taps, int count) { return { taps, count, prototypes::oversampling }; }

long long floorDiv (long long a, long long b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// Whether host output n, on model position (n - delay) * up / down, has all its model samples
// (the last lies lowerReach on) by the end of host sample n, every model sample k (on host
// position k * down / up) being made once host sample raiseReach on from it is in. The pattern
// repeats every `down` host samples once the first model samples are out.
bool inTime (long long delay, long long up, long long down, int raiseReach, int lowerReach)
{
    for (long long n = 0; n <= delay + raiseReach + 2 * down + 2; ++n)
    {
        const long long needed = floorDiv ((n - delay) * up, down) + lowerReach + 1;
        const long long hostIn = n + 1 - raiseReach;
        const long long made = hostIn <= 0 ? 0 : (hostIn * up + down - 1) / down;
        if (needed > made)
            return false;
    }
    return true;
}
} // namespace

void Resampler::prepare (double hostRate, double modelRate, int maxHostBlock, int numChannels)
{
    channels = std::clamp (numChannels, 1, 2);
    maxHost = std::max (1, maxHostBlock);

    long long up = 1, down = 1;
    ratioOf (hostRate, modelRate, up, down);
    passThrough = up == down;

    if (passThrough)
    {
        maxModel = maxHost;
        latency = 0;
        return;
    }

    // The prototypes are drawn at the lower of the two rates; the choice follows the host rate.
    Prototype raising = prototype (prototypes::raiseHigh, (int) std::size (prototypes::raiseHigh));
    Prototype lowering = prototype (prototypes::lowerHigh, (int) std::size (prototypes::lowerHigh));

    if (hostRate < 47000.0)
    {
        raising = prototype (prototypes::raise441, (int) std::size (prototypes::raise441));
        lowering = prototype (prototypes::lower441, (int) std::size (prototypes::lower441));
    }
    else if (hostRate <= 48000.0)
    {
        raising = prototype (prototypes::raise48, (int) std::size (prototypes::raise48));
        lowering = prototype (prototypes::lower48, (int) std::size (prototypes::lower48));
    }
    else if (hostRate < 88000.0)
    {
        // Below 88.2 kHz, host - 20 kHz is under 0.55 x the host rate: stopped from there.
        lowering = raising;
    }

    // Host -> model and model -> host, each as raising or lowering the rate.
    const bool hostIsLower = hostRate < modelRate;
    const auto& toModel = hostIsLower ? raising : lowering;
    const auto& toHost = hostIsLower ? lowering : raising;
    const int toModelReach = PolyphaseFilter::reachOf (toModel, (int) up, (int) down);
    const int toHostReach = PolyphaseFilter::reachOf (toHost, (int) down, (int) up);

    latency = 0;
    while (! inTime (latency, up, down, toModelReach, toHostReach))
        ++latency;

    maxModel = (int) ((long long) maxHost * up / down) + 2;
    upward.prepare (toModel, (int) up, (int) down, 0, channels, maxHost);
    downward.prepare (toHost, (int) down, (int) up, -(long long) latency * up, channels, maxModel);
}

void Resampler::reset() noexcept
{
    if (passThrough)
        return;

    upward.reset();
    downward.reset();
}

int Resampler::up (const float* const* input, int n, float* const* model) noexcept
{
    n = std::clamp (n, 0, maxHost);

    if (passThrough)
    {
        for (int c = 0; c < channels; ++c)
            if (model[c] != input[c])
                std::memmove (model[c], input[c], sizeof (float) * (size_t) n);
        return n;
    }

    return upward.process (input, n, model, maxModel);
}

void Resampler::down (const float* const* model, int M, float* const* output, int n) noexcept
{
    n = std::clamp (n, 0, maxHost);

    if (passThrough)
    {
        for (int c = 0; c < channels; ++c)
            if (output[c] != model[c])
                std::memmove (output[c], model[c], sizeof (float) * (size_t) n);
        return;
    }

    // Never short when up() and down() are paired; a caller that broke the pairing gets
    // silence rather than stale samples.
    const int made = downward.process (model, std::clamp (M, 0, maxModel), output, n);
    for (int c = 0; c < channels; ++c)
        std::fill (output[c] + made, output[c] + n, 0.0f);
}

} // namespace road
