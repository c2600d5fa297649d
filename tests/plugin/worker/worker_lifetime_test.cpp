#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "camera_harness.h"

using namespace workertest;

namespace {

constexpr const char* kMonoSerial = "21000001";
constexpr const char* kNotConnected = "the device is not connected";

}  // namespace

// A data point the platform has already released is skipped when the worker publishes an
// error; the others and the Camera still get the text, and the worker thread lives on.
TEST(WorkerLifetime, PublishingSkipsReleasedDataPoints) {
    CameraHarness h("99999999", {"ExposureTime", "PixelFormat"});
    h.realize();
    h.settings.front().reset();  // the ExposureTime Setting is gone
    h.preOperational();
    const std::string error = "NotConnectedException: No device with '99999999' found.";
    ASSERT_TRUE(waitUntil([&] { return readText(*h.camera, "error") == error; }));
    EXPECT_EQ(readText(*h.settings.back(), "error"), error);
    EXPECT_EQ(readText(*h.frame(), "error"), error);
    // The worker still answers: a cleanup joins it after its final disconnect.
    h.camera->cleanup();
    EXPECT_EQ(readText(*h.settings.back(), "error"), kNotConnected);
}

// Destroying a Camera that was never cleaned up stops its worker first: the final disconnect
// still reaches every data point.
TEST(WorkerLifetime, DestroyingAConnectedCameraWithoutCleanup) {
    CameraHarness h(kMonoSerial, {"PixelFormat"});
    h.realize();
    h.preOperational();
    ASSERT_TRUE(waitUntil([&] { return h.connected(); }));
    ASSERT_TRUE(waitUntil([&] { return readText(*h.settings.front(), "error").empty(); }));
    h.camera.reset();
    EXPECT_EQ(readText(*h.settings.front(), "error"), kNotConnected);
    EXPECT_EQ(readText(*h.frame(), "error"), kNotConnected);
}

// The worker keeps the Frame while the camera's image callback can reach it, even when the
// platform has let it go.
TEST(WorkerLifetime, FrameOutlivesItsReleaseWhileTheCallbackIsRegistered) {
    CameraHarness h(kMonoSerial);
    h.realize();
    h.preOperational();
    ASSERT_TRUE(waitUntil([&] { return h.connected(); }));
    ASSERT_TRUE(waitUntil([&] { return readText(*h.frame(), "width") != "0"; }));
    h.context->clear();
    EXPECT_FALSE(h.camera->frame().expired());
    h.camera->cleanup();
    EXPECT_TRUE(h.camera->frame().expired());
}

// Elements released in any order, while the camera streams and without cleanup.
TEST(WorkerLifetime, ReleaseInAnyOrder) {
    enum class Part { kCamera, kSettings, kFrame };
    const std::vector<std::vector<Part>> orders = {
        {Part::kCamera, Part::kSettings, Part::kFrame}, {Part::kCamera, Part::kFrame, Part::kSettings},
        {Part::kSettings, Part::kCamera, Part::kFrame}, {Part::kSettings, Part::kFrame, Part::kCamera},
        {Part::kFrame, Part::kCamera, Part::kSettings}, {Part::kFrame, Part::kSettings, Part::kCamera},
    };
    for (std::size_t i = 0; i < orders.size(); ++i) {
        SCOPED_TRACE("order " + std::to_string(i));
        CameraHarness h(kMonoSerial, {"PixelFormat", "ExposureTime"});
        h.realize();
        h.preOperational();
        ASSERT_TRUE(waitUntil([&] { return h.connected(); }));
        ASSERT_TRUE(waitUntil([&] { return readText(*h.frame(), "width") != "0"; }));
        for (const Part part : orders[i]) {
            switch (part) {
            case Part::kCamera: h.camera.reset(); break;
            case Part::kSettings: h.settings.clear(); break;
            case Part::kFrame: h.context->clear(); break;
            }
        }
    }
}

// Stage operations on several platform threads at once, while readers follow the Camera's
// state: the user count stays balanced and the camera still connects afterwards.
TEST(WorkerLifetime, ConcurrentStagesAndReaders) {
    CameraHarness h(kMonoSerial);
    h.realize();
    std::shared_ptr<solvane::process::Task> task;
    h.camera->forEachTask([&](const solvane::process::Task::Role&, std::shared_ptr<solvane::process::Task> t) {
        task = std::move(t);
        return true;
    });
    std::atomic<bool> running{true};
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t) {
        threads.emplace_back([&] {
            solvane::process::ExecutionContext stage(solvane::process::Stage::kOperational, std::chrono::system_clock::now(), 0);
            for (int i = 0; i < 200; ++i) {
                task->preparePreOperational(stage);
                task->operational(stage);
                task->preparePostOperational(stage);
            }
        });
    }
    std::thread reader([&] {
        while (running.load()) {
            readText(*h.camera, "deviceState");
            readText(*h.camera, "error");
            readText(*h.frame(), "width");
        }
    });
    for (auto& thread : threads) thread.join();
    // The count is back at 0; one more user connects the camera within a few operational runs,
    // whatever the last of the requests above left the worker doing.
    h.preOperational();
    solvane::process::ExecutionContext stage(solvane::process::Stage::kOperational, std::chrono::system_clock::now(), 1);
    EXPECT_TRUE(waitUntil([&] {
        task->operational(stage);
        return h.connected();
    }));
    running.store(false);
    reader.join();
}
