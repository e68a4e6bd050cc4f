// The shipped weight sets, heard through the whole processor as a host runs it: does the
// trained sound do what the controls promise?

#include "ProcessorHarness.h"
#include "support/ShippedModels.h"

#include <processor/Parameters.h>

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
constexpr int blockLength = 512;

struct Setting
{
    float depth;
    float depthEq;
    bool eqOn = true;
};

ProcessorHarness preparedAt (double hostRate, Setting setting)
{
    ProcessorHarness harness (2, hostRate, blockLength);
    harness.setParameter (ParameterIDs::depth, setting.depth);
    harness.setParameter (ParameterIDs::depthEq, setting.depthEq);
    harness.setParameter (ParameterIDs::depthEqSwitch, setting.eqOn ? 1.0f : 0.0f);
    return harness;
}

/** Runs a whole signal (one vector per channel) through in host-sized blocks. */
std::vector<std::vector<float>> run (ProcessorHarness& harness, const std::vector<std::vector<float>>& input)
{
    const auto length = (int) input[0].size();
    std::vector<std::vector<float>> output (input.size(), std::vector<float> ((size_t) length));
    for (int start = 0; start < length; start += blockLength)
    {
        const int n = std::min (blockLength, length - start);
        juce::AudioBuffer<float> block ((int) input.size(), n);
        for (size_t c = 0; c < input.size(); ++c)
            block.copyFrom ((int) c, 0, input[c].data() + start, n);
        block = harness.process (std::move (block));
        for (size_t c = 0; c < input.size(); ++c)
            std::copy_n (block.getReadPointer ((int) c), n, output[c].data() + start);
    }
    return output;
}

double rms (const std::vector<float>& x, size_t from, size_t to)
{
    double sum = 0.0;
    for (auto i = from; i < to; ++i)
        sum += (double) x[i] * x[i];
    return std::sqrt (sum / double (to - from));
}

/** Steady-state gain in dB of a sine at the given level, in the left channel. */
double gainAt (double hostRate, Setting setting, double frequency, double levelDb = -30.0)
{
    auto harness = preparedAt (hostRate, setting);
    const auto settle = (size_t) (0.25 * hostRate);
    const auto cycles = std::max (20.0, std::ceil (frequency * 0.1));
    const auto measured = (size_t) std::round (cycles * hostRate / frequency);
    std::vector<std::vector<float>> input (2, std::vector<float> (settle + measured));
    const auto amplitude = std::pow (10.0, levelDb / 20.0);
    for (size_t i = 0; i < input[0].size(); ++i)
        input[0][i] = input[1][i] = (float) (amplitude * std::sin (juce::MathConstants<double>::twoPi * frequency * (double) i / hostRate));
    const auto output = run (harness, input);
    return 20.0 * std::log10 (rms (output[0], settle, settle + measured) / rms (input[0], settle, settle + measured));
}

double focusFrequency (float depthEq) { return 100.0 * std::pow (100.0, (depthEq - 1.0) / 3.0); }

std::vector<float> noise (size_t length, float amplitude, unsigned seed)
{
    std::mt19937 generator (seed);
    std::uniform_real_distribution<float> uniform (-amplitude, amplitude);
    std::vector<float> x (length);
    for (auto& v : x)
        v = uniform (generator);
    return x;
}

const std::vector<Setting> extremes {
    { 15.0f, 1.0f }, { 15.0f, 4.0f }, { -15.0f, 1.0f }, { -15.0f, 4.0f }, { 15.0f, 2.5f, false }, { -15.0f, 2.5f, false },
};
} // namespace

TEST (ShippedSound, DepthZeroIsTransparentAtOrdinaryLevels)
{
    // Above about 0.3 of the host rate the resampling chain itself rolls off (at 48 kHz: -0.6 dB
    // at 16 kHz, -2 dB at 20 kHz); what is checked here is the network's own flatness.
    for (const double hostRate : { 48000.0, 96000.0 })
        for (double f = 30.0; f <= std::min (20000.0, 0.3 * hostRate); f *= 1.6)
        {
            SCOPED_TRACE (testing::Message() << hostRate << " Hz host, " << f << " Hz");
            EXPECT_NEAR (gainAt (hostRate, { 0.0f, 3.0f }, f, -18.0), 0.0, 1.0);
        }
}

