// A camera streaming fast into a callback while other threads write features, unplug
// and replug it, and disconnect and reconnect copies of it: a bounded number of cycles
// that must end without deadlock, crash or data race.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "camera/camera_test_world.h"
#include "vireon/vireon.h"

using namespace Vireon;
using camtest::WaitUntil;
namespace Sim = TARVEX2::Sim;

namespace {

class Counting : public ZylImageCallback {
public:
    std::atomic<int> images{0};
    void ImageCallback(const Image& image) override {
        if (image.GetImageData() != nullptr) {
            ++images;
        }
    }
};

TEST(CameraStress, StreamingSurvivesWritesReplugsAndReconnects) {
    camtest::World world;
    const std::string id = world.AddCamera("S1", 1000.0);
    Cam cam;
    cam.Connect("S1");
    Counting callback;
    cam.EnableImageCallback(callback);
    ASSERT_TRUE(WaitUntil([&] { return callback.images > 0; }));

    constexpr int kCycles = 25;
    std::vector<std::thread> threads;
    threads.emplace_back([copy = cam]() mutable {
        for (int i = 0; i < kCycles * 4; ++i) {
            try {
                copy.SetFeature("ExposureTime", 1000.0 + i);
                copy.SetImageBufferCycleCount(1 + i % 3);
            } catch (const ZylException&) {
                // offline or disconnected at that moment
            }
        }
    });
    threads.emplace_back([&id] {
        for (int i = 0; i < kCycles; ++i) {
            Sim::Unplug(id);
            std::this_thread::yield();
            Sim::Replug(id);
        }
    });
    threads.emplace_back([copy = cam]() mutable {
        for (int i = 0; i < kCycles; ++i) {
            try {
                copy.Disconnect();
                copy.Connect("S1");
                copy.GetImage(1);
            } catch (const ZylException&) {
                // the device may be away
            }
        }
    });
    threads.emplace_back([copy = cam]() mutable {
        for (int i = 0; i < kCycles; ++i) {
            Cam other(copy);
            try {
                other.StopStreaming();
                other.StartStreaming();
            } catch (const ZylException&) {
            }
        }
    });
    for (std::thread& t : threads) {
        t.join();
    }

    // Whatever state the cycles left, the camera can be brought back to streaming (a
    // stop whose start failed on an offline camera is still the application's stop).
    cam.Disconnect();
    ASSERT_TRUE(WaitUntil([&] {
        try {
            cam.Connect("S1");
        } catch (const ZylException&) {
        }
        return cam.IsConnected() && cam.IsOnline();
    }));
    cam.StartStreaming();
    const int before = callback.images;
    EXPECT_TRUE(WaitUntil([&] { return callback.images > before; }));
    cam.DisableImageCallback();
}

}  // namespace
