// Cost of the resampling candidates: one 512-sample stereo block up to the model rate and back
// down, median microseconds over repeated runs, single-threaded. Prints figures; never fails.
#include "processor/road/Resampler.h"

#include <juce_dsp/juce_dsp.h>
#include <zita-resampler/resampler.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

namespace
{
// Host-rate samples per channel in each timed block.
constexpr int block = 512;

double medianMicroseconds (const std::function<void()>& run)
{
    // Runs 200 untimed warm-up calls first. Then 31 rounds of 200 calls each give 31 averages per
    // call, and nth_element puts their median at index 15.
    for (int i = 0; i < 200; ++i)
        run();

    std::vector<double> runs;
    for (int r = 0; r < 31; ++r)
    {
        constexpr int blocks = 200;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < blocks; ++i)
            run();
        runs.push_back (std::chrono::duration<double, std::micro> (std::chrono::steady_clock::now() - start).count() / blocks);
    }
    std::nth_element (runs.begin(), runs.begin() + 15, runs.end());
    return runs[15];
}

struct Signal
{
    std::vector<float> left, right, modelLeft, modelRight, outLeft, outRight;
    // modelRoom sizes the model-rate buffers. The host-side buffers are one block each.
    explicit Signal (int modelRoom)
        : left (block), right (block), modelLeft ((size_t) modelRoom), modelRight ((size_t) modelRoom),
          outLeft (block), outRight (block)
    {
        for (int i = 0; i < block; ++i)
        {
            // Sine and cosine at different rates, so the two channels differ.
            left[(size_t) i] = 0.5f * std::sin (0.05f * (float) i);
            right[(size_t) i] = 0.5f * std::cos (0.031f * (float) i);
        }
    }
};

double stageCost (double host, double model)
{
    road::Resampler resampler;
    // Prepared for two channels and 512-sample blocks. The model buffers are sized from
    // maxModelSamples. Each timed call feeds down the count that up returned.
    resampler.prepare (host, model, block, 2);
    Signal s (resampler.maxModelSamples());
    const float* in[] = { s.left.data(), s.right.data() };
    float* mid[] = { s.modelLeft.data(), s.modelRight.data() };
    const float* midIn[] = { s.modelLeft.data(), s.modelRight.data() };
    float* out[] = { s.outLeft.data(), s.outRight.data() };
    return medianMicroseconds ([&] {
        const int m = resampler.up (in, block, mid);
        resampler.down (midIn, m, out, block);
    });
}

// zita-resampler works on interleaved frames; the interleaving is part of its cost here.
double zitaCost (double host, double model, unsigned halfLength)
{
    ::Resampler upward, downward;
    // A nonzero return from setup means a failure, and the cost is reported as -1. halfLength is
    // zita's filter half-length.
    if (upward.setup ((unsigned) host, (unsigned) model, 2, halfLength) != 0
        || downward.setup ((unsigned) model, (unsigned) host, 2, halfLength) != 0)
        return -1.0;

    // Room for one block at the model rate plus a margin. For example, 44100 to 96000 gives
    // ceil(1114.56) + 4 = 1119.
    Signal s ((int) std::ceil (block * model / host) + 4);
    std::vector<float> hostFrames (2 * block), modelFrames (2 * s.modelLeft.size()), backFrames (2 * block + 64);
    return medianMicroseconds ([&] {
        for (int i = 0; i < block; ++i)
        {
            hostFrames[(size_t) (2 * i)] = s.left[(size_t) i];
            hostFrames[(size_t) (2 * i + 1)] = s.right[(size_t) i];
        }
        upward.inp_count = block;
        upward.inp_data = hostFrames.data();
        upward.out_count = (unsigned) s.modelLeft.size();
        upward.out_data = modelFrames.data();
        upward.process();
        // zita's process lowers out_count by the frames it writes. The buffer size minus what
        // remains is therefore the number of frames produced, and all of them go down again.
        downward.inp_count = (unsigned) s.modelLeft.size() - upward.out_count;
        downward.inp_data = modelFrames.data();
        // backFrames holds block + 32 stereo frames, but only the first block frames are copied
        // back out.
        downward.out_count = block + 32;
        downward.out_data = backFrames.data();
        downward.process();
        for (int i = 0; i < block; ++i)
        {
            s.outLeft[(size_t) i] = backFrames[(size_t) (2 * i)];
            s.outRight[(size_t) i] = backFrames[(size_t) (2 * i + 1)];
        }
    });
}

double halfBandCost (double host)
{
    // Two channels, one stage of 2x, half-band equiripple FIR, maximum quality, integer latency.
    // host is unused, and only channel 0 gets the tone.
    juce::dsp::Oversampling<float> oversampling (2, 1, juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, true, true);
    oversampling.initProcessing (block);
    juce::AudioBuffer<float> buffer (2, block);
    for (int i = 0; i < block; ++i)
        buffer.setSample (0, i, 0.5f * std::sin (0.05f * (float) i));
    (void) host;
    return medianMicroseconds ([&] {
        juce::dsp::AudioBlock<float> audio (buffer);
        auto up = oversampling.processSamplesUp (audio);
        juce::ignoreUnused (up);
        oversampling.processSamplesDown (audio);
    });
}
} // namespace

int main()
{
    std::printf ("Resampling, one %d-sample stereo block up to the model rate and back, median us\n", block);
    std::printf ("%9s %8s %8s %8s %8s %10s\n", "host Hz", "stage", "latency", "zita 32", "zita 16", "JUCE 2x");

    for (double host : { 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 })
    {
        // Hosts up to 48 kHz run the model at 96 kHz and the rest at 192 kHz. 96 and 192 kHz hosts
        // therefore equal the model rate, and their zita columns print 0.
        const double model = host <= 48000.0 ? 96000.0 : 192000.0;
        // A separate instance, prepared the same way, used only to read the latency.
        road::Resampler probe;
        probe.prepare (host, model, block, 2);
        std::printf ("%9.0f %8.2f %8d %8.2f %8.2f", host, stageCost (host, model), probe.latencySamples(),
                     host == model ? 0.0 : zitaCost (host, model, 32), host == model ? 0.0 : zitaCost (host, model, 16));
        // JUCE's 2x stage only fits when the model rate is exactly twice the host rate, which is
        // true for 48 and 96 kHz hosts only.
        if (model == 2.0 * host)
            std::printf (" %10.2f\n", halfBandCost (host));
        else
            std::printf (" %10s\n", "-");
    }
}