TEST (ShippedSound, DepthForwardBoostsTheFocusAndLeavesTheRestAlone)
{
    for (const double hostRate : { 48000.0, 96000.0 })
        for (const float depthEq : { 1.0f, 3.0f, 4.0f })
        {
            const auto fc = focusFrequency (depthEq);
            SCOPED_TRACE (testing::Message() << hostRate << " Hz host, Depth EQ " << depthEq);
            EXPECT_GE (gainAt (hostRate, { 15.0f, depthEq }, fc) - gainAt (hostRate, { 0.0f, depthEq }, fc), 4.0);

            // Three octaves away, where the focus no longer reaches.
            for (const double away : { fc / 8.0, fc * 8.0 })
            {
                if (away >= 30.0 && away <= 0.3 * hostRate)
                {
                    EXPECT_NEAR (gainAt (hostRate, { 15.0f, depthEq }, away) - gainAt (hostRate, { 0.0f, depthEq }, away), 0.0, 2.0)
                        << away << " Hz";
                }
            }
        }
}

TEST (ShippedSound, TheLowestFocusIsAPeakThatHoldsWithLevel)
{
    // The teacher's 100 Hz focus moves 100 Hz by 9 dB but 25 and 400 Hz, two octaves away, by
    // only 0.8 dB; its lift softens into the saturation near full scale, its cut does not. A
    // shelf, or a cut that fades as the level rises, is what a network of slow modes drifts to.
    struct Level
    {
        double db, lift, cut;
    };
    for (const double hostRate : { 48000.0, 96000.0 })
        for (const float depth : { 15.0f, -15.0f })
        {
            SCOPED_TRACE (testing::Message() << hostRate << " Hz host, Depth " << depth);
            const auto focus = gainAt (hostRate, { depth, 1.0f }, 100.0);
            for (const double away : { 25.0, 400.0 })
                EXPECT_GT ((focus - gainAt (hostRate, { depth, 1.0f }, away)) * (depth > 0.0f ? 1.0 : -1.0), 5.0) << away << " Hz";
            for (const Level level : { Level { -40.0, 9.0, -9.0 }, Level { -20.0, 8.8, -9.0 }, Level { -6.0, 5.9, -9.0 } })
                EXPECT_NEAR (gainAt (hostRate, { depth, 1.0f }, 100.0, level.db), depth > 0.0f ? level.lift : level.cut, 1.5)
                    << level.db << " dBFS";
        }
}

TEST (ShippedSound, DepthBackDullsTheHighs)
{
    for (const double hostRate : { 48000.0, 192000.0 })
        for (const Setting back : { Setting { -15.0f, 1.0f }, Setting { -15.0f, 3.0f }, Setting { -15.0f, 4.0f }, Setting { -15.0f, 2.5f, false } })
        {
            SCOPED_TRACE (testing::Message() << hostRate << " Hz host, Depth EQ " << back.depthEq << (back.eqOn ? "" : " (off)"));
            const Setting level { 0.0f, back.depthEq, back.eqOn };
            EXPECT_LT (gainAt (hostRate, back, 10000.0) - gainAt (hostRate, level, 10000.0), -2.0);
        }
}

TEST (ShippedSound, TheChannelsStayApart)
{
    for (const double hostRate : { 44100.0, 192000.0 })
        for (const auto& setting : extremes)
        {
            auto harness = preparedAt (hostRate, setting);
            const auto length = (size_t) hostRate / 2;
            const auto output = run (harness, { noise (length, 0.5f, 3), std::vector<float> (length) });
            SCOPED_TRACE (testing::Message() << hostRate << " Hz host, Depth " << setting.depth << ", EQ " << setting.depthEq);
            EXPECT_LT (rms (output[1], 0, length), rms (output[0], 0, length) * 0.01);
        }
}

TEST (ShippedSound, SilenceAfterALoudBurstDiesAway)
{
    // A network whose recurrence has a pole outside the unit circle at some setting would ring
    // on, or settle on a constant, after the signal stops.
    for (const double hostRate : { 48000.0, 192000.0 })
        for (const auto& setting : extremes)
        {
            auto harness = preparedAt (hostRate, setting);
            const auto burst = (size_t) hostRate / 4, after = (size_t) hostRate;
            auto left = noise (burst, 1.0f, 4), right = noise (burst, 1.0f, 5);
            left.resize (burst + after);
            right.resize (burst + after);
            const auto output = run (harness, { left, right });
            SCOPED_TRACE (testing::Message() << hostRate << " Hz host, Depth " << setting.depth << ", EQ " << setting.depthEq);
            for (int c = 0; c < 2; ++c)
            {
                float tail = 0.0f;
                for (auto i = burst + after / 2; i < burst + after; ++i)
                    tail = std::max (tail, std::abs (output[(size_t) c][i]));
                EXPECT_LT (20.0 * std::log10 (tail + 1e-30), -90.0);
            }
        }
}

