// One camera object disconnected and connected to two devices in turn while other threads use its
// camera file, its plug-and-play queue or its user buffers: those calls read the connector's device id
// and label, which each connect rewrites (TSan and ASan watch this).

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "camera/camera_test_world.h"
#include "vireon/vireon.h"

using namespace Vireon;

namespace {

// Connects `cam` to the two serials in turn for a while; returns the connects that succeeded. A
// failure whose description is `tolerated` only counts as a miss.
int SwitchDevices(Cam& cam, const std::array<std::string, 2>& serials, const std::string& tolerated = "") {
    constexpr int kRounds = 60;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    int connected = 0;
    for (int round = 0; round < kRounds && std::chrono::steady_clock::now() < end; ++round) {
        const std::string& serial = serials[(round + 1) % 2];
        cam.Disconnect();
        try {
            cam.Connect(serial.c_str());
        } catch (const ZylException& e) {
            if (e.GetDescription() == tolerated) {
                continue;
            }
            ADD_FAILURE() << "round " << round << ": " << e.GetDescription();
            break;
        }
        ++connected;
        EXPECT_EQ(std::string(cam.GetInfo().GetSerialNumber().c_str()), serial) << "round " << round;
    }
    return connected;
}

// Serials long enough that a label lives outside the string object: a read of a replaced one
// would touch freed memory.
const std::array<std::string, 2> kSerials = {"SWITCHING-CAMERA-SERIAL-NUMBER-ONE",
                                             "SWITCHING-CAMERA-SERIAL-NUMBER-TWO"};

// Takes every trace line: with a callback enabled the connector formats its lines, label and all.
class TraceSink : public ZylTraceCallback {
public:
    TraceSink() {
        trace.SetSeverity(ZylTraceSeverity::Debug);
        trace.EnableLogCallback(*this);
    }
    ~TraceSink() override { trace.DisableLogCallback(); }
    void LogCallback(ZylString) override { ++lines; }
    std::atomic<std::uint64_t> lines{0};

private:
    ZylTrace trace;
};

struct UserBufferCase {
    const char* name;
    // One step on another copy of the camera, to which `buffer` was added.
    std::function<void(Cam& copy, BufferBase& buffer)> step;
};

class UserBuffersWhileSwitching : public ::testing::TestWithParam<UserBufferCase> {};

// The user-buffer calls of a copy trace with the connector's label while the other copy's connects
// replace it.
TEST_P(UserBuffersWhileSwitching, TraceLinesReadTheLabelSafely) {
    camtest::World world;
    for (const std::string& serial : kSerials) {
        world.AddCamera(serial, 500.0);
    }
    Cam cam;
    cam.Connect(kSerials[0].c_str());
    TraceSink sink;
    std::vector<unsigned char> memory(64 * 48);
    BufferBase buffer;
    buffer.RegisterMemory(memory.data(), memory.size());
    // In user buffer mode a connect starts acquisition only with a buffer that fits.
    cam.AddUserBuffer(&buffer);
    std::atomic<bool> done{false};
    std::atomic<int> steps{0};
    std::thread user([&] {
        Cam copy(cam);
        while (!done) {
            try {
                GetParam().step(copy, buffer);
            } catch (const ZylException&) {
                // disconnected at the moment: expected
            }
            ++steps;
        }
        copy.SetUserBufferMode(false);
        copy.RevokeUserBuffer(&buffer);
    });
    // Init finds acquisition stopped when a mode switch's stop falls into the connect.
    const int rounds = SwitchDevices(cam, kSerials, "NoAccessException: Start acquisition not possible.");
    done = true;
    user.join();
    EXPECT_GT(rounds, 1);
    EXPECT_GT(steps.load(), 0);
    EXPECT_GT(sink.lines.load(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UserBuffersWhileSwitching,
    ::testing::Values(
        UserBufferCase{"SwitchMode", [](Cam& copy, BufferBase&) { copy.SetUserBufferMode(!copy.GetUserBufferMode()); }},
        UserBufferCase{"AddAndRevoke",
                       [](Cam& copy, BufferBase& buffer) {
                           copy.AddUserBuffer(&buffer);
                           copy.RevokeUserBuffer(&buffer);
                       }}),
    [](const ::testing::TestParamInfo<UserBufferCase>& info) { return info.param.name; });

TEST(CameraReconnects, FileAndPlugAndPlayCallsWhileTheObjectSwitchesDevices) {
    camtest::World world;
    const std::array<std::string, 2>& serials = kSerials;
    for (const std::string& serial : serials) {
        world.AddCamera(serial, 500.0);
    }
    Cam cam;
    cam.Connect(serials[0].c_str());
    std::atomic<bool> done{false};
    std::atomic<int> fileCalls{0};
    std::atomic<int> queueCalls{0};
    std::vector<std::thread> callers;
    callers.emplace_back([&] {
        CamUtils utils = cam.GetUtils();
        while (!done) {
            try {
                (void)utils.camFile.GetFileCount();
            } catch (const ZylException&) {
                // disconnected at the moment: expected
            }
            ++fileCalls;
        }
    });
    callers.emplace_back([&] {
        while (!done) {
            (void)cam.GetPnPEvent(0);
            cam.ClearPnPEvents();
            ++queueCalls;
        }
    });
    const int rounds = SwitchDevices(cam, serials);
    done = true;
    for (std::thread& caller : callers) {
        caller.join();
    }
    EXPECT_GT(rounds, 1);
    EXPECT_GT(fileCalls.load(), 0);
    EXPECT_GT(queueCalls.load(), 0);
    EXPECT_TRUE(cam.IsConnected());
}

}  // namespace
