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
namespace Sim = TARVEX2::Sim;
using Clock = std::chrono::steady_clock;

namespace {

// The only copy of a camera, for a callback that deletes it.
struct OnlyCopy {
    std::mutex mutex;
    std::condition_variable changed;
    std::unique_ptr<Cam> owned;
    bool armed = false;  // set once the test has registered its callbacks

    // The copy, once armed and not yet taken; else empty.
    std::unique_ptr<Cam> Take() {
        std::lock_guard<std::mutex> lock(mutex);
        return armed ? std::move(owned) : nullptr;
    }
};

// Holds the first image it gets, until Release or for `busyFor` when that is set; later images
// pass at once. With `dropOnEntry` set, the first call deletes that camera object first.
struct HoldsFirstImage : ZylImageCallback {
    std::mutex mutex;
    std::condition_variable changed;
    std::chrono::milliseconds busyFor{0};
    std::unique_ptr<Cam> dropOnEntry;
    bool inside = false;
    bool released = false;
    bool returned = false;

    void ImageCallback(const Image&) override {
        std::unique_lock<std::mutex> lock(mutex);
        if (inside) {
            return;
        }
        dropOnEntry.reset();
        inside = true;
        changed.notify_all();
        if (busyFor.count() > 0) {
            lock.unlock();
            std::this_thread::sleep_for(busyFor);
            return;
        }
        changed.wait_for(lock, std::chrono::seconds(20), [this] { return released; });
        returned = true;
    }
    bool HasReturned() {
        std::lock_guard<std::mutex> lock(mutex);
        return returned;
    }
    bool AwaitInside() {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10), [this] { return inside; });
    }
    void Release() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            released = true;
        }
        changed.notify_all();
    }
};

// Waits until the cameras that a test dropped have ended, then connects `camera` to the device
// they had: a connect that finds no camera waits for the endings still pending (at most 5 s).
bool AwaitEndings(Cam& camera, const char* serial) {
    camtest::FailureOf([&] { camera.Connect("no such camera"); });
    return WaitUntil([&] {
        camtest::FailureOf([&] { camera.Connect(serial); });
        return camera.IsConnected();
    });
}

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
    cam.DisableImageCallback();  // before `again` goes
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
    cam.DisableImageCallback();  // before `callback` goes
}

// Letting go of the last camera object waits for a delivery under way, as DisableImageCallback
// does: once the delete returns, the call has returned, so the callback object may go next.
TEST_F(CallbackTest, DroppingTheLastCameraWaitsForARunningCall) {
    HoldsFirstImage callback;
    cam = Cam();  // the fixture's connection goes; `only` is the one camera object of S1
    auto only = std::make_unique<Cam>();
    only->Connect("S1");
    only->EnableImageCallback(callback);
    ASSERT_TRUE(callback.AwaitInside());
    std::atomic<bool> deleted{false};
    std::atomic<bool> returnedWhenDeleted{false};
    std::thread dropper([&] {
        only.reset();
        returnedWhenDeleted = callback.HasReturned();
        deleted = true;
    });
    // Time for a delete that does not wait to return while the call is held.
    WaitUntil([&] { return deleted.load(); }, std::chrono::milliseconds(300));
    callback.Release();
    dropper.join();
    EXPECT_TRUE(returnedWhenDeleted);
    // The camera ends after the call; a new connect finds S1 free.
    Cam next;
    EXPECT_EQ(camtest::FailureOf([&] { next.Connect("S1"); }), "no exception");
}

