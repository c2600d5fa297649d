// The plug-in's configuration: a platform model in JSON, read by the platform's decoder and then
// loaded element by element through the plug-in (Camera, Setting and Trigger each decode their
// own "config"). A bad model must be refused with an exception, never end the process, and with
// a message that stays short whatever the names in it; its numbers read alike as whole numbers and
// as doubles.
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>

#include <solvane/host/Host.h>
#include <solvane/utils/json/Decoder.h>

namespace {

using solvane::utils::json::decoder::Kind;
using solvane::utils::json::decoder::Value;

// Every number that reads as a whole number must be the number that reads as a double: both
// are the exact value of the text, one rounded to the nearest double.
void CheckNumbers(const Value& value) {
    if (value.kind() == Kind::kNumber) {
        std::int64_t whole = 0;
        try {
            whole = value.asInteger();
        } catch (const solvane::utils::json::decoder::Exception&) {
            return;
        }
        if (value.asDouble() != static_cast<double>(whole)) {
            std::abort();
        }
    } else if (value.kind() == Kind::kArray) {
        for (std::size_t i = 0; i < value.asArray().size(); ++i) {
            CheckNumbers(value.asArray().at(i));
        }
    } else if (value.isObject()) {
        value.asObject().forEachMember([](const solvane::utils::json::decoder::Member& member) {
            CheckNumbers(member.value);
            return false;
        });
    }
}

// A message quotes a name from the model by its head: two such quotes and some words fit easily.
constexpr std::size_t kMessageLimit = 2048;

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
        CheckNumbers(solvane::utils::json::decoder::Document::parse(text, "fuzz.json").root());
    } catch (const std::exception&) {
    }

    solvane::host::Host& host = PluginHost();
    try {
        host.loadModelText(text, "fuzz.json");
    } catch (const std::exception& error) {
        if (std::string_view(error.what()).size() > kMessageLimit) {
            std::abort();
        }
    }
    try {
        host.cleanup();
    } catch (const std::exception&) {
    }
    host.releaseModel();
    return 0;
}
