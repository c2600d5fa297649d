#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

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

// An empty or missing identifier, at the configuration object.
const std::string kNoCameraName = R"(camera name must not be empty: "cameraIdentifier" names the camera to connect)";

}  // namespace

TEST(CameraConfiguration, ErrorsCarryTheirJsonLocation) {
    const ConfigCase cases[] = {
        {"valid", R"({"cameraIdentifier": "21000001"})", std::nullopt, ""},
        {"repeated key", R"({"cameraIdentifier": "21000001", "cameraIdentifier": "21000002"})",
         R"(duplicate key "cameraIdentifier")", R"("cameraIdentifier": "21000002")"},
        // The library's connect would take "" as the first camera it finds: the plug-in does not.
        {"empty identifier", R"({"cameraIdentifier": ""})", kNoCameraName, ""},
        {"missing key", R"({})", kNoCameraName, ""},
        {"unknown key", R"({"cameraIdentifier": "21000001", "extra": 1})",
         R"(unknown parameter "extra": a Camera takes "cameraIdentifier")", R"("extra")"},
        {"unknown key without an identifier", R"({"extra": 1})",
         R"(unknown parameter "extra": a Camera takes "cameraIdentifier")", R"("extra")"},
        // Names are quoted as JSON strings: a NUL does not cut the message, a line break does not split it.
        {"unknown key with a NUL", R"({"cameraIdentifier": "21000001", "a\u0000b": 1})",
         R"(unknown parameter "a\u0000b": a Camera takes "cameraIdentifier")", R"("a\u0000b")"},
        {"unknown key with a line break", R"({"cameraIdentifier": "21000001", "a\nb\"": 1})",
         R"(unknown parameter "a\nb\"": a Camera takes "cameraIdentifier")", R"("a\nb)"},
        {"wrong type", R"({"cameraIdentifier": 5})", "", "5"},
        // The library takes the identifier as a C string: a NUL would pick another camera.
        {"only a NUL", R"({"cameraIdentifier": "\u0000"})", "camera name must not contain a NUL character", R"("\u0000")"},
        {"NUL first", R"({"cameraIdentifier": "\u000031000001"})", "camera name must not contain a NUL character",
         R"("\u0000)"},
        {"NUL after a serial", R"({"cameraIdentifier": "21000001\u0000x"})",
         "camera name must not contain a NUL character", R"("21000001)"},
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
            EXPECT_EQ(e.location().source(), "model.json");
            EXPECT_EQ(e.location().line, 3u);
            const std::size_t offset = c.at.empty() ? 0 : c.config.find(c.at);
            EXPECT_EQ(e.location().column, 12u + offset);
        }
        host->shutdown();
    }
}

namespace {

// The child's configuration object starts on line 4, column 12 of this model.
std::string modelWithChild(const std::string& className, const std::string& config,
                           const std::string& name = "child") {
    return "{\"elements\": [\n"
           "{\"skill\": \"GenICam\", \"class\": \"Camera\", \"name\": \"camera\", \"config\": {\"cameraIdentifier\": \"21000001\"},\n"
           " \"children\": [{\"class\": \"" + className + "\", \"name\": \"" + name + "\",\n"
           " \"config\": " + config + "}]}]}\n";
}

struct ChildConfigCase {
    const char* label;
    const char* className;
    std::string config;
    std::string message;
    std::string at;  // where the error points inside the config
};

}  // namespace

