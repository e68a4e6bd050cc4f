#include "PolyphaseFilter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Highway compiles the kernel once per x86 vector width and picks the widest the CPU has at run
// time; at most 8 lanes, as the rows of taps are a multiple of 8 long. Costs: bench/README.md.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "processor/road/PolyphaseFilter.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep
#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace road
{
namespace HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;

// Outputs are made phase by phase rather than in order: a phase's row of taps then serves every
// output of the call that uses it while it sits in L1, where taking outputs in order streams the
// whole table through the cache. The first `up` outputs have every phase once, and output k + up
// has output k's phase with its taps `down` further on; the walk over those first outputs steps
// phase and start without a division, so that a short block, which has fewer outputs than
// phases, pays for none it does not make.
template <int Channels>
HWY_INLINE void Walk (const PolyphaseFilter::Schedule& s, const float* const* x, float* const* out)
{
    const hn::CappedTag<float, 8> d;
    const int lanes = (int) hn::Lanes (d);
    const int quotient = s.down / s.up, remainder = s.down % s.up;
    int phase = s.phase, start = s.start;

    for (int first = 0; first < std::min (s.made, s.up); ++first)
    {
        const float* h = s.coefficients + (size_t) phase * (size_t) s.taps;

        for (int k = first, at = start; k < s.made; k += s.up, at += s.down)
        {
            // One chain of sums per channel; two measured no faster.
            auto sum0 = hn::Zero (d), sum1 = hn::Zero (d);
            for (int j = 0; j < s.taps; j += lanes)
            {
                const auto c = hn::LoadU (d, h + j);
                sum0 = hn::MulAdd (c, hn::LoadU (d, x[0] + at + j), sum0);
                if constexpr (Channels == 2)
                    sum1 = hn::MulAdd (c, hn::LoadU (d, x[1] + at + j), sum1);
            }
            out[0][k] = hn::GetLane (hn::SumOfLanes (d, sum0));
            if constexpr (Channels == 2)
                out[1][k] = hn::GetLane (hn::SumOfLanes (d, sum1));
        }

        phase += remainder;
        start += quotient;
        if (phase >= s.up)
        {
            phase -= s.up;
            ++start;
        }
    }
}

void Produce (const PolyphaseFilter::Schedule& s, int channels, const float* const* x, float* const* out)
{
    if (channels == 2)
        Walk<2> (s, x, out);
    else
        Walk<1> (s, x, out);
}
} // namespace HWY_NAMESPACE
} // namespace road
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace road
{
HWY_EXPORT (Produce);

namespace
{
// The prototype is evaluated between its points by a Kaiser-windowed sinc reaching this many
// points either side: flat to within 1e-6 over every prototype's pass and transition bands (at
// most 0.78 of the lower rate) and 120 dB down over the images of its points (from 7.2), so it
// adds nothing the prototype's own response would show.
constexpr int interpolationReach = 6;
constexpr double interpolationBeta = 12.5;

double besselI0 (double x)
{
    const double quarter = 0.25 * x * x;
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 100 && term > 1.0e-17 * sum; ++k)
    {
        term *= quarter / ((double) k * k);
        sum += term;
    }
    return sum;
}

double interpolator (double x)
{
    const double r = x / interpolationReach;
    if (std::abs (r) >= 1.0)
        return 0.0;
    const double sinc = std::abs (x) < 1.0e-12 ? 1.0 : std::sin (M_PI * x) / (M_PI * x);
    return sinc * besselI0 (interpolationBeta * std::sqrt (1.0 - r * r)) / besselI0 (interpolationBeta);
}

// The prototype's rate over the input rate: one when raising the rate, up / down when lowering it.
double inputScaleOf (int up, int down) { return up >= down ? 1.0 : (double) up / down; }

long long floorDiv (long long a, long long b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
} // namespace

int PolyphaseFilter::reachOf (const Prototype& prototype, int up, int down) noexcept
{
    const double halfSpan = (0.5 * (prototype.count - 1) + interpolationReach) / prototype.oversampling;
    return (int) std::ceil (halfSpan / inputScaleOf (up, down) - 1.0e-9);
}

void PolyphaseFilter::prepare (const Prototype& prototype, int up, int down, long long first, int numChannels, int maxFrames)
{
    channels = std::clamp (numChannels, 1, 2);
    upFactor = up;
    downFactor = down;

    // The window of an output that lies on input q (or falls after it) ends at q + reach and
    // starts far enough back to hold the whole kernel behind an output just short of q + 1; a
    // multiple of 8 taps for the vector kernel.
    const int reach = reachOf (prototype, up, down);
    length = (2 * reach + 1 + 7) / 8 * 8;
    const int behind = length - 1 - reach;

    // Tap j of phase p lies (p + up * (behind - j)) / up inputs before its output, which is
    // oversampling * (p + up * (behind - j)) / span points of the prototype: every tap falls a
    // whole number of spans' fractions between two points, and the interpolator's weights for
    // each fraction are worked out once.
    const double scale = inputScaleOf (up, down);
    const long long span = std::max (up, down), centre = (prototype.count - 1) / 2, oversampling = prototype.oversampling;
    constexpr int points = 2 * interpolationReach;
    std::vector<double> weights ((size_t) span * points);
    for (long long f = 0; f < span; ++f)
        for (int m = 0; m < points; ++m)
            weights[(size_t) (f * points + m)] = interpolator ((double) f / (double) span - (m - interpolationReach + 1));

    coefficients.assign ((size_t) up * (size_t) length, 0.0f);
    for (int p = 0; p < up; ++p)
        for (int j = 0; j < length; ++j)
        {
            // The rows are not scaled to pass a constant exactly each: that would scale each by
            // its own error, of the order of the stop band, and so modulate every tone with the
            // phases.
            const long long n = oversampling * (p + (long long) up * (behind - j));
            const long long whole = floorDiv (n, span), fraction = n - whole * span;
            const long long from = centre + whole - interpolationReach + 1;
            double sum = 0.0;
            for (int m = 0; m < points; ++m)
                if (from + m >= 0 && from + m < prototype.count)
                    sum += prototype.taps[from + m] * weights[(size_t) (fraction * points + m)];
            coefficients[(size_t) p * (size_t) length + (size_t) j] = (float) (scale * sum);
        }

    // Enough silence ahead of input 0 for the first output's taps.
    silentLead = 0;
    while (silentLead * (long long) up + first < 0 || floorDiv (silentLead * (long long) up + first, up) - behind < 0)
        ++silentLead;
    const long long position = silentLead * (long long) up + first;
    firstPhase = (int) (position % up);
    firstStart = (int) (position / up) - behind;

    for (auto& h : history)
        h.assign ((size_t) (2 * (silentLead + length) + maxFrames + 64), 0.0f);
    reset();
}

void PolyphaseFilter::reset() noexcept
{
    // Only the silence ahead of input 0 is read before it is written again.
    for (int c = 0; c < channels; ++c)
        std::fill (history[(size_t) c].begin(), history[(size_t) c].begin() + silentLead, 0.0f);
    phase = firstPhase;
    start = firstStart;
    count = silentLead;
}

int PolyphaseFilter::process (const float* const* in, int frames, float* const* out, int outRoom) noexcept
{
    const int capacity = (int) history[0].size();
    if (count + frames > capacity)
    {
        for (int c = 0; c < channels; ++c)
            std::memmove (history[(size_t) c].data(), history[(size_t) c].data() + start, sizeof (float) * (size_t) (count - start));
        count -= start;
        start = 0;
    }

    frames = std::min (frames, capacity - count);
    for (int c = 0; c < channels; ++c)
        std::copy (in[c], in[c] + frames, history[(size_t) c].data() + count);
    count += frames;

    // The outputs whose taps are all in: output k's taps start (phase + k * down) / up on.
    const long long room = (long long) (count - length - start + 1) * upFactor - phase;
    const int made = room <= 0 ? 0 : (int) std::min<long long> (outRoom, (room + downFactor - 1) / downFactor);
    const Schedule schedule { coefficients.data(), length, upFactor, downFactor, phase, start, made };
    const float* x[2] = { history[0].data(), history[1].data() };
    HWY_DYNAMIC_DISPATCH (Produce) (schedule, channels, x, out);

    const long long moved = phase + (long long) made * downFactor;
    start += (int) (moved / upFactor);
    phase = (int) (moved % upFactor);
    return made;
}

} // namespace road
#endif
