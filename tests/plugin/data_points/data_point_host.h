#pragma once

// A simulated camera world with one camera and a solvane host that runs the plug-in on a model
// of one Camera with the children a test gives; reads of published attributes and waits with
// deadlines.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <variant>

#include <solvane/host/Host.h>
#include <solvane/utils/json/Decoder.h>

#include "camera/camera_test_world.h"
#include "tarvex2/sim.h"

namespace dptest {

using namespace std::chrono_literals;

constexpr auto kDeadline = 10s;

struct CameraSpec {
    std::string kind = "mono";
    TARVEX2::Sim::FrameSource frames = TARVEX2::Sim::FrameSource::Pushed;
    double frameRate = 30.0;
    std::int64_t width = 640;
    std::int64_t height = 480;
};

class DataPointHost : public ::testing::Test {
protected:
    static constexpr const char* kSerial = "DP000001";

    camtest::World world;
    std::string deviceId;
    std::unique_ptr<solvane::host::Host> host;

    ~DataPointHost() override {
        if (host) {
            host->shutdown();
        }
    }

    void AddCamera(const CameraSpec& camera = {}) {
        TARVEX2::Sim::DeviceSpec spec;
        spec.serial = kSerial;
        spec.kind = camera.kind;
        spec.frameRate = camera.frameRate;
        spec.sensorWidth = camera.width;
        spec.sensorHeight = camera.height;
        deviceId = TARVEX2::Sim::AddDevice(world.interfaceId, spec);
        TARVEX2::Sim::SetFrameSource(deviceId, camera.frames);
    }

    // Loads and realizes a model of one Camera named "camera" with the given children (JSON
    // array text); the camera is not connected yet.
    void Load(const std::string& children) {
        host = std::make_unique<solvane::host::Host>(KESTROVAN_PLUGIN_MODULE);
        host->loadModelText(R"({"elements": [{"skill": "GenICam", "class": "Camera", "name": "camera",
            "config": {"cameraIdentifier": ")" + std::string(kSerial) + R"("}, "children": )" + children + "}]}");
        host->realize();
    }

    // Connects through the reconnect task and waits for the connected state.
    void Connect() {
        host->runStartup();
        host->runPreOperational();
        ASSERT_TRUE(WaitConnected()) << Text("camera", "error");
    }

    bool WaitConnected() {
        return camtest::WaitUntil([&] { return Read<bool>("camera", "deviceState"); }, kDeadline);
    }

    template <class T>
    T Read(const std::string& path, const std::string& attribute) {
        const solvane::data::Value value = host->read(path, attribute);
        if (!std::holds_alternative<T>(value)) {
            ADD_FAILURE() << path << "." << attribute << " holds " << solvane::data::toText(value);
            return T{};
        }
        return std::get<T>(value);
    }

    std::string Text(const std::string& path, const std::string& attribute) {
        return Read<std::string>(path, attribute);
    }

    std::uint64_t Events(const std::string& path, const std::string& event) { return host->eventCount(path, event); }

    bool WaitEvents(const std::string& path, const std::string& event, std::uint64_t count) {
        return host->waitForEventCount(path, event, count, std::chrono::duration_cast<std::chrono::milliseconds>(kDeadline));
    }

    bool WaitText(const std::string& path, const std::string& attribute, const std::string& text) {
        return camtest::WaitUntil([&] { return Text(path, attribute) == text; }, kDeadline);
    }

    // Pushes one frame once the stream grabs again (it pauses around feature writes).
    void Push(const TARVEX2::Sim::FrameSpec& frame) {
        ASSERT_TRUE(camtest::WaitUntil([&] { return TARVEX2::Sim::PushFrame(deviceId, frame); }, kDeadline));
    }
};

// A configuration of one child that the plug-in must reject.
struct ConfigCase {
    const char* name;
    const char* config;
    const char* message;
    const char* at;  // where the offending value starts in the config text; null: the object
};

inline std::string ConfigCaseName(const ::testing::TestParamInfo<ConfigCase>& info) { return info.param.name; }

class ConfigTest : public DataPointHost, public ::testing::WithParamInterface<ConfigCase> {
protected:
    // Loads a Camera with one child of the class so configured: the decoder's exception must
    // carry the message and the location of the offending value or object.
    void ExpectRejected(const std::string& elementClass) {
        const ConfigCase& c = GetParam();
        host = std::make_unique<solvane::host::Host>(KESTROVAN_PLUGIN_MODULE);
        const std::string model = R"({"elements": [{"skill": "GenICam", "class": "Camera", "name": "camera",
            "config": {"cameraIdentifier": "x"}, "children": [{"class": ")" + elementClass +
                                  R"(", "name": "child", "config": )" + c.config + "}]}]}";
        try {
            host->loadModelText(model);
            ADD_FAILURE() << "loaded";
        } catch (const solvane::utils::json::decoder::Exception& error) {
            EXPECT_EQ(std::string(error.what()), c.message);
            EXPECT_EQ(error.location().offset, model.find(c.at != nullptr ? c.at : c.config)) << error.describe();
        }
    }
};

}  // namespace dptest
