#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <system_error>
#include <utility>
#include <string>
#include <thread>
#include <vector>

#include "camera_harness.h"

using namespace workertest;

namespace {

constexpr const char* kMonoSerial = "21000001";
constexpr const char* kMonoDeviceId = "Harlok-21000001";
constexpr const char* kNotConnected = "the device is not connected";
constexpr const char* kCameraGone = "the Camera of this data point no longer exists";
constexpr const char* kCameraCleanedUp = "the Camera of this data point has been cleaned up";

const std::error_code kRefused = std::make_error_code(std::errc::io_error);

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

// A value written once the Camera's worker has stopped can never reach the camera: whether the
// platform has cleaned the Camera up or destroyed it before its data points, a write through a
// handle that the platform kept is refused with a clear error, and every attribute of the data
// points still reads.
TEST(WorkerLifetime, WritesThatCanNoLongerReachTheCameraAreRefused) {
    struct Ending {
        const char* name;
        bool destroyed;  // else cleaned up
        const char* writeError;
        std::error_code cameraId;
    };
    const Ending endings[] = {
        {"cleaned up", false, kCameraCleanedUp, {}},
        {"destroyed", true, kCameraGone, std::make_error_code(std::errc::no_such_device)},
    };
    for (const Ending& ending : endings) {
        for (const bool connect : {false, true}) {
            SCOPED_TRACE(std::string(ending.name) + (connect ? ", connected" : ", never connected"));
            CameraHarness h(kMonoSerial, {"PixelFormat", "ExposureTime"});
            h.addTrigger();
            h.realize();
            if (connect) {
                h.preOperational();
                ASSERT_TRUE(waitUntil([&] { return h.connected(); }));
            }
            const std::vector<std::shared_ptr<solvane::skill::Element>> written = {h.settings[0], h.settings[1],
                                                                                   h.triggers[0]};
            const std::vector<std::pair<solvane::data::WriteHandle, solvane::data::Value>> writes = {
                {valueWriteHandle(*written[0]), std::string("Mono12")},
                {valueWriteHandle(*written[1]), 1000.0},
                {valueWriteHandle(*written[2]), true},
            };
            const std::shared_ptr<solvane::skill::Element> frame = h.frame();

            if (ending.destroyed) {
                h.camera.reset();
            } else {
                h.camera->cleanup();
            }
            for (const auto& [handle, value] : writes) EXPECT_EQ(handle.write(value), kRefused);
            for (const auto& child : written) EXPECT_EQ(readText(*child, "writeError"), ending.writeError);
            for (const auto& child : {written[0], written[1], written[2], frame}) {
                child->forEachAttribute([&](const solvane::model::Attribute& attribute) {
                    const std::optional<solvane::data::ReadHandle> handle = child->makeReadHandle(attribute);
                    if (attribute == kestrovan::kCameraIdAttribute) {
                        EXPECT_EQ(handle->error(), ending.cameraId);
                    } else if (handle) {
                        handle->read();
                    }
                    return false;
                });
            }
            EXPECT_EQ(readText(*written[0], "error"), kNotConnected);
        }
    }
}

// Platform threads keep writing while the Camera is destroyed: each write is taken or refused,
// and every write that starts after the Camera is gone is refused.
TEST(WorkerLifetime, WritesRacingTheDestructionOfTheCamera) {
    CameraHarness h(kMonoSerial, {"ExposureTime"});
    h.addTrigger();
    h.realize();
    h.preOperational();
    ASSERT_TRUE(waitUntil([&] { return h.connected(); }));
    const std::string neverWritten = readText(*h.settings[0], "writeTime");
    const std::vector<std::pair<solvane::data::WriteHandle, solvane::data::Value>> writes = {
        {valueWriteHandle(*h.settings[0]), 1000.0},
        {valueWriteHandle(*h.triggers[0]), true},
    };
    std::atomic<bool> cameraGone{false};
    std::vector<std::thread> writers;
    for (const auto& [handle, value] : writes) {
        writers.emplace_back([&handle = handle, &value = value, &cameraGone] {
            for (int refusedAfterwards = 0; refusedAfterwards < 20;) {
                const bool gone = cameraGone.load();
                const std::error_code result = handle.write(value);
                if (gone) {
                    EXPECT_EQ(result, kRefused);
                    ++refusedAfterwards;
                } else if (result) {
                    EXPECT_EQ(result, kRefused);
                }
            }
        });
    }
    EXPECT_TRUE(waitUntil([&] { return readText(*h.settings[0], "writeTime") != neverWritten; }));
    h.camera.reset();
    cameraGone.store(true);
    for (auto& writer : writers) writer.join();
    EXPECT_EQ(readText(*h.triggers[0], "writeError"), kCameraGone);
}

// A write refused after the cleanup is not carried out when the Camera is realized and connected
// again: it left nothing pending. A second Trigger marks the worker's servicing: once two of its
// writes have fired one after the other, a servicing pass has applied whatever was pending.
TEST(WorkerLifetime, AWriteRefusedAfterCleanupLeavesNothingPending) {
    CameraHarness h(kMonoSerial, {"ExposureTime"});
    h.addTrigger();
    h.addTrigger("ExposureStart");
    h.realize();
    h.preOperational();
    ASSERT_TRUE(waitUntil([&] { return h.connected(); }));
    const solvane::data::WriteHandle exposure = valueWriteHandle(*h.settings[0]);
    const solvane::data::WriteHandle trigger = valueWriteHandle(*h.triggers[0]);
    const solvane::data::WriteHandle marker = valueWriteHandle(*h.triggers[1]);
    const double before = std::stod(TARVEX2::Sim::GetNodeValue(kMonoDeviceId, "ExposureTime"));

    h.camera->cleanup();
    ASSERT_EQ(exposure.write(7777.0), kRefused);
    ASSERT_EQ(trigger.write(true), kRefused);

    const std::uint64_t fired = TARVEX2::Sim::CallCount("Node::Execute", "TriggerSoftware");
    h.realize();
    h.preOperational();
    ASSERT_TRUE(waitUntil([&] { return h.connected(); }));
    const std::string neverWritten = readText(*h.triggers[0], "writeTime");
    for (int pass = 0; pass < 2; ++pass) {
        const std::string markedAt = readText(*h.triggers[1], "writeTime");
        ASSERT_EQ(marker.write(true), std::error_code());
        ASSERT_TRUE(waitUntil([&] { return readText(*h.triggers[1], "writeTime") != markedAt; }));
    }
    EXPECT_EQ(std::stod(TARVEX2::Sim::GetNodeValue(kMonoDeviceId, "ExposureTime")), before);
    EXPECT_EQ(readText(*h.triggers[0], "writeTime"), neverWritten);
    EXPECT_EQ(TARVEX2::Sim::CallCount("Node::Execute", "TriggerSoftware"), fired + 2);
}

// A write handle kept by the platform after its data point and the Camera are both gone reports
// the failure, in either order of release.
TEST(WorkerLifetime, AWriteThroughTheHandleOfAReleasedDataPointIsRefused) {
    struct Written {
        const char* name;
        solvane::data::Value value;
    };
    const Written writtenCases[] = {{"PixelFormat", std::string("Mono12")}, {"ExposureTime", 1000.0}, {"Trigger", true}};
    for (const Written& written : writtenCases) {
        for (const bool cameraFirst : {true, false}) {
            SCOPED_TRACE(std::string(written.name) + (cameraFirst ? ", Camera released first" : ", data point first"));
            const bool isTrigger = std::string(written.name) == "Trigger";
            CameraHarness h(kMonoSerial, isTrigger ? std::vector<std::string>{} : std::vector<std::string>{written.name});
            if (isTrigger) h.addTrigger();
            h.realize();
            std::shared_ptr<solvane::skill::Element>& dataPoint = isTrigger ? h.triggers[0] : h.settings[0];
            const solvane::data::WriteHandle handle = valueWriteHandle(*dataPoint);
            if (cameraFirst) h.camera.reset();
            dataPoint.reset();
            h.camera.reset();
            EXPECT_EQ(handle.write(written.value), kRefused);
        }
    }
}
