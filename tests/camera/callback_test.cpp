// Image callbacks: delivery, failures inside the callback, and callbacks that drive
// the camera themselves.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "camera/camera_test_world.h"
#include "core/trace_log.h"
#include "vireon/vireon.h"

using namespace Vireon;
using camtest::WaitUntil;

namespace {

class CallbackTest : public ::testing::Test {
protected:
    camtest::World world;
    std::string id = world.AddCamera("S1", 500.0);
    Cam cam;

    void SetUp() override { cam.Connect("S1"); }
    void TearDown() override { cam.DisableImageCallback(); }
};

class CountingCallback : public ZylImageCallback {
public:
    std::atomic<int> calls{0};
    void ImageCallback(const Image& image) override {
        if (!image.IsEmpty() && image.GetWidth() != 0) {
            ++calls;
        }
    }
};

TEST_F(CallbackTest, CallbackReceivesImagesUntilDisabled) {
    CountingCallback callback;
    cam.EnableImageCallback(callback);
    ASSERT_TRUE(WaitUntil([&] { return callback.calls >= 5; }));
    cam.DisableImageCallback();
    const int after = callback.calls;
    // Polling takes over once the callback is gone.
    EXPECT_FALSE(cam.GetImage(5000).IsEmpty());
    EXPECT_EQ(callback.calls, after);
}

// Any exception of the callback is traced at level 4 and delivery goes on.
TEST_F(CallbackTest, ThrowingCallbackIsTracedAndDeliveryGoesOn) {
    struct Case {
        bool libraryException;
        const char* trace;
    };
    const Case cases[] = {
        {true, "Catched unhandled vireon exception from image callback! Message:NoAccessException: boom"},
        {false, "Catched unhandled exception from image callback!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.trace);
        TraceLog log;
        struct Throwing : ZylImageCallback {
            bool library = false;
            std::atomic<int> calls{0};
            void ImageCallback(const Image&) override {
                ++calls;
                if (library) {
                    throw NoAccessException("boom");
                }
                throw std::runtime_error("boom");
            }
        } callback;
        callback.library = c.libraryException;
        cam.EnableImageCallback(callback);
        EXPECT_TRUE(WaitUntil([&] { return callback.calls >= 3; }));
        cam.DisableImageCallback();
        std::vector<int> levels;
        for (const TraceLog::Line& line : log.Lines()) {
            if (line.text.find(c.trace) != std::string::npos) {
                levels.push_back(line.level);
            }
        }
        EXPECT_GE(levels.size(), 3u);
        EXPECT_EQ(levels, std::vector<int>(levels.size(), 4));
    }
}

// The callback runs without the camera's queue lock: it may write features, stop and
// start streaming, change buffer counts, poll, clear the queue and disable itself.
TEST_F(CallbackTest, CallbackMayDriveTheCameraAndDisableItself) {
    struct Driving : ZylImageCallback {
        Cam* camera = nullptr;
        std::atomic<int> step{0};
        std::atomic<bool> failed{false};
        void ImageCallback(const Image&) override {
            try {
                switch (step.load()) {
                    case 0: camera->SetFeature("ExposureTime", 2000.0); break;
                    case 1: camera->StopStreaming().StartStreaming(); break;
                    case 2: camera->SetImageBufferCount(5); break;
                    case 3: camera->GetImage(0); break;
                    case 4: camera->ClearImages(); break;
                    case 5: camera->SetImageBufferCycleCount(2); break;
                    case 6: camera->DisableImageCallback(); break;
                    default: break;
                }
            } catch (const ZylException&) {
                failed = true;
            }
            ++step;
        }
    } callback;
    callback.camera = &cam;
    cam.EnableImageCallback(callback);
    ASSERT_TRUE(WaitUntil([&] { return callback.step >= 7; }));
    EXPECT_FALSE(callback.failed);
    EXPECT_EQ(cam.GetImageBufferCount(), 5u);
    EXPECT_TRUE(cam.IsStreaming());

    // Once it disabled itself, no further image reaches it; enabling again works.
    const int stopped = callback.step;
    EXPECT_FALSE(cam.GetImage(5000).IsEmpty());
    EXPECT_EQ(callback.step, stopped);
    CountingCallback again;
    cam.EnableImageCallback(again);
    EXPECT_TRUE(WaitUntil([&] { return again.calls >= 3; }));
}

// Disabling from another thread returns only after the running call has returned.
TEST_F(CallbackTest, DisableFromAnotherThreadWaitsForTheRunningCall) {
    struct Blocking : ZylImageCallback {
        std::atomic<bool> inside{false};
        std::atomic<bool> release{false};
        std::atomic<bool> returned{false};
        void ImageCallback(const Image&) override {
            if (returned) {
                return;
            }
            inside = true;
            while (!release) {
                std::this_thread::yield();
            }
            returned = true;
        }
    } callback;
    cam.EnableImageCallback(callback);
    ASSERT_TRUE(WaitUntil([&] { return callback.inside.load(); }));

    std::atomic<bool> returnedWhenDisabled{false};
    std::thread disabler([&] {
        cam.DisableImageCallback();
        returnedWhenDisabled = callback.returned.load();
    });
    callback.release = true;
    disabler.join();
    EXPECT_TRUE(returnedWhenDisabled);
}

// The registration belongs to the camera, not to one connection of it: after Disconnect and
// Connect the images go to the same callback without enabling it again.
TEST_F(CallbackTest, CallbackStaysRegisteredAcrossDisconnectAndConnect) {
    CountingCallback callback;
    cam.EnableImageCallback(callback);
    ASSERT_TRUE(WaitUntil([&] { return callback.calls >= 3; }));
    cam.Disconnect();
    cam.Connect("S1");
    const int reconnected = callback.calls;
    EXPECT_TRUE(WaitUntil([&] { return callback.calls >= reconnected + 3; }))
        << callback.calls << " calls, " << reconnected << " at the reconnect";
}

// Letting go of the last camera object does not wait for a delivery under way: the delete returns
// while the call still runs, which is why only DisableImageCallback frees the callback object.
TEST_F(CallbackTest, DroppingTheLastCameraDoesNotWaitForARunningCall) {
    struct Holding : ZylImageCallback {
        std::mutex mutex;
        std::condition_variable changed;
        bool inside = false;
        bool release = false;
        bool returned = false;
        void ImageCallback(const Image&) override {
            std::unique_lock<std::mutex> lock(mutex);
            if (inside) {
                return;
            }
            inside = true;
            changed.notify_all();
            changed.wait_for(lock, std::chrono::seconds(10), [this] { return release; });
            returned = true;
        }
    } callback;
    cam = Cam();  // the fixture's connection goes; `only` is the one camera object of S1
    auto only = std::make_unique<Cam>();
    only->Connect("S1");
    only->EnableImageCallback(callback);
    bool held = false;
    {
        std::unique_lock<std::mutex> lock(callback.mutex);
        held = callback.changed.wait_for(lock, std::chrono::seconds(5), [&] { return callback.inside; });
    }
    std::atomic<bool> deleted{false};
    std::thread dropper([&] {
        only.reset();
        deleted = true;
    });
    const bool deletedWhileHeld = WaitUntil([&] { return deleted.load(); });
    {
        std::lock_guard<std::mutex> lock(callback.mutex);
        callback.release = true;
    }
    callback.changed.notify_all();
    dropper.join();
    ASSERT_TRUE(held);
    EXPECT_TRUE(deletedWhileHeld);
    // The camera ends after the call; a new connect waits for that and finds S1 free.
    Cam next;
    EXPECT_EQ(camtest::FailureOf([&] { next.Connect("S1"); }), "no exception");
}

// The last copy of a camera released inside its own callback: the callback thread ends
// without touching the destroyed connection, and ends the camera after the delete returned. A
// Connect right after the delete waits for that ending instead of finding the device in use.
TEST_F(CallbackTest, ConnectRightAfterTheLastCameraWasReleasedInsideItsCallback) {
    struct Releasing : ZylImageCallback {
        std::mutex mutex;
        std::condition_variable changed;
        std::unique_ptr<Cam> owned;  // the only copy of the camera
        bool armed = false;          // set once EnableImageCallback has returned
        bool released = false;
        void ImageCallback(const Image&) override {
            std::unique_ptr<Cam> last;
            {
                std::lock_guard<std::mutex> lock(mutex);
                if (!armed || !owned) {
                    return;
                }
                last = std::move(owned);
            }
            last.reset();
            {
                std::lock_guard<std::mutex> lock(mutex);
                released = true;
            }
            changed.notify_all();
        }
    } callback;
    cam = Cam();  // the fixture's connection goes; each round's camera is the only one

    constexpr int kRounds = 100;
    std::vector<std::string> failures;
    auto next = std::make_unique<Cam>();
    next->Connect("S1");
    for (int round = 0; round < kRounds; ++round) {
        Cam* raw = next.get();
        {
            std::lock_guard<std::mutex> lock(callback.mutex);
            callback.owned = std::move(next);
            callback.armed = false;
            callback.released = false;
        }
        raw->EnableImageCallback(callback);
        {
            std::unique_lock<std::mutex> lock(callback.mutex);
            callback.armed = true;
            ASSERT_TRUE(
                callback.changed.wait_for(lock, std::chrono::seconds(10), [&] { return callback.released; }))
                << "round " << round;
        }
        next = std::make_unique<Cam>();
        const std::string failure = camtest::FailureOf([&] { next->Connect("S1"); });
        if (failure != "no exception") {
            failures.push_back("round " + std::to_string(round) + ": " + failure);
            ASSERT_TRUE(WaitUntil([&] {
                try {
                    next->Connect("S1");
                } catch (const ZylException&) {
                }
                return next->IsConnected();
            }));
        }
    }
    EXPECT_EQ(failures, std::vector<std::string>{})
        << failures.size() << " of " << kRounds << " first connects failed";
}

}  // namespace
