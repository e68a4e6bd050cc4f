// Arbitrary text as the StateString of a saved LV2 state, handed to the LV2 client compiled into
// this program through its state interface, as a host restoring a preset or a session does: no
// exception may cross the C entry point, nothing may be allocated for a length the text does not
// carry, and nothing read outside the text.

#include <host/BareLv2Host.h>

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // Made once and never destroyed: the client's message thread and statics live until exit.
    static auto& plugin = *new host::BareLv2 (lv2_descriptor (0), JucePlugin_LV2URI, "", 48000.0, 512);

    if (! plugin.instantiated())
        __builtin_trap();

    plugin.restore (std::string (reinterpret_cast<const char*> (data), size));
    return 0;
}
