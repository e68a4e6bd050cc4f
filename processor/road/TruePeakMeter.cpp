#include "TruePeakMeter.h"
#include "../TruePeakFilter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

// Highway compiles the filter below once per x86 vector width and picks the best at run time,
// so one binary runs on any x86-64 and uses AVX2 where it exists (GCC does not vectorise the
// plain loop, even as target_clones). Each output keeps the plain form's order of products and
// sums, and the file is built without contraction into fused multiply-adds, so both forms give
// the same bits. The twelve products are summed as a tree, not one after another: the vector
// loop waits on four levels of sums instead of eleven. Timings: bench/README.md.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "processor/road/TruePeakMeter.cpp"
#include <hwy/foreach_target.h>   // IWYU pragma: keep
#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace lumbrane_meter
{
namespace HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;

float PeakOf (const float* HWY_RESTRICT x, int count)
{
    using TruePeakFilter::numPhases;
    using TruePeakFilter::numTaps;
    const hn::ScalableTag<float> d;
    const int lanes = (int) hn::Lanes (d);

    auto peak = hn::Zero (d);
    int f = 0;

    for (; f + lanes <= count; f += lanes)
    {
        decltype (peak) in[numTaps];
        for (int k = 0; k < numTaps; ++k)
            in[k] = hn::LoadU (d, x + f - k);

        for (int p = 0; p < numPhases; ++p)
        {
            const auto& c = TruePeakFilter::phases[(size_t) p];
            decltype (peak) t[numTaps];
            for (int k = 0; k < numTaps; ++k)
                t[k] = hn::Mul (hn::Set (d, c[(size_t) k]), in[k]);
            const auto y = hn::Add (hn::Add (hn::Add (hn::Add (t[0], t[1]), hn::Add (t[2], t[3])),
                                             hn::Add (hn::Add (t[4], t[5]), hn::Add (t[6], t[7]))),
                                    hn::Add (hn::Add (t[8], t[9]), hn::Add (t[10], t[11])));

            // A comparison, not Max: a NaN output must leave the peak as it is.
            const auto magnitude = hn::Abs (y);
            peak = hn::IfThenElse (hn::Gt (magnitude, peak), magnitude, peak);
        }
    }

    const float wide = hn::GetLane (hn::MaxOfLanes (d, peak));
    const float rest = f < count ? TruePeakMeter::plainPeak (x + f, count - f) : 0.0f;
    return std::max (wide, rest);
}
} // namespace HWY_NAMESPACE
} // namespace lumbrane_meter
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace lumbrane_meter
{
HWY_EXPORT (PeakOf);
}

float TruePeakMeter::vectorPeak (const float* x, int count) noexcept
{
    return HWY_DYNAMIC_DISPATCH (lumbrane_meter::PeakOf) (x, count);
}

float TruePeakMeter::plainPeak (const float* x, int count) noexcept
{
    float peak = 0.0f;

    for (int f = 0; f < count; ++f)
    {
        for (const auto& phase : TruePeakFilter::phases)
        {
            float t[TruePeakFilter::numTaps];
            for (int k = 0; k < TruePeakFilter::numTaps; ++k)
                t[k] = phase[(size_t) k] * x[f - k];
            const float y = (((t[0] + t[1]) + (t[2] + t[3])) + ((t[4] + t[5]) + (t[6] + t[7])))
                          + ((t[8] + t[9]) + (t[10] + t[11]));

            if (std::abs (y) > peak)
                peak = std::abs (y);
        }
    }

    return peak;
}

void TruePeakMeter::prepare (int numChannels) noexcept
{
    channels = std::clamp (numChannels, 0, maxChannels);
    reset();
}

void TruePeakMeter::reset() noexcept
{
    for (auto& h : history)
        h.fill (0.0f);
}

float TruePeakMeter::process (int channel, const float* samples, int n) noexcept
{
    constexpr float silence = -std::numeric_limits<float>::infinity();

    if (channel < 0 || channel >= channels || n < 1)
        return silence;

    // The block runs in pieces behind the carried samples, so that the filter reads one array
    // and the vector loop covers whole pieces, without the scalar tails at a block's seam.
    auto& carry = history[(size_t) channel];
    float peak = 0.0f;

    for (int start = 0; start < n; start += piece)
    {
        const int m = std::min (piece, n - start);
        std::copy (carry.begin(), carry.end(), joined.begin());
        std::copy (samples + start, samples + start + m, joined.begin() + carried);
        peak = std::max (peak, vectorPeak (joined.data() + carried, m));
        std::copy (joined.begin() + m, joined.begin() + m + carried, carry.begin());
    }

    return peak > 0.0f ? 20.0f * std::log10 (peak) : silence;
}
#endif
