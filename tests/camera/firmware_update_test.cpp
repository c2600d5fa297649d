// Firmware update: update mode around it, the container's updates, progress reported to the
// application, and the failures of each step.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include "camera/camera_test_world.h"
#include "core/trace_log.h"
#include "vireon/vireon.h"

using namespace Vireon;
using camtest::FailureOf;
namespace Sim = TARVEX2::Sim;

namespace {

// An update container file, removed afterwards.
struct Container {
    std::string path;
    explicit Container(const std::string& json, const std::string& name = "update")
        : path(testing::TempDir() + "vireon_" + name + "_" + std::to_string(getpid()) + ".json") {
        std::ofstream(path) << json;
    }
    ~Container() { std::remove(path.c_str()); }
};

const char* kTwoUpdates = R"({"updates": [
    {"Description": "Faster readout", "Version": "2.0.0", "models": ["HL-Cam"]},
    {"Version": "3.0.0", "Notes": "no description"}]})";

// Records every report; throws from UpdateProgress when asked to.
class Recorder : public CamUpdateCallback {
public:
    enum class Failure { None, LibraryException, OtherException };
    Failure failure = Failure::None;

    void CurrentUpdateStep(const ZylString& step) override { Add("step " + std::string(step.c_str())); }
    void UpdateProgress(double progress) override {
        Add("progress " + std::to_string(static_cast<int>(progress)));
        if (failure == Failure::LibraryException) {
            throw NoAccessException("application failure");
        }
        if (failure == Failure::OtherException) {
            throw std::runtime_error("application failure");
        }
    }
    void EstimatedTotalUpdateDuration(std::uint32_t duration) override { Add("duration " + std::to_string(duration)); }

    std::vector<std::string> Reports() {
        std::lock_guard<std::mutex> lock(mutex);
        return reports;
    }

private:
    void Add(const std::string& report) {
        std::lock_guard<std::mutex> lock(mutex);
        reports.push_back(report);
    }
    std::mutex mutex;
    std::vector<std::string> reports;
};

const std::vector<std::string> kAllReports = {
    "duration 3",    "step Erase",  "progress 0",   "progress 50", "progress 100", "step Write",
    "progress 0",    "progress 50", "progress 100", "step Verify", "progress 0",   "progress 50",
    "progress 100"};

class CamUpdateTest : public ::testing::Test {
protected:
    camtest::World world;
    std::string id = world.AddCamera("S1");
    Cam cam;
    Container container{kTwoUpdates};

    void SetUp() override { cam.Connect("S1"); }
    CamUpdate Update() { return cam.GetUtils().camUpdate; }
};

TEST_F(CamUpdateTest, UpdatesReportProgressAndChangeTheVersion) {
    Recorder recorder;
    CamUpdate update = Update();
    update.EnableUpdateMode(false);
    EXPECT_FALSE(cam.IsStreaming());
    EXPECT_TRUE(Sim::GetFirmwareReport(id).updateMode);
    update.SetUpdateFile(container.path.c_str());
    ASSERT_EQ(update.GetUpdateCount(), 2u);
    EXPECT_STREQ(update.GetUpdateDescription(0).c_str(), "Faster readout");
    EXPECT_STREQ(update.GetUpdateFirmwareVersion(0).c_str(), "2.0.0");
    EXPECT_STREQ(update.GetUpdateDescription(1).c_str(), "");  // no such key
    EXPECT_STREQ(update.GetUpdateFirmwareVersion(1).c_str(), "3.0.0");
    EXPECT_STREQ(update.GetDeviceFirmwareVersion(0).c_str(), "1.0.0");

    update.EnableUpdateCallback(recorder).StartUpdate(0);
    EXPECT_EQ(recorder.Reports(), kAllReports);
    EXPECT_STREQ(update.GetDeviceFirmwareVersion(0).c_str(), "2.0.0");
    update.DisableUpdateMode();
    EXPECT_TRUE(cam.IsStreaming());
    EXPECT_FALSE(Sim::GetFirmwareReport(id).updateMode);
    EXPECT_STREQ(cam.GetFeature("DeviceFirmwareVersion").GetString().c_str(), "2.0.0");
}

