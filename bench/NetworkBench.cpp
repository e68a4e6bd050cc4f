// The recurrent network alone: ns per step of the block kernel (steady and gliding), of the
// single step and of the straightforward form, all in one run; then what a processor instance
// costs to create and to keep. Single-threaded; every figure is the median of repeated runs.

#include <processor/PluginProcessor.h>
#include <processor/ShippedModels.h>

#include <BinaryData.h>
#include <support/StraightforwardGru.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <unistd.h>

namespace
{
using Clock = std::chrono::steady_clock;
using Cell = Tovani::HyperGRU<float, 12, 2>;

// Times one call of run against the steady clock, in seconds. Both the single measurements and
// fastestSeconds use it.
double seconds (const std::function<void()>& run)
{
    const auto start = Clock::now();
    run();
    return std::chrono::duration<double> (Clock::now() - start).count();
}

/** The fastest run of each, over `rounds` rounds in which every one runs once. */
std::vector<double> fastestSeconds (int rounds, const std::vector<std::function<void()>>& runs)
{
    // Each entry starts at 1e30, so the first round's time always replaces it. Each round runs
    // every candidate once in list order, so a slow spell on the machine lands on different
    // candidates rather than on one.
    std::vector<double> best (runs.size(), 1e30);
    for (int r = 0; r < rounds; ++r)
        for (size_t i = 0; i < runs.size(); ++i)
            best[i] = std::min (best[i], seconds (runs[i]));
    return best;
}

// Every timed run adds one of its results into this volatile, so the compiler cannot drop work
// whose output is otherwise unused.
volatile float sink = 0.0f;

double residentMegabytes()
{
    // The first two fields of /proc/self/statm are total and resident pages. If the file cannot be
    // opened or both fields are not read, resident stays 0 and the result is 0 MB.
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen ("/proc/self/statm", "r"))
    {
        if (std::fscanf (f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose (f);
    }
    // Resident pages times page size, in mebibytes. For example, 25600 pages of 4096 bytes give
    // 100 MB.
    return (double) resident * (double) sysconf (_SC_PAGESIZE) / (1024.0 * 1024.0);
}

void benchSteps()
{
    const auto& shipped = ShippedModels::model96();
    // A copy of the shipped hyper-network is run twice. (0.2, 0) gives the steady weights and the
    // start of the glide; (0.6, 0.8) gives its end. The shared model itself is left untouched.
    auto subnet = shipped.subnet;
    subnet.forward (0.2f, 0.0f);
    const Eigen::MatrixXf fromIh = subnet.weightIh, fromHh = subnet.weightHh;
    subnet.forward (0.6f, 0.8f);
    const Eigen::MatrixXf toIh = subnet.weightIh, toHh = subnet.weightHh;

    // steps is 65536, so a 1024-step block makes 64 calls and a 128-step block makes 512. Every
    // variant covers the same number of steps, which keeps the ns-per-step figures comparable.
    constexpr int block = 1024, steps = block * 64;
    std::vector<float> left (block), right (block);
    std::mt19937 rng (3);
    std::uniform_real_distribution<float> noise (-0.3f, 0.3f);
    for (int i = 0; i < block; ++i)
    {
        left[(size_t) i] = noise (rng);
        right[(size_t) i] = noise (rng);
    }
    std::vector<float> outL (block), outR (block);

    Cell cell;
    cell.outWeight = shipped.outWeight;
    cell.reset (2, block);

    // Returns a timed run for one block length, steady or gliding, with native kernels allowed or
    // not. The three flags are captured by value, so each returned lambda keeps its own setting.
    const auto blocks = [&] (int length, bool gliding, bool native)
    {
        return [&, length, gliding, native]
        {
            Tovani::setNativeKernelsAllowed (native);
            for (int done = 0; done < steps; done += length)
            {
                if (gliding)
                    cell.forward_block_gliding (left.data(), right.data(), outL.data(), outR.data(), length,
                                                fromIh, fromHh, toIh, toHh);
                else
                    cell.forward_block (left.data(), right.data(), outL.data(), outR.data(), length, fromIh, fromHh);
            }
            // Native kernels are allowed again after each run, so a portable run does not leave
            // its setting to the runs interleaved after it.
            Tovani::setNativeKernelsAllowed (true);
            sink = sink + outL[0];
        };
    };

    StraightforwardGru plain;
    plain.outWeight = shipped.outWeight;
    Eigen::MatrixXf x (1, 2);

    // Order matters. Index 0 is the straightforward form, 1 is forward_cell, 2–5 are the native
    // 1024/128 steady and gliding blocks, 6–7 are the portable blocks, and 8 is 1000 hyper-network
    // calls. names, ns and best[8] rely on this order.
    const auto best = fastestSeconds (15, {
        [&]
        {
            for (int t = 0; t < steps; ++t)
            {
                // Each step loads one stereo pair, wrapping through the 1024 noise samples.
                x << left[(size_t) (t % block)], right[(size_t) (t % block)];
                plain.forward (x, fromIh, fromHh);
            }
            sink = sink + plain.output (0, 0);
        },
        [&]
        {
            for (int t = 0; t < steps; ++t)
            {
                cell.input (0, 0) = left[(size_t) (t % block)];
                cell.input (0, 1) = right[(size_t) (t % block)];
                cell.forward_cell (cell.input, fromIh, fromHh);
            }
            sink = sink + cell.output (0, 0);
        },
        blocks (block, false, true), blocks (block, true, true), blocks (128, false, true), blocks (128, true, true),
        blocks (block, false, false), blocks (block, true, false),
        [&]
        {
            for (int i = 0; i < 1000; ++i)
                subnet.forward (0.2f + 0.0001f * (float) i, 0.5f);
            sink = sink + subnet.weightHh (0, 0);
        } });

    // Converts a best time to ns per step. For example, 0.00655 s over 65536 steps gives about 100
    // ns.
    const auto ns = [&] (size_t i) { return best[i] / steps * 1e9; };
    // best[8] covers 1000 forward calls, so dividing by 1000 and scaling by 1e6 gives microseconds
    // per call.
    const double plainSteady = ns (0), subnetUs = best[8] / 1000.0 * 1e6;

    std::printf ("Recurrent network, stereo, ns per step (ratio: straightforward / this)\n");
    std::printf ("  %-44s %7.1f\n", "straightforward form, steady", plainSteady);
    // names[0] stays empty: index 0 is the baseline, printed on its own line above.
    const char* names[] = { "", "forward_cell, steady", "forward_block, 1024 steps, steady",
                            "forward_block_gliding, 1024 steps", "forward_block, 128 steps, steady",
                            "forward_block_gliding, 128 steps", "forward_block, portable path, steady",
                            "forward_block_gliding, portable path" };
    for (size_t i = 1; i < 8; ++i)
        std::printf ("  %-44s %7.1f  (%.1fx)\n", names[i], ns (i), plainSteady / ns (i));
    std::printf ("  (AVX2 block kernel %s on this CPU)\n",
                 Tovani::nativeGruBlockKernel() != nullptr ? "in use" : "not available");
    std::printf ("  gliding / steady block: 1024 steps %.2fx, 128 steps %.2fx\n", ns (3) / ns (2), ns (5) / ns (4));
    // Adds one hyper-network call per block, with subnetUs * 1e3 turning microseconds into ns. For
    // example, gliding at 100 ns, steady at 90 ns and a 2 us call give (102400 + 2000) / 92160,
    // about 1.13x.
    std::printf ("  with the hyper-network run (%.2f us): 1024 steps %.2fx, 128 steps %.2fx\n", subnetUs,
                 (ns (3) * 1024 + subnetUs * 1e3) / (ns (2) * 1024), (ns (5) * 128 + subnetUs * 1e3) / (ns (4) * 128));
}

void benchInstances()
{
    // A single timing, not the fastest of several, of the first access to both shipped models.
    const auto firstUse = seconds ([] { sink = sink + ShippedModels::model96().outWeight (0, 0)
                                                         + ShippedModels::model192().outWeight (0, 0); });

    // What an instance wired to the shared sets copies: both hyper-networks and the kernel.
    const double copyUs = fastestSeconds (101, { []
    {
        // Each copy then feeds one element into sink, so the copies are not removed.
        auto a = ShippedModels::model96().subnet;
        auto b = ShippedModels::model192().subnet;
        auto k = ShippedModels::model96().causalKernel;
        sink = sink + a.inBias (0) + b.inBias (0) + k[0];
    } })[0] * 1e6;

    constexpr int count = 8;
    std::vector<std::unique_ptr<TovaniAudioProcessor>> instances;
    // Each instance is kept in the vector, so the memory it holds is still resident when measured.
    const auto make = [&]
    {
        instances.push_back (std::make_unique<TovaniAudioProcessor>());
        auto& p = *instances.back();
        p.setPlayConfigDetails (2, 2, 48000.0, 512);
        p.prepareToPlay (48000.0, 512);
    };
    // This first instance is made before the memory baseline and is kept out of the timing.
    make();   // warm-up: first use of everything shared
    const double before = residentMegabytes();
    double createMs = 1e30;
    for (int i = 0; i < count; ++i)
        createMs = std::min (createMs, seconds (make) * 1e3);
    // Resident growth over the 8 kept instances, divided by 8.
    const double perInstanceMb = (residentMegabytes() - before) / count;

    // What an instance would hold if it kept both parsed models itself instead of sharing them.
    std::vector<nlohmann::json> parsed;
    const double beforeJson = residentMegabytes();
    for (int i = 0; i < count; ++i)
    {
        // Each embedded JSON is copied into a string and parsed. All 16 documents stay in parsed,
        // so their memory stays resident.
        parsed.push_back (nlohmann::json::parse (std::string (BinaryData::model96_json, (size_t) BinaryData::model96_jsonSize)));
        parsed.push_back (nlohmann::json::parse (std::string (BinaryData::model192_json, (size_t) BinaryData::model192_jsonSize)));
    }
    const double jsonMb = (residentMegabytes() - beforeJson) / count;

    std::printf ("\nInstances\n");
    std::printf ("  shipped weight sets parsed (once per process)   %7.1f ms\n", firstUse * 1e3);
    std::printf ("  copying both hyper-networks and a kernel        %7.1f us\n", copyUs);
    std::printf ("  processor created and prepared at 48 kHz        %7.1f ms\n", createMs);
    std::printf ("  resident memory per prepared instance           %7.2f MB\n", perInstanceMb);
    std::printf ("  both parsed models, were each instance to keep them %.2f MB more\n", jsonMb);
}
} // namespace

int main()
{
    // Keeps JUCE initialised for the whole run, before any processor is created.
    juce::ScopedJuceInitialiser_GUI juce;
    benchSteps();
    benchInstances();
    return 0;
}
