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
// most 0.78 of the lower rate) and 125 dB down over the images of its points (from 7.2), so it
// adds nothing the prototype's own response would show.
constexpr int interpolationReach = 6;
constexpr double interpolationBeta = 12.5;

double prototypeHalfSpan (const Prototype& p)
{
    return (0.5 * (p.count - 1) + interpolationReach) / p.oversampling;
}

// The windowed sinc, read from a table fine enough (linear between points 1/4096 apart: within
// 3e-8) that building a filter's rows takes a millisecond rather than a Bessel function per tap.
double interpolator (double x)
{
    constexpr int perUnit = 4096;
    static const std::vector<double> table = []
    {
        std::vector<double> t ((size_t) (interpolationReach * perUnit + 2), 0.0);
        const double norm = std::cyl_bessel_i (0.0, interpolationBeta);
        for (int i = 0; i < interpolationReach * perUnit; ++i)
        {
            const double v = (double) i / perUnit, r = v / interpolationReach;
            const double sinc = i == 0 ? 1.0 : std::sin (M_PI * v) / (M_PI * v);
            t[(size_t) i] = sinc * std::cyl_bessel_i (0.0, interpolationBeta * std::sqrt (1.0 - r * r)) / norm;
        }
        return t;
    }();

    const double v = std::abs (x) * perUnit;
    const auto i = (size_t) v;
    if (i + 1 >= table.size())
        return 0.0;
    return table[i] + (v - (double) i) * (table[i + 1] - table[i]);
}

// The prototype at t samples of its rate from its centre.
double evaluate (const Prototype& p, double t)
{
    const double u = t * p.oversampling + 0.5 * (p.count - 1);
    const int from = std::max (0, (int) std::ceil (u - interpolationReach));
    const int to = std::min (p.count - 1, (int) std::floor (u + interpolationReach));
    double sum = 0.0;
    for (int i = from; i <= to; ++i)
        sum += p.taps[i] * interpolator (u - i);
    return sum;
}

long long floorDiv (long long a, long long b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
} // namespace

int PolyphaseFilter::reachOf (const Prototype& prototype, double inputScale) noexcept
{
    return (int) std::ceil (prototypeHalfSpan (prototype) / inputScale - 1.0e-9);
}

void PolyphaseFilter::prepare (const Prototype& prototype, double inputScale, int up, int down, long long first,
                               int numChannels, int maxFrames)
{
    channels = std::clamp (numChannels, 1, 2);
    upFactor = up;
    downFactor = down;

    // The window of an output that lies on input q (or falls after it) ends at q + reach and
    // starts far enough back to hold the whole kernel behind an output just short of q + 1; a
    // multiple of 8 taps for the vector kernel.
    const int reach = reachOf (prototype, inputScale);
    length = (2 * reach + 1 + 7) / 8 * 8;
    const int behind = length - 1 - reach;

    coefficients.assign ((size_t) up * (size_t) length, 0.0f);
    for (int p = 0; p < up; ++p)
        for (int j = 0; j < length; ++j)
        {
            // How far the output lies after this tap's input, in input samples. The rows are
            // not scaled to pass a constant exactly each: that would scale each by its own error,
            // of the order of the stop band, and so modulate every tone with the phases.
            const double t = (double) p / up + behind - j;
            coefficients[(size_t) p * (size_t) length + (size_t) j] = (float) (inputScale * evaluate (prototype, inputScale * t));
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
