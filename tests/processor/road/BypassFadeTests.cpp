// The bypass fade, through the processor: to the input delayed by the reported latency, and back.

#include "../ProcessorHarness.h"

#include <gtest/gtest.h>

#include <vector>

TEST (BypassFade, FadesToTheDelayedInputAndBackWithoutTouchingTheMeters)
{
    ProcessorHarness h;
    h.process (h.sineBlock (512));
    const int latency = h->getLatencySamples();
    ASSERT_GT (latency, 0);

    h.setParameter ("Bypass", 1.0f);
    h.process (h.sineBlock (512));   // the fade
    const auto levels = h->getMeterLevels().copy();

    // Once faded, the output is the input, delayed by the reported latency.
    std::vector<float> in, out;
    for (int b = 0; b < 3; ++b)
    {
        auto block = h.sineBlock (300);
        in.insert (in.end(), block.getReadPointer (0), block.getReadPointer (0) + 300);
        block = h.process (block);
        out.insert (out.end(), block.getReadPointer (0), block.getReadPointer (0) + 300);
    }
    for (size_t i = (size_t) latency; i < out.size(); ++i)
        ASSERT_EQ (out[i], in[i - (size_t) latency]) << i;
    EXPECT_EQ (h->getMeterLevels().copy(), levels);

    h.setParameter ("Bypass", 0.0f);
    h.process (h.sineBlock (512));
    EXPECT_NE (h->getMeterLevels().copy(), levels);
}
