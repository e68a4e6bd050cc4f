#pragma once

// Loads the built bundles as a DAW does, through JUCE's VST3 and LV2 hosting classes, and plays
// signals through them block by block.

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <link.h>

namespace host
{
/** Where the shared object at `binary` (links resolved) is mapped into this process, if it is. */
inline std::optional<std::uintptr_t> loadAddress (const juce::String& binary)
{
    struct Search
    {
        juce::String path;
        std::optional<std::uintptr_t> base;
    } search { juce::File (binary).getLinkedTarget().getFullPathName(), {} };

    dl_iterate_phdr ([] (dl_phdr_info* info, std::size_t, void* data)
    {
        auto& s = *static_cast<Search*> (data);
        if (info->dlpi_name != nullptr && juce::File::isAbsolutePath (info->dlpi_name)
            && juce::File (info->dlpi_name).getLinkedTarget().getFullPathName() == s.path)
            s.base = info->dlpi_addr;
        return 0;
    }, &search);
    return search.base;
}

inline bool isLoaded (const juce::String& binary) { return loadAddress (binary).has_value(); }

/** JUCE's LV2 hosting (as this build patches it) reads LV2_PATH as lilv's own hosts do. Naming
    the build's folder alone keeps a copy installed in ~/.lv2 or the system folders, which lilv
    would meet first and keep, from being played in place of the bundle just built. */
inline juce::LV2PluginFormat* makeLv2FormatForTheBuild (const juce::String& lv2Binary)
{
    const auto folder = juce::File (lv2Binary).getParentDirectory().getParentDirectory().getFullPathName();
    setenv ("LV2_PATH", folder.toRawUTF8(), 1);
    return new juce::LV2PluginFormat();
}

inline std::unique_ptr<juce::AudioPluginInstance> loadPlugin (const std::string& formatName, const juce::String& vst3Binary,
                                                              const juce::String& lv2Binary, const juce::String& lv2Uri,
                                                              double rate, int block, juce::String& error)
{
    juce::AudioPluginFormatManager manager;
    juce::OwnedArray<juce::PluginDescription> found;
    juce::String identifier;
    juce::AudioPluginFormat* format = nullptr;

    if (formatName == "VST3")
    {
        format = new juce::VST3PluginFormat();
        // The binary sits at Lumbrane.vst3/Contents/x86_64-linux/Lumbrane.so.
        identifier = juce::File (vst3Binary).getParentDirectory().getParentDirectory().getParentDirectory().getFullPathName();
    }
    else
    {
        format = makeLv2FormatForTheBuild (lv2Binary);
        identifier = lv2Uri;
    }

    manager.addFormat (format);
    format->findAllTypesForFile (found, identifier);

    if (found.isEmpty())
    {
        error = "no plug-in found at " + identifier;
        return nullptr;
    }

    auto instance = manager.createPluginInstance (*found[0], rate, block, error);
    const auto& built = formatName == "VST3" ? vst3Binary : lv2Binary;
    if (instance != nullptr && ! isLoaded (built))
    {
        error = "an installed copy of the plug-in was loaded in place of " + built;
        return nullptr;
    }
    return instance;
}

/** The plug-in's own parameter of this name. JUCE's LV2 hosting lists the host's bypass (the
    bundle's lv2:enabled port, ID "sym:enabled") first, also named "Bypass"; a test that means
    the host's bypass asks for plugin.getBypassParameter() instead. */
inline juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, const juce::String& name)
{
    for (auto* p : plugin.getParameters())
    {
        const auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (p);
        if (hosted != nullptr && hosted->getParameterID().startsWith ("sym:"))
            continue;
        if (p->getName (100) == name)
            return p;
    }
    return nullptr;
}

/** Sets a parameter from its value in its own units (dB, Depth steps ...), as a host's automation would. */
inline bool setParameter (juce::AudioPluginInstance& plugin, const juce::String& name, float value)
{
    auto* p = findParameter (plugin, name);
    if (p == nullptr)
        return false;

    if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
        p->setValueNotifyingHost (ranged->convertTo0to1 (value));
    else
    {
        // Hosted parameters carry no range object: find the normalised values whose text matches
        // and take the middle of them. A stepped parameter shows a value over a whole band of
        // normalised values; at the band's edge the plug-in may snap to the step below.
        const auto edge = [p, value] (bool including)
        {
            float lo = 0.0f, hi = 1.0f;
            for (int i = 0; i < 40; ++i)
            {
                const float mid = 0.5f * (lo + hi);
                const auto shown = p->getText (mid, 32).getFloatValue();
                (shown < value || (including && shown <= value) ? lo : hi) = mid;
            }
            return 0.5f * (lo + hi);
        };
        p->setValueNotifyingHost (0.5f * (edge (false) + edge (true)));
    }
    return true;
}

inline bool prepareStereo (juce::AudioPluginInstance& plugin, double rate, int block)
{
    juce::AudioProcessor::BusesLayout stereo;
    stereo.inputBuses.add (juce::AudioChannelSet::stereo());
    stereo.outputBuses.add (juce::AudioChannelSet::stereo());
    if (! plugin.setBusesLayout (stereo))
        return false;
    plugin.setRateAndBufferSizeDetails (rate, block);
    plugin.prepareToPlay (rate, block);
    return true;
}

/** Plays a mono signal on both channels through the plug-in and returns the left output.
    nextLength (done so far) gives each block's length, else every block is maxBlock long and the
    last one is padded with silence, as a DAW plays; beforeBlock (position) may move parameters. */
inline std::vector<float> play (juce::AudioPluginInstance& plugin, const std::vector<float>& input, int maxBlock,
                                const std::function<int (std::size_t)>& nextLength = {},
                                const std::function<void (std::size_t)>& beforeBlock = {})
{
    std::vector<float> output (input.size());
    juce::AudioBuffer<float> buffer (2, maxBlock);
    juce::MidiBuffer midi;

    for (std::size_t done = 0; done < input.size();)
    {
        const int n = nextLength ? nextLength (done) : maxBlock;
        const auto used = std::min<std::size_t> ((std::size_t) n, input.size() - done);
        if (beforeBlock)
            beforeBlock (done);
        buffer.setSize (2, n, false, false, true);
        buffer.clear();
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, input.data() + done, (int) used);
        plugin.processBlock (buffer, midi);
        std::copy (buffer.getReadPointer (0), buffer.getReadPointer (0) + used, output.data() + done);
        done += used;
    }
    return output;
}

inline std::vector<float> sine (double frequency, double dbfs, double rate, std::size_t length)
{
    std::vector<float> x (length);
    const double amplitude = std::pow (10.0, dbfs / 20.0);
    for (std::size_t i = 0; i < length; ++i)
        x[i] = (float) (amplitude * std::sin (2.0 * juce::MathConstants<double>::pi * frequency * (double) i / rate));
    return x;
}
} // namespace host