// Every exception of the callback, of any kind, is traced at level 3 and the update goes on with
// its next report.
TEST_F(CamUpdateTest, ThrowingCallbackDoesNotStopLaterReports) {
    Recorder recorders[2];
    recorders[0].failure = Recorder::Failure::LibraryException;
    recorders[1].failure = Recorder::Failure::OtherException;
    CamUpdate update = Update();
    update.EnableUpdateMode(false).SetUpdateFile(container.path.c_str());
    for (Recorder& recorder : recorders) {
        SCOPED_TRACE(&recorder == &recorders[0] ? "library exception" : "other exception");
        TraceLog log;
        update.EnableUpdateCallback(recorder);
        update.StartUpdate(1);
        EXPECT_EQ(recorder.Reports(), kAllReports);
        std::vector<TraceLog::Line> traced;
        for (const TraceLog::Line& line : log.Lines()) {
            if (line.text.find("Catched") != std::string::npos) {
                traced.push_back(line);
            }
        }
        std::vector<TraceLog::Line> expected;
        for (int step = 0; step < 3; ++step) {
            for (const char* progress : {"0", "50", "100"}) {
                expected.push_back({3, std::string("vireon; ") + progress +
                                           "; UpdateProgressWrapper::UpdateProgress; "
                                           "Catched unhandled exception from event callback!"});
            }
        }
        EXPECT_EQ(traced, expected);
        EXPECT_STREQ(update.GetDeviceFirmwareVersion(0).c_str(), "3.0.0");
    }
}

// The flag of EnableUpdateMode goes to the consumer library unchanged; the simulated update runs
// the same with either.
TEST_F(CamUpdateTest, UpdateModeFlagIsPassedOnUnchanged) {
    for (const bool flag : {true, false}) {
        SCOPED_TRACE(flag ? "true" : "false");
        CamUpdate update = Update();
        update.EnableUpdateMode(flag);
        const Sim::FirmwareReport report = Sim::GetFirmwareReport(id);
        EXPECT_TRUE(report.updateMode);
        EXPECT_EQ(report.updateModeFlag, flag);
        update.SetUpdateFile(container.path.c_str()).StartUpdate(0);
        EXPECT_EQ(Sim::GetFirmwareReport(id).updatesApplied, report.updatesApplied + 1);
        update.DisableUpdateMode();
        EXPECT_TRUE(cam.IsStreaming());
    }
}

TEST_F(CamUpdateTest, WithoutCallbackTheUpdateRunsSilently) {
    CamUpdate update = Update();
    update.EnableUpdateMode(false).SetUpdateFile(container.path.c_str()).StartUpdate(0);
    EXPECT_EQ(Sim::GetFirmwareReport(id).updatesApplied, 1u);
}

TEST_F(CamUpdateTest, OutsideUpdateModeOnlyTheSwitchesWork) {
    CamUpdate update = Update();
    const std::string refused = "NoAccessException: Device is not in update mode!";
    EXPECT_EQ(FailureOf([&] { update.SetUpdateFile(container.path.c_str()); }), refused);
    EXPECT_EQ(FailureOf([&] { update.GetUpdateCount(); }), refused);
    EXPECT_EQ(FailureOf([&] { update.StartUpdate(0); }), refused);
    EXPECT_FALSE(update.IsLegacyUpdateDevice());
    EXPECT_TRUE(cam.IsStreaming());
}

TEST_F(CamUpdateTest, FailuresOfTheUpdaterBecomeLibraryExceptions) {
    CamUpdate update = Update();
    update.EnableUpdateMode(false);
    EXPECT_EQ(update.GetUpdateCount(), 0u);  // no container yet
    EXPECT_EQ(FailureOf([&] { update.SetUpdateFile("/no/such/container.json"); })
                  .rfind("InvalidArgumentException: cannot read update container", 0),
              0u);
    update.SetUpdateFile(container.path.c_str());
    EXPECT_EQ(FailureOf([&] { update.GetUpdateDescription(7); }).rfind("InvalidArgumentException: ", 0), 0u);
    EXPECT_EQ(FailureOf([&] { update.StartUpdate(7); }).rfind("InvalidArgumentException: ", 0), 0u);
    Sim::FailCall("GenericFirmwareUpdate::GetUpdateCount", 1);
    EXPECT_EQ(update.GetUpdateCount(), 0u);
    EXPECT_EQ(update.GetUpdateCount(), 2u);
    EXPECT_EQ(FailureOf([] { CamUpdate none(nullptr); }),
              "InvalidArgumentException: CamUpdate constructor: cam_data is not a CamData object!");
}