namespace
{
/** What the network can output at most: its states are bounded by tanh to [-1, 1], so each
    channel is bounded by the sum of its read-out weights' magnitudes. */
float readOutBound()
{
    float bound = 0.0f;
    for (const auto& model : shippedModels())
    {
        const auto weights = model.parse()["linear_out.weight"].get<std::vector<float>>();
        for (size_t channel = 0; channel < 2; ++channel)
        {
            float sum = 0.0f;
            for (size_t unit = 0; unit < 12; ++unit)
                sum += std::abs (weights[channel * 12 + unit]);
            bound = std::max (bound, sum);
        }
    }
    return bound;
}
} // namespace

TEST (ShippedSound, FullScaleNoiseStaysFiniteAndBounded)
{
    // Full-scale noise may come out up to 12 dB hotter (a +9 dB focus on top of it); driven
    // 20 dB past full scale, the output saturates at what the network can reach, plus the
    // overshoot of the resampling filters band-limiting the clipped noise again (a fifth of it
    // here), but no further.
    const float driven = 1.35f * readOutBound();
    for (const float inputGain : { 0.0f, 20.0f })
        for (const auto& setting : extremes)
        {
            auto harness = preparedAt (48000.0, setting);
            harness.setParameter (ParameterIDs::inputGain, inputGain);
            const auto output = run (harness, { noise (48000, 1.0f, 6), noise (48000, 1.0f, 7) });
            SCOPED_TRACE (testing::Message() << "Input Gain " << inputGain << ", Depth " << setting.depth << ", EQ " << setting.depthEq);
            const float bound = inputGain > 0.0f ? driven : 4.0f;
            for (const auto& channel : output)
                for (const auto v : channel)
                {
                    ASSERT_TRUE (std::isfinite (v));
                    ASSERT_LT (std::abs (v), bound);
                }
        }
}

