// Each shipped weight set carries a run of its own network computed offline; the C++ classes
// must reproduce it, and a wrong layout must visibly fail to.

#include <support/ShippedModels.h>
#include <model/Tovani.h>

#include <gtest/gtest.h>

#include <functional>

namespace
{
using Subnet = Tovani::Subnet<float, 12>;
using Cell = Tovani::HyperGRU<float, 12, 2>;

// The controls handed to subnet.forward in both tests; the stored "ih" and "hh" entries are
// compared against the subnet run at exactly these two values.
constexpr float referenceEq = 0.6f;
constexpr float referenceDepth = 10.0f / 15.0f;
// "x" holds its two channels one after the other, inputLength samples each, and "y" holds
// outputLength samples per channel in the same channel-after-channel order.
constexpr int inputLength = 4096;
constexpr int outputLength = 2049;

// Walks actual in Eigen's storage order, which is column by column for MatrixXf, against the flat
// expected list; expected must hold at least actual.size() entries, and an empty matrix gives 0.
float maxDifference (const Eigen::MatrixXf& actual, const std::vector<float>& expected)
{
    float worst = 0.0f;
    for (Eigen::Index i = 0; i < actual.size(); ++i)
        worst = std::max (worst, std::abs (actual (i) - expected[(size_t) i]));
    return worst;
}

/** The two channels of "x", each through the stored kernel: out[s] = sum k[m] x[s + m]. */
std::vector<std::array<float, 2>> filteredInputs (nlohmann::json& model)
{
    const auto x = model["x"].get<std::vector<float>>();
    const auto k = model["conv_in.weight"].get<std::vector<float>>();
    std::vector<std::array<float, 2>> result (outputLength);

    for (int c = 0; c < 2; ++c)
        for (int s = 0; s < outputLength; ++s)
        {
            // Each sum is built up in double and rounded to float once, so the convolution adds no
            // float rounding of its own to the error being measured.
            double sum = 0.0;
            for (size_t m = 0; m < k.size(); ++m)
                sum += (double) k[m] * x[(size_t) (c * inputLength + s) + m];
            // Stored as [sample][channel] so that runReference can feed both channels of one step
            // together.
            result[(size_t) s][(size_t) c] = (float) sum;
        }

    return result;
}

struct RunErrors
{
    // y is the worst error over every output sample of both channels; hidden is the worst error of
    // the final state only.
    float y = 0.0f, hidden = 0.0f;
};

// A fresh cell on each call means the correct and the wrong-layout runs start from the same reset
// state, and wIh and wHh stay fixed for all outputLength steps, with no glide.
RunErrors runReference (nlohmann::json& model, const Eigen::MatrixXf& wIh, const Eigen::MatrixXf& wHh)
{
    Cell cell;
    cell.loadParams (model);
    cell.reset (2, outputLength);

    const auto expectedY = model["y"].get<std::vector<float>>();
    RunErrors errors;
    int s = 0;

    for (const auto& sample : filteredInputs (model))
    {
        cell.input (0, 0) = sample[0];
        cell.input (0, 1) = sample[1];
        cell.forward_cell (cell.input, wIh, wHh);

        for (int c = 0; c < 2; ++c)
            errors.y = std::max (errors.y, std::abs (cell.output (0, c) - expectedY[(size_t) (c * outputLength + s)]));
        ++s;
    }

    // The state is checked once, after the last step.
    errors.hidden = maxDifference (cell.hidden, model["hidden"].get<std::vector<float>>());
    return errors;
}

class ShippedModelTest : public ::testing::TestWithParam<ShippedModel>
{
};
} // namespace

TEST_P (ShippedModelTest, ReproducesItsReferenceRun)
{
    auto model = GetParam().parse();
    // For a JSON object, size() counts the top-level keys, so a file with an entry missing or
    // added fails here.
    ASSERT_EQ (model.size(), 19u);

    Subnet subnet;
    subnet.loadParams (model);
    // The same subnet object runs both passes, and forward recomputes everything from the
    // controls. The loop ends with native kernels allowed, so the weights used below come from the
    // vectorised pass.
    for (const bool native : { false, true })   // the portable path, then the vectorised one
    {
        Tovani::setNativeKernelsAllowed (native);
        subnet.forward (referenceEq, referenceDepth);
        EXPECT_LT (maxDifference (subnet.projIhOutput, model["ih"].get<std::vector<float>>()), 1e-5f) << native;
        EXPECT_LT (maxDifference (subnet.projHhOutput, model["hh"].get<std::vector<float>>()), 1e-5f) << native;
    }

    const auto ih = model["ih"].get<std::vector<float>>();
    // The projection's flat output of 72 values fills weightIh row by row. For example, g = 5
    // gives weightIh(0,5) = projIhOutput(5) and weightIh(1,5) = projIhOutput(41).
    for (int g = 0; g < 36; ++g)
    {
        EXPECT_EQ (subnet.weightIh (0, g), subnet.projIhOutput (g));
        EXPECT_EQ (subnet.weightIh (1, g), subnet.projIhOutput (36 + g));
    }

    const auto errors = runReference (model, subnet.weightIh, subnet.weightHh);
    EXPECT_LT (errors.y, 1e-3f);
    EXPECT_LT (errors.hidden, 1e-3f);
}

TEST_P (ShippedModelTest, WrongLayoutsMissTheReferenceByFar)
{
    auto model = GetParam().parse();
    Subnet subnet;
    subnet.loadParams (model);
    subnet.forward (referenceEq, referenceDepth);

    // Recurrent weights filled column by column instead of row by row.
    const Eigen::MatrixXf transposedHh = Eigen::Map<const Eigen::MatrixXf> (subnet.projHhOutput.data(), 12, 36);

    // Gate blocks in the wrong order: update, new, reset.
    const auto rotateGates = [] (const Eigen::MatrixXf& w)
    {
        Eigen::MatrixXf rotated (w.rows(), w.cols());
        // Column 0 of the result is column 12 of w, column 12 is column 24, and column 24 is
        // column 0.
        rotated << w.middleCols (12, 24), w.leftCols (12);
        return rotated;
    };

    // Only the recurrent weights differ from the correct run; the input weights are left as they
    // are.
    const auto transposed = runReference (model, subnet.weightIh, transposedHh);
    const auto reordered = runReference (model, rotateGates (subnet.weightIh), rotateGates (subnet.weightHh));

    // Either the outputs or the final state going astray by more than 0.1 counts. That is a
    // hundred times the 1e-3 the correct layout must reach.
    EXPECT_GT (std::max (transposed.y, transposed.hidden), 1e-1f);
    EXPECT_GT (std::max (reordered.y, reordered.hidden), 1e-1f);
}

// Each instance is named by its model's name field.
INSTANTIATE_TEST_SUITE_P (BothRates, ShippedModelTest, ::testing::ValuesIn (shippedModels()),
                          [] (const auto& info) { return std::string (info.param.name); });
