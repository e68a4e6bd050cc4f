// Preparation: the model and rate chosen for the host, the sizes, the kernel, the low-pass.

#include "ProcessorHarness.h"

#include <support/ShippedModels.h>

#include <gtest/gtest.h>


// The rows pin the choice at its edges: host rates up to 48000 Hz select the 96 kHz weight set,
// anything above it, even 48000.5, selects the 192 kHz set, and rates past 192000 stay on that
// set.
TEST (Preparation, ChoosesModelRateByHostRateAndReportsTheRoadsDelay)
{
    struct Row
    {
        double hostRate;
        double expectedModelRate;
    };
    const Row table[] = {
        { 44100, 96000 },  { 48000, 96000 },  { 48000.5, 192000 }, { 88200, 192000 },
        { 96000, 192000 }, { 176400, 192000 }, { 192000, 192000 },  { 384000, 192000 },
    };

    TovaniAudioProcessor p;
    // One processor is prepared again for every row, so each preparation must fully replace the
    // previous row's choice.
    for (const auto& row : table)
    {
        SCOPED_TRACE (row.hostRate);
        p.prepareToPlay (row.hostRate, 512);
        EXPECT_EQ (ProcessorProbe::road (p).modelRate(), row.expectedModelRate);
        EXPECT_EQ (ProcessorProbe::road (p).network.usesHighRateModel(), row.expectedModelRate == 192000);
        // Whichever weight set is chosen, the active subnet's weightHh must have 12 rows.
        EXPECT_EQ (ProcessorProbe::road (p).network.activeSubnet().weightHh.rows(), 12);
        // The latency reported to the host must match the road's own figure after every
        // preparation.
        EXPECT_EQ (p.getLatencySamples(), ProcessorProbe::road (p).latencySamples());
        // The tail must outlast the latency converted to seconds: at 44100 Hz, every 441 samples
        // of latency demand 0.01 s more of tail.
        EXPECT_GT (p.getTailLengthSeconds(), ProcessorProbe::road (p).latencySamples() / row.hostRate);
    }
}

TEST (Preparation, TheKernelRunsReversedAndCausal)
{
    // The input kernel of the first shipped model, in the order the model stores it.
    auto kernel = shippedModels()[0].parse()["conv_in.weight"].get<std::vector<float>>();

    // A kernel that is not the identity, so that the general form runs.
    kernel[kernel.size() - 3] = 0.25f;
    // The stage is given the reversed kernel. It must convolve causally with these taps in the
    // order given, so its impulse response reads causal[j] = kernel[size - 1 - j].
    std::vector<float> causal (kernel.rbegin(), kernel.rend());
    InputKernel stage;
    // Prepared for blocks of up to 4096 samples in 2 channels, matching the buffer below.
    stage.prepare (causal.data(), (int) causal.size(), 4096, 2);

    juce::AudioBuffer<float> impulse (2, 4096);
    impulse.clear();
    // Only channel 0 gets the impulse, so anything that leaks into channel 1 shows in its
    // magnitude.
    impulse.setSample (0, 0, 1.0f);
    stage.process (impulse.getArrayOfWritePointers(), 2, 4096);

    float worst = 0.0f;
    // Only the first kernel.size() samples are compared, each against the reversed stored tap.
    for (size_t j = 0; j < kernel.size(); ++j)
        worst = std::max (worst, std::abs (impulse.getSample (0, (int) j) - kernel[kernel.size() - 1 - j]));
    EXPECT_LT (worst, 1e-5f);
    EXPECT_LT (impulse.getMagnitude (1, 0, impulse.getNumSamples()), 1e-6f);
}

TEST (Preparation, SizesMetersAndFiltersByLayout)
{
    ProcessorHarness mono (1);
    EXPECT_EQ (mono->getMeterLevels().size(), 2);
    EXPECT_EQ (ProcessorProbe::road (*mono).inputMeter.numChannels(), 1);

    ProcessorHarness stereo (2);
    EXPECT_EQ (stereo->getMeterLevels().size(), 4);
    EXPECT_EQ (ProcessorProbe::road (*stereo).outputMeter.numChannels(), 2);

    // The same preparation again keeps the levels but restarts the network.
    stereo.process (stereo.sineBlock (512));
    const auto levels = stereo->getMeterLevels().copy();
    ASSERT_FALSE (ProcessorProbe::road (*stereo).network.activeGru().hidden.isZero());
    // Same rate and block length as the harness defaults.
    stereo->prepareToPlay (48000.0, 512);
    EXPECT_EQ (stereo->getMeterLevels().copy(), levels);
    EXPECT_TRUE (ProcessorProbe::road (*stereo).network.activeGru().hidden.isZero());
}

TEST (Preparation, ReadsTheControlsAndGainsInForce)
{
    TovaniAudioProcessor p;
    p.getValueTreeState().getParameter ("Input Gain")->setValueNotifyingHost (
        p.getValueTreeState().getParameter ("Input Gain")->convertTo0to1 (-6.0f));
    p.getValueTreeState().getParameter ("Depth EQ")->setValueNotifyingHost (
        p.getValueTreeState().getParameter ("Depth EQ")->convertTo0to1 (3.0f));
    p.getValueTreeState().getParameter ("Depth EQ Switch")->setValueNotifyingHost (0.0f);
    p.prepareToPlay (44100.0, 256);

    EXPECT_NEAR (ProcessorProbe::readControls (p).inputGain, 0.501187f, 1e-6f);
    EXPECT_EQ (ProcessorProbe::readControls (p).outputGain, 1.0f);
    EXPECT_EQ (ProcessorProbe::road (p).network.lastControls.depthEq, 0.0f);   // the switch is off, whatever Depth EQ holds

    NetworkStage::Subnet reference;
    auto model = shippedModels()[0].parse();
    reference.loadParams (model);
    reference.forward (0.0f, 0.0f);
    EXPECT_EQ (ProcessorProbe::road (p).network.subnet96.weightHh, reference.weightHh);
}
