// The input guard, through the processor: garbage at the input leaves no trace once it has passed.

#include "../ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

TEST (InputGuard, RecoversFromAnyInputWithinFiftyMilliseconds)
{
    // NaN, infinity, samples near the float limit and random bit patterns, then a clean sine: after
    // 50 ms the output is that of an instance that never saw the garbage.
    std::mt19937 random (3);
    for (const int kind : { 0, 1, 2 })
    {
        SCOPED_TRACE (kind);
        ProcessorHarness hit, clean;
        hit.process (hit.sineBlock (512));
        clean.process (clean.sineBlock (512));

        auto garbage = hit.sineBlock (512);
        clean.process (clean.sineBlock (512));
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
            {
                float& x = garbage.getWritePointer (c)[i];
                if (kind == 0 && i % 100 == 0)
                    x = i % 200 == 0 ? std::numeric_limits<float>::quiet_NaN() : std::numeric_limits<float>::infinity();
                if (kind == 1 && i % 50 == 0)
                    x = (i % 100 == 0 ? 1.0f : -1.0f) * 3e38f;
                if (kind == 2)
                {
                    const auto bits = (uint32_t) random();
                    std::memcpy (&x, &bits, sizeof x);
                }
            }
        hit.process (garbage);

        for (int b = 0; b < 5; ++b)   // 53 ms at 48 kHz
        {
            hit.process (hit.sineBlock (512));
            clean.process (clean.sineBlock (512));
        }

        const auto a = hit.process (hit.sineBlock (512));
        const auto b = clean.process (clean.sineBlock (512));
        ASSERT_TRUE (allFinite (a));
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
                ASSERT_NEAR (a.getSample (c, i), b.getSample (c, i), 1e-3f) << c << ", " << i;
    }
}