// Names reach the library and the lookups as text that a NUL would cut.
TEST(ChildConfiguration, TextsWithANulCharacterAreRefusedWithTheirLocation) {
    const ChildConfigCase cases[] = {
        {"selector NUL first", "Trigger", R"({"selector": "\u0000FrameStart", "source": "Software"})",
         "selector parameter must not contain a NUL character", R"("\u0000)"},
        {"selector NUL last", "Trigger", R"({"selector": "FrameStart\u0000", "source": "Software"})",
         "selector parameter must not contain a NUL character", R"("FrameStart)"},
        {"source NUL", "Trigger", R"({"selector": "FrameStart", "source": "Software\u0000x"})",
         "source parameter must not contain a NUL character", R"("Software)"},
        {"delay NUL", "Trigger", R"({"selector": "FrameStart", "source": "Software", "delay": "1\u0000s"})",
         R"(invalid duration unit in "1\u0000s" (ns, us, ms, s, min, h))", R"("1\u0000s")"},
        {"feature NUL", "Setting", R"({"feature": "PixelFormat\u0000"})",
         "feature parameter must not contain a NUL character", R"("PixelFormat)"},
        {"feature only a NUL", "Setting", R"({"feature": "\u0000"})",
         "feature parameter must not contain a NUL character", R"("\u0000")"},
    };
    for (const ChildConfigCase& c : cases) {
        SCOPED_TRACE(c.label);
        auto host = plugintest::startHost();
        try {
            host->loadModelText(modelWithChild(c.className, c.config), "model.json");
            ADD_FAILURE() << "no error";
        } catch (const solvane::utils::json::decoder::Exception& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
            EXPECT_EQ(e.location().source(), "model.json");
            EXPECT_EQ(e.location().line, 4u);
            EXPECT_EQ(e.location().column, 12u + c.config.find(c.at));
        }
        host->shutdown();
    }
}

// A name of a megabyte stands in its error by its first 64 bytes and its length: the error stays
// one short line.
TEST(ChildConfiguration, LongNamesStandInTheErrorByTheirHeadAndLength) {
    const std::string name(1 << 20, 'G');
    const std::string head = name.substr(0, 64) + "... (1048576 bytes)";
    const ChildConfigCase cases[] = {
        {"feature", "Setting", R"({"feature": ")" + name + "\"}",
         "the feature " + head +
             R"( is not supported: a Setting takes "PixelFormat" or "ExposureTime" (names are case-sensitive))",
         "\"G"},
        {"selector", "Trigger", R"({"selector": ")" + name + R"(", "source": "Software"})",
         "selector " + head + " is not supported", "\"G"},
        {"source", "Trigger", R"({"selector": "FrameStart", "source": ")" + name + "\"}",
         "source " + head + " is not supported", "\"G"},
        {"unknown key", "Setting", R"({"feature": "PixelFormat", ")" + name + "\": 1}",
         "unknown parameter \"" + name.substr(0, 64) + "\"... (1048576 bytes): a Setting takes \"feature\"", "\"G"},
    };
    for (const ChildConfigCase& c : cases) {
        SCOPED_TRACE(c.label);
        auto host = plugintest::startHost();
        try {
            host->loadModelText(modelWithChild(c.className, c.config), "model.json");
            ADD_FAILURE() << "no error";
        } catch (const solvane::utils::json::decoder::Exception& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
            EXPECT_EQ(e.location().line, 4u);
            EXPECT_EQ(e.location().column, 12u + c.config.find(c.at));
        }
        host->shutdown();
    }
}

// The Camera makes its own Frame: a configured child of that name would be a second element at
// one path.
TEST(ChildConfiguration, AChildNamedLikeTheCamerasFrameIsRefused) {
    auto host = plugintest::startHost();
    try {
        host->loadModelText(modelWithChild("Setting", R"({"feature": "PixelFormat"})", "Frame"), "model.json");
        ADD_FAILURE() << "no error";
    } catch (const solvane::utils::json::decoder::Exception& e) {
        EXPECT_EQ(std::string(e.what()), "element \"camera/Frame\" exists already: element \"camera\" makes it itself");
        EXPECT_EQ(e.location().source(), "model.json");
        EXPECT_EQ(e.location().line, 3u);
        EXPECT_EQ(e.location().column, 15u);
    }
    host->shutdown();
}