// The consumer library refuses to enter its update mode: the camera stays out of update mode and
// streams as before, whether the application had stopped streaming or not.
TEST_F(CamUpdateTest, RefusedUpdateModeLeavesTheCameraAsItWas) {
    for (const bool stoppedByApplication : {false, true}) {
        SCOPED_TRACE(stoppedByApplication ? "stopped by the application" : "streaming");
        if (stoppedByApplication) {
            cam.StopStreaming();
        }
        CamUpdate update = Update();
        Sim::FailCall("GenericFirmwareUpdate::EnableUpdateMode", 1);
        EXPECT_THROW(update.EnableUpdateMode(false), NoAccessException);
        EXPECT_FALSE(Sim::GetFirmwareReport(id).updateMode);
        EXPECT_EQ(FailureOf([&] { update.GetUpdateCount(); }),
                  "NoAccessException: Device is not in update mode!");
        EXPECT_EQ(FailureOf([&] { cam.GetFeature("Width").GetInt(); }), "no exception");
        EXPECT_EQ(cam.IsStreaming(), !stoppedByApplication);
        EXPECT_EQ(FailureOf([&] { update.DisableUpdateMode(); }), "no exception");  // as after a try
        EXPECT_EQ(cam.IsStreaming(), !stoppedByApplication);
        cam.StartStreaming();
        EXPECT_TRUE(cam.IsStreaming());
        EXPECT_FALSE(cam.GetImage(5000).IsEmpty());
        update.EnableUpdateMode(false);  // the next attempt enters
        EXPECT_FALSE(cam.IsStreaming());
        update.DisableUpdateMode();
        EXPECT_TRUE(cam.IsStreaming());
    }
}

// A container whose update names no version is refused when it is set, in the container's own
// terms; nothing can be started from it, and the camera keeps its version.
TEST_F(CamUpdateTest, ContainerWithoutAVersionIsRefusedAndTheVersionStays) {
    Container noVersion(R"({"updates": [{"Description": "Faster readout", "models": ["HL-Cam"]}]})",
                        "no_version");
    CamUpdate update = Update();
    update.EnableUpdateMode(false);
    EXPECT_EQ(
        FailureOf([&] { update.SetUpdateFile(noVersion.path.c_str()); }),
        "InvalidArgumentException: update container '" + noVersion.path + "': update 0 has no \"Version\"");
    EXPECT_EQ(update.GetUpdateCount(), 0u);
    EXPECT_EQ(FailureOf([&] { update.StartUpdate(0); }).rfind("InvalidArgumentException: ", 0), 0u);
    EXPECT_STREQ(update.GetDeviceFirmwareVersion(0).c_str(), "1.0.0");
    update.DisableUpdateMode();
    EXPECT_EQ(Sim::GetFirmwareReport(id).updatesApplied, 0u);
    EXPECT_STREQ(cam.GetFeature("DeviceFirmwareVersion").GetString().c_str(), "1.0.0");
}

// Update mode belongs to the connection: every copy of the camera sees it, and a disconnect
// leaves it.
TEST_F(CamUpdateTest, UpdateModeIsTheConnections) {
    Cam copy(cam);
    Update().EnableUpdateMode(false);
    EXPECT_EQ(FailureOf([&] { copy.GetImage(0); }), "NoAccessException: Device is in update mode!");
    cam.Disconnect();
    EXPECT_FALSE(Sim::GetFirmwareReport(id).updateMode);
    EXPECT_EQ(FailureOf([&] { Update().EnableUpdateMode(false); }), "NotConnectedException: No device connected!");
}

