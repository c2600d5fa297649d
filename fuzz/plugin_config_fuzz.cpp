// The plug-in's configuration: a platform model in JSON, read by the platform's decoder and then
// loaded element by element through the plug-in (Camera, Setting and Trigger each decode their
// own "config"). A bad model must be refused with an exception, never end the process.
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include <solvane/host/Host.h>
#include <solvane/utils/json/Decoder.h>

namespace {

// One host per process: each host loads the plug-in module anew.
solvane::host::Host& PluginHost() {
    static solvane::host::Host host(KESTROVAN_PLUGIN_MODULE);
    return host;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    PluginHost();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        solvane::utils::json::decoder::Document::parse(text, "fuzz.json");
    } catch (const std::exception&) {
    }

    solvane::host::Host& host = PluginHost();
    try {
        host.loadModelText(text, "fuzz.json");
    } catch (const std::exception&) {
    }
    try {
        host.cleanup();
    } catch (const std::exception&) {
    }
    host.releaseModel();
    return 0;
}