TEST (ShippedSound, AFixedInputGivesTheRecordedOutput)
{
    // Outputs recorded from an earlier build whose kernels were checked against the plain
    // arithmetic; a faster kernel must reproduce them to float rounding. (The 48 kHz run passes
    // through the resampler and was recorded again each time its filters changed, last when
    // they were made direct filters with a shorter delay; both runs were recorded again when
    // their weight sets were retrained, and when the glides came to take a fixed time instead of
    // one block.) Two host rates (both weight sets), stereo, with a Depth move halfway so that a
    // glide is in the run. Every 331st output of each channel.
    const std::vector<float> recorded[2] = {
        {
            0.0439304113f, 0.303603441f, 0.0367062502f, -0.264606357f, -0.155415416f, 0.205864131f, 0.246753857f,
            -0.0863744915f, -0.298517704f, -0.0460778549f, 0.289165258f, 0.130665988f, -0.23238197f, -0.225468546f,
            0.154747918f, 0.307997048f, -0.024662178f, -0.278665245f, -0.107784495f, 0.225251168f, 0.263789028f,
            -0.101895615f, -0.304467678f, -0.00826340821f, 0.270194471f, 0.138457447f, -0.249012142f, -0.220669359f,
            0.121974699f, 0.299547344f, -0.0107442867f, -0.297837079f, -0.111755498f, 0.259255767f, 0.193470985f,
            -0.144502267f, -0.281415284f, 0.229148775f, 0.0726716146f, -0.13566868f, -0.287779301f, -0.135114819f,
            0.163857356f, 0.283675343f, 0.0893707722f, -0.172603905f, -0.247264206f, -0.0914919525f, 0.193873569f,
            0.267624915f, 0.0669501573f, -0.211107776f, -0.280030727f, -0.0558325276f, 0.180483043f, 0.226361856f,
            0.00545817707f, -0.165589854f, -0.0861635208f, 0.0632960945f, 0.121459827f, 0.0912671387f, -0.0574026927f,
            -0.108510122f, -0.0805509835f, 0.0708356053f, 0.111824833f, 0.0620272681f, -0.0535766408f, -0.121331304f,
            -0.0757989734f, 0.0799661577f, 0.111163273f, 0.0688688159f
        },
        {
            0.293019354f, 0.136791676f, -0.245600328f, -0.264094502f, 0.159495354f, 0.342012048f, -0.00609625224f,
            -0.398876101f, -0.0947174057f, 0.37799871f, 0.242487922f, -0.297218919f, -0.321393162f, 0.131800056f,
            0.396873385f, -0.00688946573f, -0.35541296f, -0.14761436f, 0.284395933f, 0.263410151f, -0.154102772f,
            -0.303486764f, -0.00521826558f, 0.283780456f, 0.155805334f, -0.192025781f, -0.209127516f, 0.0644323975f,
            0.224251375f, 0.0566186383f, -0.167206451f, -0.104943097f, 0.112653531f, 0.169802383f, -0.0501309f,
            -0.186133921f, -0.0137248216f, -0.0146859894f, -0.189655438f, -0.163971126f, 0.0475130379f, 0.184992328f,
            0.143145502f, -0.0637728944f, -0.17715551f, -0.160321265f, 0.0561466068f, 0.188030839f, 0.142790869f,
            -0.0861576647f, -0.193267286f, -0.13832283f, 0.111210585f, 0.191220105f, 0.0941068679f, -0.0819725469f,
            -0.188862115f, -0.10036692f, 0.0752028748f, 0.183392301f, 0.100908339f, -0.0915330797f, -0.171661645f,
            -0.108359799f, 0.0663789511f, 0.160077289f, 0.0949540436f, -0.0718434826f, -0.184911042f, -0.0885184184f,
            0.0749354884f, 0.168358445f, 0.086345613f, -0.0946032703f
        },
    };
    constexpr int length = 24 * blockLength, every = 331;

    for (const int r : { 0, 1 })
    {
        const double hostRate = r == 0 ? 48000.0 : 192000.0;
        auto harness = preparedAt (hostRate, { 6.0f, 2.5f });
        std::vector<std::vector<float>> input (2, std::vector<float> (length));
        std::uint32_t noise = 12345u;
        for (int i = 0; i < length; ++i)
        {
            noise = noise * 1664525u + 1013904223u;
            const float hiss = 0.05f * ((float) (noise >> 8) / 16777216.0f - 0.5f);
            input[0][(size_t) i] = 0.3f * std::sin (0.0231f * (float) i) + hiss;
            input[1][(size_t) i] = 0.2f * std::sin (0.0917f * (float) i + 1.0f) - hiss;
        }

        std::vector<std::vector<float>> firstHalf (2), secondHalf (2);
        for (int c = 0; c < 2; ++c)
        {
            firstHalf[(size_t) c].assign (input[(size_t) c].begin(), input[(size_t) c].begin() + length / 2);
            secondHalf[(size_t) c].assign (input[(size_t) c].begin() + length / 2, input[(size_t) c].end());
        }
        auto output = run (harness, firstHalf);
        harness.setParameter (ParameterIDs::depth, -9.0f);
        const auto rest = run (harness, secondHalf);
        for (int c = 0; c < 2; ++c)
            output[(size_t) c].insert (output[(size_t) c].end(), rest[(size_t) c].begin(), rest[(size_t) c].end());

        std::vector<float> picked;
        for (int c = 0; c < 2; ++c)
            for (int i = every; i < length; i += every)
                picked.push_back (output[(size_t) c][(size_t) i]);

        ASSERT_EQ (picked.size(), recorded[r].size());
        for (size_t i = 0; i < picked.size(); ++i)
            EXPECT_NEAR (picked[i], recorded[r][i], 1e-6f) << hostRate << " Hz, value " << i;
    }
}

TEST (ShippedSound, BothWeightSetsSoundAlike)
{
    // Moving a session from 48 to 96 kHz swaps the weight set; the mix must not change. They
    // agree within 0.5 dB but for the deepest 10 kHz cut (Depth EQ 4, Depth -15), 0.66 dB apart.
    for (const auto& setting : extremes)
        for (double f = 40.0; f <= 16000.0; f *= 2.0)
        {
            SCOPED_TRACE (testing::Message() << "Depth " << setting.depth << ", EQ " << setting.depthEq << ", " << f << " Hz");
            const auto allowed = setting.depthEq == 4.0f && setting.depth < 0.0f && f > 5000.0 ? 0.75 : 0.5;
            EXPECT_NEAR (gainAt (48000.0, setting, f, -18.0), gainAt (96000.0, setting, f, -18.0), allowed);
        }
}
