#pragma once

// A bare LV2 host: the bundle's C entry points called directly, as hosts other than JUCE's call
// them, with whatever maximum block length, call order and state string a test hands it.

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace host
{
class BareLv2
{
public:
    /** Instantiates the plug-in with this maximum block length, given as an atom:Long. */
    BareLv2 (const LV2_Descriptor* pluginDescriptor, const std::string& pluginUri, const std::string& bundle,
             double rate, std::int64_t maxBlockLength)
        : uri (pluginUri), maxBlock (maxBlockLength), descriptor (pluginDescriptor)
    {
        if (descriptor == nullptr)
            return;

        const LV2_Options_Option options[] = {
            { LV2_OPTIONS_INSTANCE, 0, map (LV2_BUF_SIZE__maxBlockLength), sizeof (maxBlock), map (LV2_ATOM__Long), &maxBlock },
            { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr }
        };
        const LV2_Feature mapFeature { LV2_URID__map, &uridMap };
        const LV2_Feature bounded { LV2_BUF_SIZE__boundedBlockLength, nullptr };
        const LV2_Feature optionsFeature { LV2_OPTIONS__options, const_cast<LV2_Options_Option*> (options) };
        const LV2_Feature* features[] = { &mapFeature, &bounded, &optionsFeature, nullptr };

        handle = descriptor->instantiate (descriptor, rate, bundle.c_str(), features);
    }

    /** The same, from the bundle's binary. The library stays loaded: the framework keeps threads
        and statics alive until exit. */
    BareLv2 (const std::string& binary, const std::string& pluginUri, double rate, std::int64_t maxBlockLength)
        : BareLv2 (load (binary), pluginUri, binary.substr (0, binary.rfind ('/') + 1), rate, maxBlockLength)
    {
    }

    ~BareLv2()
    {
        if (handle != nullptr)
            descriptor->cleanup (handle);
    }

    bool instantiated() const { return handle != nullptr; }
    void activate() { descriptor->activate (handle); }
    void deactivate() { descriptor->deactivate (handle); }

    /** Plays a mono signal on both channels in blocks of `block` samples; returns the left output.
        A test that counts what the plug-in's run() does passes `around`, which makes each call. */
    using RunWrapper = std::function<void (const std::function<void()>& run)>;
    std::vector<float> play (const std::vector<float>& input, int block, const RunWrapper& around = {})
    {
        std::vector<float> output (input.size()), in (static_cast<std::size_t> (block)), left (in.size()), right (in.size());
        float latency = 0.0f, freeWheeling = 0.0f, enabled = 1.0f;
        LV2_Atom_Sequence events {};
        std::vector<std::uint64_t> eventsOut (1024);

        const void* ports[] = { in.data(), in.data(), left.data(), right.data(), &events, eventsOut.data(), &latency, &freeWheeling, &enabled };
        for (std::uint32_t i = 0; i < std::size (ports); ++i)
            descriptor->connect_port (handle, i, const_cast<void*> (ports[i]));

        for (std::size_t done = 0; done < input.size(); done += (std::size_t) block)
        {
            const auto n = std::min (in.size(), input.size() - done);
            std::fill (in.begin(), in.end(), 0.0f);
            std::copy_n (input.begin() + (std::ptrdiff_t) done, n, in.begin());

            events.atom = { sizeof (LV2_Atom_Sequence_Body), map (LV2_ATOM__Sequence) };
            auto* out = reinterpret_cast<LV2_Atom*> (eventsOut.data());
            *out = { (std::uint32_t) (eventsOut.size() * sizeof (std::uint64_t) - sizeof (LV2_Atom)), map (LV2_ATOM__Chunk) };

            const auto run = [this, block] { descriptor->run (handle, (std::uint32_t) block); };
            if (around)
                around (run);
            else
                run();
            std::copy_n (left.begin(), n, output.begin() + (std::ptrdiff_t) done);
        }
        return output;
    }

    /** Hands the plug-in a saved state whose StateString is `text`, as a host restoring a preset. */
    LV2_State_Status restore (const std::string& text)
    {
        const auto* state = static_cast<const LV2_State_Interface*> (descriptor->extension_data (LV2_STATE__interface));
        stateText = text;
        return state->restore (handle, &retrieve, this, 0, nullptr);
    }

private:
    std::string uri;
    std::int64_t maxBlock;
    std::vector<std::string> uris;
    LV2_URID_Map uridMap { this, &mapUri };
    const LV2_Descriptor* descriptor = nullptr;
    LV2_Handle handle = nullptr;
    std::string stateText;

    LV2_URID map (const char* u) { return mapUri (this, u); }

    static const LV2_Descriptor* load (const std::string& binary)
    {
        auto* library = dlopen (binary.c_str(), RTLD_NOW | RTLD_LOCAL);
        auto* entry = library != nullptr ? reinterpret_cast<LV2_Descriptor_Function> (dlsym (library, "lv2_descriptor")) : nullptr;
        return entry != nullptr ? entry (0) : nullptr;
    }

    static LV2_URID mapUri (LV2_URID_Map_Handle self, const char* u)
    {
        auto& list = static_cast<BareLv2*> (self)->uris;
        const auto it = std::find (list.begin(), list.end(), u);
        if (it == list.end())
            list.emplace_back (u);
        return (LV2_URID) (std::distance (list.begin(), std::find (list.begin(), list.end(), u)) + 1);
    }

    static const void* retrieve (LV2_State_Handle self, std::uint32_t key, std::size_t* size, std::uint32_t* type, std::uint32_t* flags)
    {
        auto& host = *static_cast<BareLv2*> (self);
        if (key != host.map ((host.uri + ":StateString").c_str()))
            return nullptr;
        *size = host.stateText.size() + 1;
        *type = host.map (LV2_ATOM__String);
        *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
        return host.stateText.c_str();
    }
};
} // namespace host
