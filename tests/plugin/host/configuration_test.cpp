#include <gtest/gtest.h>

#include <optional>
#include <string>

#include <solvane/utils/json/Decoder.h>

#include "plugin_host.h"

namespace {

struct ConfigCase {
    const char* label;
    std::string config;
    std::optional<std::string> message;  // nullopt: loads; "": the reader's own message
    std::string at;                      // where the error points inside the config ("" = the object)
};

// The Camera's configuration object starts on line 3, column 12 of this model.
std::string modelWithConfig(const std::string& config) {
    return "{\"elements\": [\n"
           "{\"skill\": \"GenICam\", \"class\": \"Camera\", \"name\": \"camera\",\n"
           " \"config\": " + config + "}\n"
           "]}\n";
}

}  // namespace

TEST(CameraConfiguration, ErrorsCarryTheirJsonLocation) {
    const ConfigCase cases[] = {
        {"valid", R"({"cameraIdentifier": "21000001"})", std::nullopt, ""},
        {"later key wins", R"({"cameraIdentifier": "", "cameraIdentifier": "left"})", std::nullopt, ""},
        {"empty identifier", R"({"cameraIdentifier": ""})", "camera name must not be empty", ""},
        {"missing key", R"({})", "camera name must not be empty", ""},
        {"unknown key", R"({"cameraIdentifier": "21000001", "extra": 1})", R"(unknown parameter "extra")", R"("extra")"},
        {"wrong type", R"({"cameraIdentifier": 5})", "", "5"},
    };
    for (const ConfigCase& c : cases) {
        SCOPED_TRACE(c.label);
        auto host = plugintest::startHost();
        const std::string model = modelWithConfig(c.config);
        if (!c.message) {
            EXPECT_NO_THROW(host->loadModelText(model, "model.json"));
            host->shutdown();
            continue;
        }
        try {
            host->loadModelText(model, "model.json");
            ADD_FAILURE() << "no error";
        } catch (const solvane::utils::json::decoder::Exception& e) {
            if (!c.message->empty()) {
                EXPECT_EQ(std::string(e.what()), *c.message);
            }
            EXPECT_EQ(e.location().source, "model.json");
            EXPECT_EQ(e.location().line, 3u);
            const std::size_t offset = c.at.empty() ? 0 : c.config.find(c.at);
            EXPECT_EQ(e.location().column, 12u + offset);
        }
        host->shutdown();
    }
}