// An element without "config" is loaded with an empty one: its errors name the element's place in
// the model file.
TEST(ModelConfiguration, AnElementWithoutConfigIsRefusedAtItsPlace) {
    const std::string camera = R"({"skill": "GenICam", "class": "Camera", "name": "camera")";
    const std::string withChild = camera + R"(, "config": {"cameraIdentifier": "21000001"}, "children": [)" + "\n ";
    struct Case {
        const char* label;
        std::string model;
        std::string message;
        std::size_t line, column;
    };
    const Case cases[] = {
        {"Camera", "{\"elements\": [\n" + camera + "}]}", kNoCameraName, 2, 1},
        {"Setting", "{\"elements\": [\n" + withChild + R"({"class": "Setting", "name": "child"}]}]})",
         "Missing feature configuration parameter in Setting", 3, 2},
        {"Trigger", "{\"elements\": [\n" + withChild + R"({"class": "Trigger", "name": "child"}]}]})",
         "Trigger data point selector is not set", 3, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto host = plugintest::startHost();
        try {
            host->loadModelText(c.model, "model.json");
            ADD_FAILURE() << "no error";
        } catch (const solvane::utils::json::decoder::Exception& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
            EXPECT_EQ(e.location().toString(), "model.json:" + std::to_string(c.line) + ":" + std::to_string(c.column));
        }
        host->shutdown();
    }
}

// Two Cameras with one identifier cannot both hold the device: the second is refused at its
// identifier, and the message says where the first stands. Identifiers that differ are a matter of
// the connect, also when they reach one device.
TEST(ModelConfiguration, ACameraIdentifierTakenByAnotherCameraIsRefused) {
    const auto camera = [](const std::string& name, const std::string& identifier) {
        return R"({"skill": "GenICam", "class": "Camera", "name": ")" + name +
               R"(", "config": {"cameraIdentifier": ")" + identifier + "\"}}";
    };
    const auto model = [](const std::string& elements) { return "{\"elements\": [\n" + elements + "\n]}\n"; };
    struct Case {
        const char* label;
        std::vector<std::string> models;  // loaded one after another into one host
        bool refused;
    };
    const std::string left = camera("left", "21000001");
    const Case cases[] = {
        {"one model", {model(left + ",\n" + camera("right", "21000001"))}, true},
        {"a later model", {model(left), model(camera("right", "21000001"))}, true},
        {"a third Camera between",
         {model(left + ",\n" + camera("other", "21000002") + ",\n" + camera("right", "21000001"))}, true},
        {"serial and user id of one device", {model(left + ",\n" + camera("right", "left"))}, false},
        {"two devices", {model(left + ",\n" + camera("right", "21000002"))}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto host = plugintest::startHost();
        for (std::size_t i = 0; i + 1 < c.models.size(); ++i) {
            host->loadModelText(c.models[i], "first.json");
        }
        const std::string& last = c.models.back();
        if (!c.refused) {
            EXPECT_NO_THROW(host->loadModelText(last, "model.json"));
            host->shutdown();
            continue;
        }
        // Where the first Camera's identifier stands: in the same model or in the first one.
        const std::string& firstModel = c.models.front();
        const std::size_t firstColumn = firstModel.find("\"21000001\"") - firstModel.find('\n');
        const std::string firstAt =
            std::string(c.models.size() == 1 ? "model.json" : "first.json") + ":2:" + std::to_string(firstColumn);
        try {
            host->loadModelText(last, "model.json");
            ADD_FAILURE() << "no error";
        } catch (const solvane::utils::json::decoder::Exception& e) {
            EXPECT_EQ(std::string(e.what()),
                      "cameraIdentifier \"21000001\" is taken by another Camera, configured at " + firstAt);
            EXPECT_EQ(e.location().source(), "model.json");
            EXPECT_EQ(e.location().offset, last.rfind("\"21000001\"")) << e.describe();
        }
        host->shutdown();
    }
}
