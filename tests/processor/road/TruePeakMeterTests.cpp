// True-peak meters: the figures the four-phase interpolation filter must give, and the vectorised
// meter against the plain filter over a stream cut into blocks of random lengths.

#include "../ProcessorHarness.h"

#include <processor/road/TruePeakMeter.h>

#include <support/Noise.h>

#include <gtest/gtest.h>

#include <random>

namespace
{
struct MeterBench
{
    TovaniAudioProcessor p;

    explicit MeterBench (int length)
    {
        p.prepareToPlay (48000.0, length);
    }

    float measure (juce::AudioBuffer<float>& block)
    {
        p.GetTruePeak (block, 0);
        return p.getMeterLevels()[0];
    }
};

juce::AudioBuffer<float> silence (int length)
{
    juce::AudioBuffer<float> b (2, length);
    b.clear();
    return b;
}
} // namespace

TEST (TruePeakMeter, ImpulseAtEitherEndOfABlock)
{
    MeterBench m (64);

    auto first = silence (64);
    first.setSample (0, 0, 1.0f);
    EXPECT_NEAR (m.measure (first), -0.2452f, 1e-4f);

    auto last = silence (64);
    last.setSample (0, 63, 1.0f);
    EXPECT_NEAR (m.measure (last), -30.70f, 0.005f);

    auto next = silence (64);   // the impulse is now among the carried samples
    EXPECT_NEAR (m.measure (next), -0.2452f, 1e-4f);

    auto after = silence (64);
    EXPECT_EQ (m.measure (after), -std::numeric_limits<float>::infinity());
}

TEST (TruePeakMeter, ConstantFullScaleAtAnyLength)
{
    for (const int length : { 1, 7, 64, 512 })
    {
        MeterBench m (length);
        juce::AudioBuffer<float> ones (2, length);
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (ones.getWritePointer (c), 1.0f, length);

        for (int block = 0; block < 14; ++block)   // fill the carried samples first
            m.measure (ones);
        EXPECT_NEAR (m.measure (ones), 20.0f * std::log10 (1.0015869140625f), 1e-5f) << length;
        EXPECT_NEAR (m.p.getMeterLevels()[1], 0.0138f, 1e-4f);
    }
}

TEST (TruePeakMeter, GroupsAndChannelsLandInTheirEntries)
{
    ProcessorHarness mono (1);
    auto block = mono.sineBlock (512, 0.5f);
    mono->GetTruePeak (block, 1);
    EXPECT_EQ (mono->getMeterLevels()[0], MeterLevels::unmeasured);
    EXPECT_NEAR (mono->getMeterLevels()[1], -6.02f, 0.1f);

    ProcessorHarness stereo (2);
    auto pair = stereo.sineBlock (512, 0.5f);   // right channel at half the left's level
    stereo->GetTruePeak (pair, 1);
    EXPECT_NEAR (stereo->getMeterLevels()[2], -6.02f, 0.1f);
    EXPECT_NEAR (stereo->getMeterLevels()[3], -12.04f, 0.1f);
    EXPECT_EQ (stereo->getMeterLevels()[0], MeterLevels::unmeasured);

    // A NaN in the block leaves the peak to the finite samples.
    pair.setSample (0, 10, std::numeric_limits<float>::quiet_NaN());
    stereo->GetTruePeak (pair, 0);
    EXPECT_NEAR (stereo->getMeterLevels()[1], -12.04f, 0.1f);
}

TEST (TruePeakMeter, MatchesThePlainFilterOverBlocksOfAnyLength)
{
    // Through the processor prepared for 512-sample blocks, fed blocks of every length up to it.
    ProcessorHarness h (2);
    std::mt19937 rng (3);
    const int length = 40000;
    std::array<std::vector<float>, 2> stream;
    for (auto& s : stream)
    {
        s.assign (TruePeakMeter::carried, 0.0f);   // the silence before the first block
        const auto v = noise (rng, length);
        s.insert (s.end(), v.begin(), v.end());
    }
    stream[1][5000] = std::numeric_limits<float>::quiet_NaN();
    stream[1][5001] = 40.0f;   // the NaN's neighbours still count

    std::uniform_int_distribution<int> blockLength (0, 512);
    for (int start = 0, block = 0; start < length; ++block)
    {
        const int n = std::min (block < 40 ? block % 14 : blockLength (rng), length - start);
        juce::AudioBuffer<float> buffer (2, n);
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, stream[(size_t) c].data() + TruePeakMeter::carried + start, n);
        h->GetTruePeak (buffer, 1);

        for (int c = 0; c < 2; ++c)
        {
            const float peak = TruePeakMeter::plainPeak (stream[(size_t) c].data() + TruePeakMeter::carried + start, n);
            ASSERT_EQ (h->getMeterLevels()[2 + c], 20.0f * std::log10 (peak)) << "block " << block << " of " << n;
        }
        start += n;
    }
}