// The last copy of a camera released inside its own callback: the callback thread ends
// without touching the destroyed connection, and ends the camera after the delete returned. A
// Connect right after the delete waits for that ending instead of finding the device in use.
TEST_F(CallbackTest, ConnectRightAfterTheLastCameraWasReleasedInsideItsCallback) {
    struct Releasing : ZylImageCallback, OnlyCopy {
        bool released = false;
        void ImageCallback(const Image&) override {
            std::unique_ptr<Cam> last = Take();
            if (!last) {
                return;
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

// Camera S1's image callback deletes its last object and stays busy (or waits for the main thread):
// S1 ends on that thread after the call. A Connect of another, free camera does not wait for that.
TEST_F(CallbackTest, ConnectOfAFreeCameraDoesNotWaitForAnotherCameraEnding) {
    struct Case {
        const char* name;
        bool waitsForMainThread;  // else it works 1.5 s
    };
    const Case cases[] = {{"callback works 1.5 s", false}, {"callback waits for the main thread", true}};
    world.AddCamera("B1");
    cam = Cam();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HoldsFirstImage busy;
        if (!c.waitsForMainThread) {
            busy.busyFor = std::chrono::milliseconds(1500);
        }

        auto ending = std::make_unique<Cam>();
        ending->Connect("S1");
        Cam* const raw = ending.get();
        {
            std::lock_guard<std::mutex> lock(busy.mutex);
            busy.dropOnEntry = std::move(ending);
        }
        raw->EnableImageCallback(busy);
        ASSERT_TRUE(busy.AwaitInside());

        Cam other;
        const Clock::time_point start = Clock::now();
        const std::string failure = camtest::FailureOf([&] { other.Connect("B1"); });
        const Clock::duration took = Clock::now() - start;
        busy.Release();
        EXPECT_EQ(failure, "no exception");
        EXPECT_LT(took, std::chrono::seconds(1))
            << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
        other.Disconnect();
        Cam again;
        EXPECT_TRUE(AwaitEndings(again, "S1"));
    }
}

// A callback of camera S1 deletes its last copy while the image callback works (300 ms per image)
// and connects S1 again. Inside the image callback the camera still holds its device until the
// callback returns: the connect fails at once. The device-event and plug-and-play callbacks
// get the device as soon as the camera gave it back.
TEST_F(CallbackTest, CallbackOfAnEndingCameraConnectsItsDeviceAgain) {
    enum class Kind { Image, DeviceEvent, PlugAndPlay };
    struct Case {
        const char* name;
        Kind kind;
        const char* outcome;
    };
    const Case cases[] = {
        {"image callback", Kind::Image, "NotConnectedException: No device with 'S1' found."},
        {"device-event callback", Kind::DeviceEvent, "no exception"},
        {"plug-and-play callback", Kind::PlugAndPlay, "no exception"},
    };
    // Deletes the only copy of the camera and connects S1 again, once, on the calling thread.
    struct DropAndConnect : OnlyCopy {
        std::unique_ptr<Cam> again;
        bool done = false;
        std::string outcome;
        Clock::duration took{};
        void Run() {
            std::unique_ptr<Cam> last = Take();
            if (!last) {
                return;
            }
            last.reset();
            auto next = std::make_unique<Cam>();
            const Clock::time_point start = Clock::now();
            std::string failure = camtest::FailureOf([&] { next->Connect("S1"); });
            const Clock::duration elapsed = Clock::now() - start;
            std::lock_guard<std::mutex> lock(mutex);
            again = std::move(next);
            outcome = std::move(failure);
            took = elapsed;
            done = true;
            changed.notify_all();
        }
    };
    struct Images : ZylImageCallback {
        DropAndConnect* drop = nullptr;  // set: this callback drops the camera
        std::atomic<bool> working{false};
        void ImageCallback(const Image&) override {
            if (drop != nullptr) {
                drop->Run();
                return;
            }
            working = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            working = false;
        }
    };
    // Drops the camera at the named event while the image callback works.
    struct Events : ZylEventCallback {
        DropAndConnect* drop = nullptr;
        Images* images = nullptr;
        std::string name;
        void EventCallback(const ZylEvent& event) override {
            if (name != event.GetName().c_str()) {
                return;
            }
            WaitUntil([this] { return images->working.load(); });
            drop->Run();
        }
    };
    cam = Cam();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DropAndConnect drop;
        Images images;
        Events events;
        events.drop = &drop;
        events.images = &images;
        events.name = c.kind == Kind::DeviceEvent ? "FrameStart" : "DeviceAdded";
        if (c.kind == Kind::Image) {
            images.drop = &drop;
        }

        auto first = std::make_unique<Cam>();
        first->Connect("S1");
        Cam* raw = first.get();
        drop.owned = std::move(first);
        if (c.kind == Kind::DeviceEvent) {
            raw->EnableEvent("FrameStart", 10);
            raw->EnableEventCallback(events, "FrameStart");
        } else if (c.kind == Kind::PlugAndPlay) {
            raw->EnablePnPEventCallback(events);
        }
        raw->EnableImageCallback(images);
        {
            std::lock_guard<std::mutex> lock(drop.mutex);
            drop.armed = true;
        }
        if (c.kind == Kind::DeviceEvent) {
            Sim::FireDeviceEvent(id, "FrameStart", 0x9002, 0);
        } else if (c.kind == Kind::PlugAndPlay) {
            Sim::Unplug(id);
            Sim::Replug(id);
        }
        {
            std::unique_lock<std::mutex> lock(drop.mutex);
            ASSERT_TRUE(drop.changed.wait_for(lock, std::chrono::seconds(20), [&] { return drop.done; }));
        }
        EXPECT_EQ(drop.outcome, c.outcome);
        EXPECT_LT(drop.took, std::chrono::seconds(1))
            << std::chrono::duration_cast<std::chrono::milliseconds>(drop.took).count() << " ms";

        drop.again.reset();
        Cam last;
        // The dropped camera's plug-and-play callback went with its last object.
        ASSERT_TRUE(AwaitEndings(last, "S1"));
    }
}

}  // namespace
