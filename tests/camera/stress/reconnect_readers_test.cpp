// One camera object disconnected and connected to two devices in turn while other threads use its
// camera file and its plug-and-play queue: those calls read the engine's device id and label, which
// each connect rewrites (TSan and ASan watch this).

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "camera/camera_test_world.h"
#include "vireon/vireon.h"

using namespace Vireon;

namespace {

TEST(CameraReconnects, FileAndPlugAndPlayCallsWhileTheObjectSwitchesDevices) {
    camtest::World world;
    // Serials long enough that a label lives outside the string object: a read of a replaced one
    // would touch freed memory.
    const std::array<std::string, 2> serials = {"SWITCHING-CAMERA-SERIAL-NUMBER-ONE",
                                                "SWITCHING-CAMERA-SERIAL-NUMBER-TWO"};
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
    constexpr int kRounds = 60;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    int rounds = 0;
    for (; rounds < kRounds && std::chrono::steady_clock::now() < end; ++rounds) {
        const std::string& serial = serials[(rounds + 1) % 2];
        cam.Disconnect();
        try {
            cam.Connect(serial.c_str());
        } catch (const ZylException& e) {
            ADD_FAILURE() << "round " << rounds << ": " << e.GetDescription();
            break;
        }
        EXPECT_EQ(std::string(cam.GetInfo().GetSerialNumber().c_str()), serial) << "round " << rounds;
    }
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