// Unplugs the camera at the first step of an update it reports.
class Unplugger : public CamUpdateCallback {
public:
    explicit Unplugger(std::string deviceId) : deviceId(std::move(deviceId)) {}
    void CurrentUpdateStep(const ZylString&) override {
        if (!unplugged.exchange(true)) {
            Sim::Unplug(deviceId);
        }
    }
    void UpdateProgress(double) override {}
    void EstimatedTotalUpdateDuration(std::uint32_t) override {}

    std::atomic<bool> unplugged{false};

private:
    const std::string deviceId;
};

// A camera whose device went away in update mode comes back at its replug like any other,
// whether the device went during an update or not, and whether the replug came before or
// after update mode ended.
TEST_F(CamUpdateTest, DeviceLostInUpdateModeReturnsAtItsReplug) {
    struct Loss {
        const char* name;
        bool duringUpdate;
        bool replugBeforeLeaving;
    };
    const Loss losses[] = {
        {"unplugged, left, replugged", false, false},
        {"unplugged, replugged, left", false, true},
        {"unplugged during the update, left, replugged", true, false},
        {"unplugged during the update, replugged, left", true, true},
    };
    Unplugger unplugger(id);  // registered with the camera until the test ends
    for (const Loss& loss : losses) {
        SCOPED_TRACE(loss.name);
        CamUpdate update = Update();
        update.EnableUpdateMode(false);
        cam.ClearPnPEvents();
        if (loss.duringUpdate) {
            unplugger.unplugged = false;
            update.SetUpdateFile(container.path.c_str()).EnableUpdateCallback(unplugger);
            try {
                update.StartUpdate(0);
            } catch (const ZylException&) {
                // An updater may notice the loss; what counts is the return below.
            }
            ASSERT_TRUE(unplugger.unplugged);
        } else {
            Sim::Unplug(id);
        }
        // The watcher has seen each change before the next step.
        ASSERT_TRUE(camtest::AwaitPnPEvent(cam, "DeviceRemoved"));
        if (loss.replugBeforeLeaving) {
            Sim::Replug(id);
            ASSERT_TRUE(camtest::AwaitPnPEvent(cam, "DeviceAdded"));
        }
        update.DisableUpdateMode();
        if (!loss.replugBeforeLeaving) {
            EXPECT_FALSE(cam.IsOnline());
            // A retry finds the device still away.
            EXPECT_EQ(FailureOf([&] { update.DisableUpdateMode(); }), "NoAccessException: Device is offline!");
            EXPECT_FALSE(cam.IsOnline());
            Sim::Replug(id);
            ASSERT_TRUE(camtest::AwaitPnPEvent(cam, "DeviceAdded"));
        }
        ASSERT_TRUE(cam.IsOnline());
        EXPECT_TRUE(cam.IsStreaming());
        EXPECT_FALSE(cam.GetImage(5000).IsEmpty());
    }
}

