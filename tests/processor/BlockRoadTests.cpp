// The per-block road: block lengths, how a control change glides, the gain stages, and mono.

#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
/** Feeds the same signal through a harness in blocks of the given lengths; returns the output. */
std::vector<float> run (ProcessorHarness& h, const std::vector<int>& lengths)
{
    std::vector<float> out;
    for (const int length : lengths)
    {
        const auto block = h.process (h.sineBlock (length));
        out.insert (out.end(), block.getReadPointer (0), block.getReadPointer (0) + length);
    }
    return out;
}
} // namespace

TEST (BlockRoad, EmptyBlocksDoNothing)
{
    ProcessorHarness h;
    juce::AudioBuffer<float> empty (2, 0);
    h->processBlock (empty, h.midi);
    EXPECT_EQ (h->getMeterLevels().copy(), (std::vector<float> (4, MeterLevels::unmeasured)));
}

TEST (BlockRoad, BlockLengthsDoNotChangeTheSound)
{
    // Any length up to the prepared one, and a longer one served in pieces, carry every history
    // over: the output is the fixed-length run's.
    std::mt19937 random (7);
    std::vector<int> fixed (40, 512), varied;
    int total = 0;
    while (total < 40 * 512 - 2048)
    {
        const int length = random() % 4 == 0 ? 1 + (int) (random() % 512) : 512;
        varied.push_back (length);
        total += length;
    }
    varied.push_back (1536);   // past the promise of 512
    varied.push_back (40 * 512 - total - 1536);

    ProcessorHarness a (2, 48000.0, 512), b (2, 48000.0, 512);
    const auto reference = run (a, fixed);
    const auto out = run (b, varied);

    float worst = 0.0f;
    for (size_t i = 0; i < reference.size(); ++i)
        worst = std::max (worst, std::abs (out[i] - reference[i]));
    EXPECT_LT (worst, 1e-4f);
    EXPECT_GT (*std::max_element (out.begin(), out.end()), 0.1f);
}

TEST (BlockRoad, AControlChangeGlidesOverAFixedTimeWhateverTheBlocks)
{
    // The stage, fed blocks of a given length, against a plain run of the cell through the
    // glide's matrices: a change glides over glideSteps() steps across the blocks; a second
    // change part-way starts a new glide from the weights the last step ran.
    for (const int n : { 1, 3, 700 })
    {
        SCOPED_TRACE (n);
        TovaniAudioProcessor p;
        auto& stage = ProcessorProbe::road (p).network;
        stage.prepare (false, 96000.0, 2, { 0.0f, 0.2f });
        const int length = stage.glideSteps();
        ASSERT_EQ (length, (int) std::lround (NetworkStage::glideSeconds * 96000.0));

        NetworkStage::Subnet subnet = stage.subnet96;
        NetworkStage::HyperGRU cell = stage.gru96;
        cell.reset (2, n);

        Eigen::MatrixXf fromIh = subnet.weightIh, fromHh = subnet.weightHh;
        std::vector<Eigen::MatrixXf> ihRamp, hhRamp;
        const auto glideTo = [&] (float eq, float depth)
        {
            subnet.forward (eq, depth);
            Tovani::interpolateMatrix (fromIh, subnet.weightIh, length, ihRamp);
            Tovani::interpolateMatrix (fromHh, subnet.weightHh, length, hhRamp);
        };

        const int restartAt = length / 2 / n * n + n;   // the first block start past half the glide
        int t = 0, glideStep = 0;
        float eq = 0.2f, depth = 0.5f;
        glideTo (eq, depth);
        for (; t < restartAt + length + 2 * n; t += n)
        {
            if (t == restartAt)
            {
                // The weights of the step just run start the new glide.
                fromIh = ihRamp[(size_t) glideStep - 1];
                fromHh = hhRamp[(size_t) glideStep - 1];
                eq = 0.6f;
                depth = -0.3f;
                glideTo (eq, depth);
                glideStep = 0;
            }
            std::vector<float> left ((size_t) n), right ((size_t) n);
            for (int i = 0; i < n; ++i)
            {
                left[(size_t) i] = 0.3f * std::sin (0.05f * (float) (t + i));
                right[(size_t) i] = 0.2f * std::cos (0.03f * (float) (t + i));
            }
            const auto inLeft = left, inRight = right;
            float* channels[2] = { left.data(), right.data() };
            stage.process (channels, n, { depth, eq });

            for (int i = 0; i < n; ++i, ++glideStep)
            {
                const auto entry = (size_t) std::min (glideStep, length - 1);
                cell.input (0, 0) = inLeft[(size_t) i];
                cell.input (0, 1) = inRight[(size_t) i];
                cell.forward_cell (cell.input, ihRamp[entry], hhRamp[entry]);
                ASSERT_NEAR (left[(size_t) i], cell.output (0, 0), 1e-6f) << "step " << t + i;
                ASSERT_NEAR (right[(size_t) i], cell.output (0, 1), 1e-6f) << "step " << t + i;
            }
            EXPECT_EQ (stage.isGliding(), glideStep < length);
        }
        EXPECT_EQ (stage.activeSubnet().weightHh, subnet.weightHh);
    }
}

TEST (BlockRoad, GainChangesRampOverAFixedTimeThenHold)
{
    // However the host cuts its blocks, a gain change takes GainStage::rampSeconds.
    constexpr double rate = 48000.0;
    const int ramp = (int) (GainStage::rampSeconds * rate);
    for (const int length : { 32, 512 })
    {
        SCOPED_TRACE (length);
        ProcessorHarness h (2, rate, length);
        h.process (h.sineBlock (length));
        h.setParameter ("Input Gain", -6.0f);
        juce::AudioBuffer<float> ones (2, length);
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (ones.getWritePointer (c), 1.0f, length);

        // The input meter sees the ramped signal: the first block's first samples near full scale.
        h.process (ones);
        EXPECT_GT (h->getMeterLevels()[0], -0.5f);

        // Flat at -6 dB once the block and the meter's carried samples are past the ramp.
        const float flat = 20.0f * std::log10 (0.501187f * 1.0015869f);
        int settled = -1;
        for (int done = length; done < 3 * ramp; done += length)
        {
            h.process (ones);
            if (settled < 0 && std::abs (h->getMeterLevels()[0] - flat) < 0.01f)
                settled = done;
        }
        EXPECT_GE (settled, ramp);
        EXPECT_LE (settled, ramp + 12 + length);
    }
}

TEST (BlockRoad, MonoRunsChannelZeroOnly)
{
    ProcessorHarness h (1);
    for (int b = 0; b < 2; ++b)   // past the road's delay
        h.process (h.sineBlock (512));
    const auto out = h.process (h.sineBlock (512));
    EXPECT_EQ (out.getNumChannels(), 1);
    EXPECT_EQ (h->getMeterLevels().size(), 2);
    EXPECT_EQ (ProcessorProbe::road (*h).network.numChannels(), 1);
    EXPECT_EQ (ProcessorProbe::road (*h).network.activeGru().input (0, 1), 0.0f);
    EXPECT_GT (peakOf (out, 0), 0.01f);
    EXPECT_GT (h->getMeterLevels()[0], -20.0f);
    EXPECT_GT (h->getMeterLevels()[1], -40.0f);
}
