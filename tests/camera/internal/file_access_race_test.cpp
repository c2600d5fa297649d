// Camera files against a disconnect that comes between their availability check and the
// camera's state lock.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "camera/CamData.h"
#include "camera/CameraConnector.h"
#include "camera/camera_test_world.h"
#include "camera/internal/probed_cam.h"
#include "vireon/vireon.h"

using namespace Vireon;

using camtest::ProbedCam;

namespace {

TEST(FileAccessRaceTest, DisconnectBetweenCheckAndLockIsAnError) {
    camtest::World world;
    world.AddCamera("S1");
    ProbedCam cam;
    cam.Connect("S1");
    cam.StopStreaming();
    CamFile files = cam.GetUtils().camFile;
    CameraConnector& engine = cam.Engine();

    std::string failure = "no exception";
    {
        std::unique_lock<OwnedMutex> lock(engine.stateMutex);
        std::atomic<bool> started{false};
        std::thread reader([&] {
            started = true;
            try {
                files.GetFileSize("UserData");
            } catch (const ZylException& e) {
                failure = e.GetDescription();
            }
        });
        ASSERT_TRUE(camtest::WaitUntil([&] { return started.load(); }));
        // Gives the reader time to pass its first check and wait for the lock; the outcome
        // is the same when it has not got that far.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // What a disconnect does under the lock.
        TARVEX2::Device* device = engine.device;
        engine.device = nullptr;
        engine.connected = false;
        lock.unlock();
        reader.join();
        lock.lock();
        engine.device = device;
        engine.connected = true;
    }
    EXPECT_EQ(failure, "NotConnectedException: No device connected!");
    EXPECT_EQ(files.GetFileSize("UserData"), 0u);
}

}  // namespace