// Entering update mode while the watcher switches the camera, in each order the two can take:
// one side waits at a known trace line while the other runs. Entering either works or raises a
// library exception, leaving works, and the plugged camera is online again afterwards.
TEST_F(CamUpdateTest, EnteringUpdateModeDuringAPlugSwitchLeavesTheCameraRecoverable) {
    enum Step {
        kUnplug,
        kReplug,
        kAwaitHeld,     // the held thread has reached its line
        kAwaitRemoved,  // the watcher has switched the camera offline
        kEnter,         // EnableUpdateMode on this thread
        kEnterAside,    // EnableUpdateMode on a thread of its own (the one held)
        kRelease,
        kJoinAside,
    };
    struct Race {
        const char* name;
        const char* holdAt;
        std::vector<Step> steps;
        const char* enterFailure;  // prefix of what entering raised
    };
    const Race races[] = {
        {"removal switch waits while update mode is entered and the device is back",
         "CameraConnector::GoOffline",
         {kUnplug, kReplug, kAwaitHeld, kEnter, kRelease},
         "no exception"},
        {"removal switch waits while update mode is entered and the device is away",
         "CameraConnector::GoOffline",
         {kUnplug, kAwaitHeld, kEnter, kRelease, kReplug},
         "NoAccessException: "},
        {"removal switched after the check of entering",
         "Vireon::CamUpdate::EnableUpdateMode",
         {kEnterAside, kAwaitHeld, kUnplug, kAwaitRemoved, kRelease, kJoinAside, kReplug},
         "NoAccessException: Device is offline!"},
        {"return switch waits while update mode is entered",
         "CameraConnector::GoOnline",
         {kUnplug, kAwaitRemoved, kReplug, kAwaitHeld, kEnter, kRelease},
         "NoAccessException: Device is offline!"},
    };
    for (const Race& race : races) {
        SCOPED_TRACE(race.name);
        // Each race on a connection of its own.
        cam.Disconnect();
        cam.Connect("S1");
        cam.ClearPnPEvents();
        CamUpdate update = Update();
        std::string entered;
        {
            // Joined after the hold has let go, also when a step fails.
            struct Aside {
                std::thread thread;
                ~Aside() {
                    if (thread.joinable()) {
                        thread.join();
                    }
                }
            } aside;
            camtest::TraceHold hold(race.holdAt);
            for (Step step : race.steps) {
                switch (step) {
                    case kUnplug:
                        Sim::Unplug(id);
                        break;
                    case kReplug:
                        Sim::Replug(id);
                        break;
                    case kAwaitHeld:
                        ASSERT_TRUE(hold.AwaitHeld());
                        break;
                    case kAwaitRemoved:
                        ASSERT_TRUE(camtest::AwaitPnPEvent(cam, "DeviceRemoved"));
                        break;
                    case kEnter:
                        entered = FailureOf([&] { update.EnableUpdateMode(false); });
                        break;
                    case kEnterAside:
                        aside.thread = std::thread(
                            [&] { entered = FailureOf([&] { update.EnableUpdateMode(false); }); });
                        break;
                    case kRelease:
                        hold.Release();
                        break;
                    case kJoinAside:
                        aside.thread.join();
                        break;
                }
            }
        }
        EXPECT_EQ(entered.rfind(race.enterFailure, 0), 0u) << entered;
        // The watcher has handled the replug, whatever it found.
        ASSERT_TRUE(camtest::AwaitPnPEvent(cam, "DeviceAdded"));
        EXPECT_EQ(FailureOf([&] { update.DisableUpdateMode(); }), "no exception");
        EXPECT_TRUE(camtest::WaitUntil([&] { return cam.IsOnline(); }));
        bool imaged = false;
        EXPECT_EQ(FailureOf([&] { imaged = !cam.GetImage(5000).IsEmpty(); }), "no exception");
        EXPECT_TRUE(imaged);
    }
}

TEST_F(CamUpdateTest, AssigningAnUpdateObjectToItselfKeepsIt) {
    CamUpdate update = Update();
    CamUpdate& alias = update;
    update = alias;
    EXPECT_FALSE(update.IsLegacyUpdateDevice());
    CamUtils utils = cam.GetUtils();
    utils = cam.GetUtils();
    EXPECT_EQ(utils.camFile.GetFileCount(), 1u);
}

// The updater is fetched while another thread disconnects and connects, and the callback is
// replaced while an update reports: both hand-overs are guarded.
TEST_F(CamUpdateTest, UpdaterAndCallbackChangeWhileInUse) {
    CamUpdate update = Update();
    std::atomic<bool> stop{false};
    Recorder first, second;
    update.EnableUpdateCallback(first);
    std::thread swapper([&] {
        CamUpdate mine = Update();
        while (!stop) {
            try {
                mine.EnableUpdateCallback(first);
                mine.EnableUpdateCallback(second);
            } catch (const ZylException&) {
            }
        }
    });
    for (int round = 0; round < 5; ++round) {
        update.EnableUpdateMode(false).SetUpdateFile(container.path.c_str()).StartUpdate(0);
        update.DisableUpdateMode();
    }
    std::thread reconnect([&] {
        for (int round = 0; round < 5; ++round) {
            cam.Disconnect();
            cam.Connect("S1");
        }
    });
    for (int i = 0; i < 200; ++i) {
        try {
            update.IsLegacyUpdateDevice();
        } catch (const ZylException&) {
        }
    }
    reconnect.join();
    stop = true;
    swapper.join();
    EXPECT_EQ(first.Reports().size() + second.Reports().size(), 5 * kAllReports.size());
}

}  // namespace
