// The block runs of the recurrent cell against its single step: steady and gliding weights,
// mono and stereo, in place, state carried across blocks of uneven lengths, a glide spread over
// many blocks and restarted part-way, on the vectorised kernel and on the portable path, with the
// shipped weights (the channels apart) and with weights that mix the channels.

#include <support/ShippedModels.h>
#include <model/Tovani.h>

#include <gtest/gtest.h>

#include <random>

namespace
{
using Cell = Tovani::HyperGRU<float, 12, 2>;

struct Fixture
{
    nlohmann::json model = shippedModels().front().parse();
    Tovani::Subnet<float, 12> subnet;
    Eigen::MatrixXf ih[3], hh[3];   // three control settings to glide between
    Cell block, single;

    explicit Fixture (bool mixed)
    {
        subnet.loadParams (model);
        block.loadParams (model);
        single.loadParams (model);
        const float controls[3][2] = { { 0.0f, -0.4f }, { 0.6f, 10.0f / 15.0f }, { 0.8f, 1.0f } };
        for (int i = 0; i < 3; ++i)
        {
            subnet.forward (controls[i][0], controls[i][1]);
            ih[i] = subnet.weightIh;
            hh[i] = subnet.weightHh;
            if (mixed)   // the first channel's unit 0 and input into the second's unit 8
                hh[i] (0, 32) = ih[i] (0, 20) = 0.05f * (float) (i + 1);
        }
        block.reset (2, 1024);
        single.reset (2, 1024);
    }
};

/** Runs blocks of the lengths below through forward_block (gliding from one setting to the
    next on every other block) and the same steps through forward_cell, and returns the largest
    difference of any output or of the final state. */
float worstDifference (bool stereo, bool inPlace, bool mixed)
{
    Fixture f (mixed);
    std::mt19937 rng (stereo ? 5 : 6);
    std::normal_distribution<float> noise (0.0f, 0.4f);
    std::vector<Eigen::MatrixXf> ihRamp, hhRamp;
    float worst = 0.0f;
    int setting = 0;

    for (const int n : { 1, 2, 3, 1024, 7, 1, 513, 64, 2, 2048, 100, 1000 })
    {
        std::vector<float> left (n), right (n), outL (n), outR (n);
        for (int t = 0; t < n; ++t)
        {
            left[(size_t) t] = noise (rng);
            right[(size_t) t] = stereo ? noise (rng) : 0.0f;
        }
        const auto refL = left, refR = right;

        float* oL = inPlace ? left.data() : outL.data();
        float* oR = stereo ? (inPlace ? right.data() : outR.data()) : nullptr;
        const float* inR = stereo ? right.data() : nullptr;

        const int from = setting % 3, next = (setting + 1) % 3;
        const bool glide = setting++ % 2 == 1;
        if (glide)
        {
            f.block.forward_block_gliding (left.data(), inR, oL, oR, n, f.ih[from], f.hh[from],
                                           f.ih[next], f.hh[next]);
            Tovani::interpolateMatrix (f.ih[from], f.ih[next], n, ihRamp);
            Tovani::interpolateMatrix (f.hh[from], f.hh[next], n, hhRamp);
        }
        else
        {
            f.block.forward_block (left.data(), inR, oL, oR, n, f.ih[from], f.hh[from]);
        }

        for (int t = 0; t < n; ++t)
        {
            f.single.input << refL[(size_t) t], refR[(size_t) t];
            if (glide)
                f.single.forward_cell (f.single.input, ihRamp[(size_t) t], hhRamp[(size_t) t]);
            else
                f.single.forward_cell (f.single.input, f.ih[from], f.hh[from]);

            worst = std::max (worst, std::abs (oL[t] - f.single.output (0, 0)));
            if (stereo)
                worst = std::max (worst, std::abs (oR[t] - f.single.output (0, 1)));
        }
        worst = std::max (worst, (f.block.output - f.single.output).cwiseAbs().maxCoeff());
    }
    return std::max (worst, (f.block.hidden - f.single.hidden).cwiseAbs().maxCoeff());
}
/** A glide of `length` steps run in blocks of uneven lengths, restarted part-way from the weights
    its last step ran towards a third setting, and run on past its end; the same steps through
    forward_cell on interpolateMatrix's entries. Returns the largest difference. */
float worstDifferenceOfALongGlide (bool mixed)
{
    Fixture f (mixed);
    constexpr int length = 1920;
    std::vector<Eigen::MatrixXf> ihRamp, hhRamp;
    Eigen::MatrixXf fromIh = f.ih[0], fromHh = f.hh[0];
    Tovani::interpolateMatrix (fromIh, f.ih[1], length, ihRamp);
    Tovani::interpolateMatrix (fromHh, f.hh[1], length, hhRamp);
    const Eigen::MatrixXf* toIh = &f.ih[1];
    const Eigen::MatrixXf* toHh = &f.hh[1];

    std::mt19937 rng (8);
    std::normal_distribution<float> noise (0.0f, 0.4f);
    float worst = 0.0f;
    int step = 0;   // of the glide under way
    bool restarted = false;

    for (const int n : { 1, 16, 35, 700, 2, 500, 64, 1, 37, 1500, 400, 5 })
    {
        if (! restarted && step > length / 2)
        {
            fromIh = ihRamp[(size_t) step - 1];
            fromHh = hhRamp[(size_t) step - 1];
            Tovani::interpolateMatrix (fromIh, f.ih[2], length, ihRamp);
            Tovani::interpolateMatrix (fromHh, f.hh[2], length, hhRamp);
            toIh = &f.ih[2];
            toHh = &f.hh[2];
            step = 0;
            restarted = true;
        }

        std::vector<float> left ((size_t) n), right ((size_t) n);
        for (int t = 0; t < n; ++t)
        {
            left[(size_t) t] = noise (rng);
            right[(size_t) t] = noise (rng);
        }
        const auto refL = left, refR = right;
        f.block.forward_block_gliding (left.data(), right.data(), left.data(), right.data(), n, fromIh, fromHh,
                                       *toIh, *toHh, step, length);

        for (int t = 0; t < n; ++t, ++step)
        {
            const auto entry = (size_t) std::min (step, length - 1);
            f.single.input << refL[(size_t) t], refR[(size_t) t];
            f.single.forward_cell (f.single.input, ihRamp[entry], hhRamp[entry]);
            worst = std::max ({ worst, std::abs (left[(size_t) t] - f.single.output (0, 0)),
                                std::abs (right[(size_t) t] - f.single.output (0, 1)) });
        }
    }
    EXPECT_TRUE (restarted);
    EXPECT_GT (step, length);   // and ran on past the glide's end
    return std::max (worst, (f.block.hidden - f.single.hidden).cwiseAbs().maxCoeff());
}
} // namespace

TEST (RecurrentBlock, AGlideSpreadOverBlocksAndRestartedAgreesWithTheSingleStep)
{
    for (const bool native : { true, false })
    {
        Tovani::setNativeKernelsAllowed (native);
        for (const bool mixed : { false, true })
            EXPECT_LT (worstDifferenceOfALongGlide (mixed), 1e-6f) << (native ? "native" : "portable") << (mixed ? " mixed" : "");
    }
    Tovani::setNativeKernelsAllowed (true);
}

TEST (RecurrentBlock, AgreesWithTheSingleStepSteadyAndGliding)
{
    for (const bool native : { true, false })
    {
        Tovani::setNativeKernelsAllowed (native);
        for (const bool stereo : { true, false })
            for (const bool inPlace : { false, true })
                for (const bool mixed : { false, true })
                    EXPECT_LT (worstDifference (stereo, inPlace, mixed), 1e-6f)
                        << (native ? "native" : "portable") << (stereo ? " stereo" : " mono")
                        << (inPlace ? " in place" : "") << (mixed ? " mixed" : "");
    }
    Tovani::setNativeKernelsAllowed (true);
}
