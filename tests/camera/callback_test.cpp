// Image callbacks: delivery, failures inside the callback, and callbacks that drive
// the camera themselves.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "camera/camera_test_world.h"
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

// A callback that throws is traced and delivery goes on.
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
        camtest::TraceRecorder trace;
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
        EXPECT_TRUE(trace.Contains(c.trace));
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

// The last copy of a camera released inside its own callback: the callback thread ends
// without touching the destroyed connection.
TEST_F(CallbackTest, LastCameraReleasedInsideItsCallback) {
    struct Releasing : ZylImageCallback {
        std::unique_ptr<Cam> owned;
        std::atomic<bool> released{false};
        void ImageCallback(const Image&) override {
            if (owned) {
                owned.reset();
                released = true;
            }
        }
    } callback;
    callback.owned = std::make_unique<Cam>(cam);
    cam = Cam();  // the callback's camera is now the only one
    callback.owned->EnableImageCallback(callback);
    EXPECT_TRUE(WaitUntil([&] { return callback.released.load(); }));
    // The device is free again once the connection is gone.
    Cam next;
    EXPECT_TRUE(WaitUntil([&] {
        try {
            next.Connect("S1");
        } catch (const ZylException&) {
        }
        return next.IsConnected();
    }));
}

}  // namespace
