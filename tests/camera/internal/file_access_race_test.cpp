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
    CameraConnector& connector = cam.Connector();

    std::string failure = "no exception";
    {
        std::unique_lock<OwnedMutex> lock(connector.stateMutex);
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
        TARVEX2::Device* device = connector.device;
        connector.device = nullptr;
        connector.connected = false;
        lock.unlock();
        reader.join();
        lock.lock();
        connector.device = device;
        connector.connected = true;
    }
    EXPECT_EQ(failure, "NotConnectedException: No device connected!");
    EXPECT_EQ(files.GetFileSize("UserData"), 0u);
}

}  // namespace
