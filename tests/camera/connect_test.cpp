// Connecting, disconnecting, plug-and-play and the faults of the connection lifecycle.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "camera/camera_test_world.h"
#include "tarvex2/tarvex2.h"
#include "vireon/CamInfo.h"
#include "vireon/vireon.h"

using namespace Vireon;
using camtest::WaitUntil;
namespace Sim = TARVEX2::Sim;

namespace {

class ConnectTest : public ::testing::Test {
protected:
    camtest::World world;
    std::string id = world.AddCamera("S1");

    bool DeviceOpen() { return Sim::FindDevice(id)->IsOpen(); }
    uint64_t AcquisitionStarts() { return Sim::CallCount("Node::Execute", "AcquisitionStart"); }

    // Waits for the next plug-and-play event of the camera and returns its name.
    std::string NextPnPEvent(Cam& cam) {
        ZylEvent event = cam.GetPnPEvent(5000);
        return event.IsEmpty() ? std::string("<none>") : std::string(event.GetName().c_str());
    }
};

TEST_F(ConnectTest, ConnectBySerialStreamsIntoTenPayloadSizedBuffers) {
    camtest::TraceRecorder trace;
    Cam cam;
    cam.Connect("S1");

    EXPECT_TRUE(cam.IsConnected());
    EXPECT_TRUE(cam.IsOnline());
    EXPECT_TRUE(cam.IsStreaming());
    EXPECT_EQ(cam.GetImageBufferCount(), 10u);
    EXPECT_EQ(AcquisitionStarts(), 1u);
    EXPECT_EQ(Sim::GetNodeValue(id, "GenDCStreamingMode"), "On");
    EXPECT_TRUE(trace.Contains("connected to 'HL-Cam(S1)'"));

    // A buffer's segment sizes come from its last fill, which the stream's producer writes while it
    // runs: they are read while acquisition is stopped.
    cam.StopStreaming();
    TARVEX2::BufferList* buffers = Sim::FindDevice(id)->GetDataStreams()->At(0)->GetBufferList();
    const uint64_t payload = std::stoull(Sim::GetNodeValue(id, "PayloadSize"));
    ASSERT_EQ(buffers->size(), 10u);
    for (size_t i = 0; i < buffers->size(); ++i) {
        EXPECT_EQ(buffers->At(i)->GetMemSize(), payload);
    }
    cam.StartStreaming();
    EXPECT_FALSE(cam.GetImage(5000).IsEmpty());

    // Runtime information of the device, its interface, its system and its stream.
    FeatureList& runtime = cam.GetRuntimeInfoList();
    for (const char* name : {"DeviceSerialNumber", "InterfaceID", "TLType", "StreamAnnouncedBufferCount"}) {
        EXPECT_TRUE(runtime.HasFeature(name)) << name;
    }
}

TEST_F(ConnectTest, ConnectOnConnectedCameraKeepsItsDevice) {
    world.AddCamera("S2");
    Cam cam;
    cam.Connect("S1");
    cam.Connect("S2");
    EXPECT_STREQ(cam.GetInfo().GetSerialNumber().c_str(), "S1");
    EXPECT_EQ(AcquisitionStarts(), 1u);
}

TEST_F(ConnectTest, UnconnectedCameraRaisesNotConnected) {
    Cam cam;
    EXPECT_FALSE(cam.IsConnected());
    EXPECT_TRUE(cam.IsOnline());
    EXPECT_EQ(cam.GetOfflineCount(), 0u);
    try {
        cam.GetImage(0);
        FAIL() << "no exception";
    } catch (const NotConnectedException& e) {
        EXPECT_STREQ(e.GetDescription(), "NotConnectedException: No device connected!");
    }
    EXPECT_THROW(cam.GetFeature("Width"), NotConnectedException);
    EXPECT_THROW(cam.StartStreaming(), NotConnectedException);
    EXPECT_NO_THROW(cam.Disconnect());
    EXPECT_STREQ(cam.GetInfo().GetSerialNumber().c_str(), "");
}

TEST_F(ConnectTest, UnknownIdentifierRaisesNotConnected) {
    Cam cam;
    try {
        cam.Connect("nope");
        FAIL() << "no exception";
    } catch (const NotConnectedException& e) {
        EXPECT_STREQ(e.GetDescription(), "NotConnectedException: No device with 'nope' found.");
    }
    EXPECT_FALSE(cam.IsConnected());
}

// A connect whose start of acquisition fails closes the device and gives it back, also when its
// stream then refuses to stop: the next connect starts clean.
TEST_F(ConnectTest, FailedAcquisitionStartRollsTheConnectBack) {
    for (const int stopFailures : {0, 2}) {
        SCOPED_TRACE(stopFailures);
        Sim::FailCall("Node::Execute", 1, "AcquisitionStart");
        if (stopFailures != 0) {
            Sim::FailCall("DataStream::StopAcquisition", stopFailures);
        }
        Cam cam;
        try {
            cam.Connect("S1");
            ADD_FAILURE() << "no exception";
        } catch (const NoAccessException& e) {
            EXPECT_STREQ(e.GetDescription(), "NoAccessException: Start acquisition not possible.");
        }
        EXPECT_FALSE(cam.IsConnected());
        EXPECT_FALSE(cam.IsStreaming());
        EXPECT_FALSE(DeviceOpen());

        EXPECT_EQ(camtest::FailureOf([&] { cam.Connect("S1"); }), "no exception");
        EXPECT_TRUE(cam.IsConnected());
        EXPECT_TRUE(cam.IsStreaming());
        EXPECT_FALSE(cam.GetImage(5000).IsEmpty());
    }
}

// A data stream that refuses to start: no receive thread, no "AcquisitionStart", and
// the connect fails.
TEST_F(ConnectTest, StreamThatRefusesToStartFailsTheConnect) {
    Sim::FailCall("DataStream::StartAcquisitionContinuous", 1);
    Cam cam;
    EXPECT_THROW(cam.Connect("S1"), NoAccessException);
    EXPECT_FALSE(cam.IsConnected());
    EXPECT_FALSE(cam.IsStreaming());
    EXPECT_EQ(AcquisitionStarts(), 0u);

    cam.Connect("S1");
    EXPECT_TRUE(cam.IsStreaming());
    EXPECT_EQ(AcquisitionStarts(), 1u);
}

TEST_F(ConnectTest, ConsumerFailureWhileConnectingGivesFeatureAccessExceptionAndFreesTheDevice) {
    Sim::FailCall("Device::GetRemoteNodeList", 1);
    Cam cam;
    try {
        cam.Connect("S1");
        FAIL() << "no exception";
    } catch (const FeatureAccessException& e) {
        EXPECT_STREQ(e.GetDescription(), "FeatureAccessException: Could not create feature list.");
    }
    EXPECT_FALSE(cam.IsConnected());
    EXPECT_FALSE(DeviceOpen());
    Cam other;
    other.Connect("S1");
    EXPECT_TRUE(other.IsStreaming());
}

class ImageCounter : public ZylImageCallback {
public:
    std::atomic<int> images{0};
    void ImageCallback(const Image&) override { ++images; }
};

// A connect that fails in set-up leaves the copies on one connection, with the image callback.
TEST_F(ConnectTest, FailedSetUpKeepsTheCopiesAndTheImageCallbackTogether) {
    ImageCounter counter;  // outlives the cameras
    Cam cam;
    cam.EnableImageCallback(counter);
    Cam copy(cam);
    Sim::FailCall("Device::GetRemoteNodeList", 1);
    EXPECT_THROW(cam.Connect("S1"), FeatureAccessException);
    EXPECT_FALSE(copy.IsConnected());

    cam.Connect("S1");
    EXPECT_TRUE(copy.IsConnected());
    EXPECT_TRUE(WaitUntil([&] { return counter.images.load() > 0; }));
    copy.Disconnect();
    EXPECT_FALSE(cam.IsConnected());
    copy.Connect("S1");
    EXPECT_TRUE(cam.IsConnected());
    cam.DisableImageCallback();
}

TEST_F(ConnectTest, DisconnectClosesTheDeviceAndFreesItForOthers) {
    Cam cam;
    cam.Connect("S1");
    Cam copy(cam);
    copy.Disconnect();
    EXPECT_FALSE(cam.IsConnected());
    EXPECT_FALSE(cam.IsStreaming());
    EXPECT_FALSE(DeviceOpen());

    Cam other;
    other.Connect("S1");
    EXPECT_TRUE(other.IsStreaming());
    // Reconnecting the first camera finds the device taken.
    EXPECT_THROW(cam.Connect("S1"), NotConnectedException);
}

// A camera destroyed after its disconnect must not free the device that another camera
// took in between.
TEST_F(ConnectTest, DestroyingADisconnectedCameraLeavesTheNextOwnerAlone) {
    auto first = std::make_unique<Cam>();
    first->Connect("S1");
    first->Disconnect();
    Cam second;
    second.Connect("S1");
    first.reset();

    Cam third;
    EXPECT_THROW(third.Connect("S1"), NotConnectedException);
    EXPECT_TRUE(second.IsStreaming());
    Sim::Unplug(id);
    // The removal is announced only after the plug-and-play thread let go of the camera: waiting
    // for it keeps the camera (and its claim on the device) from outliving this test.
    EXPECT_EQ(NextPnPEvent(second), "DeviceRemoved");
    EXPECT_FALSE(second.IsOnline());
}

TEST_F(ConnectTest, UnplugAndReplugTakeTheCameraOfflineAndBack) {
    Cam cam;
    cam.Connect("S1");
    cam.ClearPnPEvents();
    for (uint64_t cycle = 1; cycle <= 2; ++cycle) {
        Sim::Unplug(id);
        EXPECT_EQ(NextPnPEvent(cam), "DeviceRemoved");
        EXPECT_TRUE(cam.IsConnected());
        EXPECT_FALSE(cam.IsOnline());
        EXPECT_EQ(cam.GetOfflineCount(), cycle);
        try {
            cam.GetImage(0);
            FAIL() << "no exception";
        } catch (const NoAccessException& e) {
            EXPECT_STREQ(e.GetDescription(), "NoAccessException: Device is offline!");
        }
        // The stored description is given while the device is away.
        EXPECT_STREQ(cam.GetInfo().GetSerialNumber().c_str(), "S1");

        Sim::Replug(id);
        EXPECT_EQ(NextPnPEvent(cam), "DeviceAdded");
        EXPECT_TRUE(cam.IsOnline());
        EXPECT_TRUE(cam.IsStreaming());
        EXPECT_FALSE(cam.GetImage(5000).IsEmpty());
    }
}

// A failed re-initialisation on replug gives back its counted stop and closes the
// device, so the next replug brings the camera back streaming.
TEST_F(ConnectTest, FailedGoingOnlineRecoversAtTheNextReplug) {
    Cam cam;
    cam.Connect("S1");
    cam.ClearPnPEvents();
    Sim::Unplug(id);
    EXPECT_EQ(NextPnPEvent(cam), "DeviceRemoved");

    Sim::FailCall("DataStream::StartAcquisitionContinuous", 1);
    Sim::Replug(id);
    EXPECT_EQ(NextPnPEvent(cam), "DeviceAdded");
    EXPECT_FALSE(cam.IsOnline());
    EXPECT_FALSE(cam.IsStreaming());
    EXPECT_FALSE(DeviceOpen());

    EXPECT_EQ(cam.GetOfflineCount(), 1u);

    // The camera was offline already, yet this removal counts as well.
    Sim::Unplug(id);
    EXPECT_EQ(NextPnPEvent(cam), "DeviceRemoved");
    EXPECT_EQ(cam.GetOfflineCount(), 2u);
    Sim::Replug(id);
    EXPECT_EQ(NextPnPEvent(cam), "DeviceAdded");
    EXPECT_TRUE(cam.IsOnline());
    EXPECT_TRUE(cam.IsStreaming());
    EXPECT_FALSE(cam.GetImage(5000).IsEmpty());
    EXPECT_EQ(cam.GetOfflineCount(), 2u);
}

// A device that another application holds when it comes back is reported as added, yet the camera
// stays offline until a replug finds the device free.
TEST_F(ConnectTest, DeviceHeldByAnotherApplicationAtReplugIsAddedButStaysOffline) {
    Cam cam;
    cam.Connect("S1");
    cam.ClearPnPEvents();
    Sim::Unplug(id);
    EXPECT_EQ(NextPnPEvent(cam), "DeviceRemoved");

    Sim::SetOpenedByOther(id, true);
    Sim::Replug(id);
    EXPECT_EQ(NextPnPEvent(cam), "DeviceAdded");
    EXPECT_TRUE(cam.IsConnected());
    EXPECT_FALSE(cam.IsOnline());
    EXPECT_THROW(cam.GetImage(0), NoAccessException);

    Sim::SetOpenedByOther(id, false);
    Sim::Unplug(id);
    EXPECT_EQ(NextPnPEvent(cam), "DeviceRemoved");
    Sim::Replug(id);
    EXPECT_EQ(NextPnPEvent(cam), "DeviceAdded");
    EXPECT_TRUE(cam.IsOnline());
    EXPECT_FALSE(cam.GetImage(5000).IsEmpty());
}

// A stream that cannot be stopped when the device goes away still ends with the device,
// so acquisition starts again at the replug.
TEST_F(ConnectTest, UnstoppableStreamOfALostDeviceRestartsAtReplug) {
    Cam cam;
    cam.Connect("S1");
    cam.ClearPnPEvents();
    Sim::FailCall("DataStream::StopAcquisition", 1);
    Sim::Unplug(id);
    EXPECT_EQ(NextPnPEvent(cam), "DeviceRemoved");
    EXPECT_FALSE(cam.IsStreaming());
    Sim::Replug(id);
    EXPECT_EQ(NextPnPEvent(cam), "DeviceAdded");
    EXPECT_TRUE(cam.IsStreaming());
    EXPECT_FALSE(cam.GetImage(5000).IsEmpty());
}

// The only object of a camera, which its plug-and-play callback deletes at the unplug.
struct DroppedAtUnplug : ZylEventCallback {
    std::mutex mutex;
    std::condition_variable changed;
    std::unique_ptr<Cam> owned;
    bool dropped = false;

    void EventCallback(const ZylEvent& event) override {
        if (std::string(event.GetName().c_str()) != "DeviceRemoved") {
            return;
        }
        std::unique_ptr<Cam> last = Take();
        last.reset();
        std::lock_guard<std::mutex> lock(mutex);
        dropped = true;
        changed.notify_all();
    }
    std::unique_ptr<Cam> Take() {
        std::lock_guard<std::mutex> lock(mutex);
        return std::move(owned);
    }
    bool AwaitDrop() {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10), [this] { return dropped; });
    }
};

// A camera dropped at an unplug ends on a thread of its own, its loader retiring with it, while the
// device comes back and a new camera connects it (often on a new loader): the new camera hears the
// next unplug. Replugged 0 to 4 ms after the drop, while that ending is most likely under way.
// Rounds until a deadline (sanitizer builds run fewer).
TEST_F(ConnectTest, ACameraConnectedRightAfterAReplugHearsTheNextUnplug) {
    // Each callback is kept to the end: its call may still be returning when the next round begins.
    std::vector<std::unique_ptr<DroppedAtUnplug>> callbacks;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (int round = 0; round < 60 && std::chrono::steady_clock::now() < end; ++round) {
        callbacks.push_back(std::make_unique<DroppedAtUnplug>());
        DroppedAtUnplug& callback = *callbacks.back();
        callback.owned = std::make_unique<Cam>();
        callback.owned->Connect("S1");
        callback.owned->EnablePnPEventCallback(callback);
        Sim::Unplug(id);
        if (!callback.AwaitDrop()) {
            const std::unique_ptr<Cam> missed = callback.Take();
            ADD_FAILURE() << "round " << round << ": the unplug did not reach the camera; online "
                          << missed->IsOnline() << ", offline count " << missed->GetOfflineCount();
            Sim::Replug(id);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(round % 5));
        Sim::Replug(id);
    }
}

// Connects of different cameras at the same time: one camera's rescan must not hide the
// devices from another camera's search. Rounds until a deadline, each on a fresh loader.
TEST_F(ConnectTest, CamerasConnectingAtOnceEachFindTheirDevice) {
    const std::vector<std::string> serials = {"S1", "S2", "S3"};
    world.AddCamera("S2");
    world.AddCamera("S3");
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (int round = 0; round < 40 && std::chrono::steady_clock::now() < end; ++round) {
        std::vector<Cam> cams(serials.size());
        std::vector<std::string> failures(serials.size());
        std::atomic<size_t> ready{0};
        {
            std::vector<std::thread> connecting;
            for (size_t i = 0; i < serials.size(); ++i) {
                connecting.emplace_back([&, i] {
                    ++ready;
                    while (ready.load() < serials.size()) {
                        std::this_thread::yield();
                    }
                    failures[i] = camtest::FailureOf([&] { cams[i].Connect(serials[i].c_str()); });
                });
            }
            for (std::thread& thread : connecting) {
                thread.join();
            }
        }
        for (size_t i = 0; i < serials.size(); ++i) {
            ASSERT_EQ(failures[i], "no exception") << serials[i] << " in round " << round;
        }
    }
}

TEST_F(ConnectTest, CopiesShareTheConnection) {
    Cam before;
    Cam cam;
    before = cam;  // shares the connection made later
    cam.Connect("S1");
    EXPECT_TRUE(before.IsConnected());
    // Each copy has its own typed table over the shared camera.
    Cam copy(cam);
    EXPECT_NE(&copy.f(), &cam.f());
    cam.f().ExposureTime.Set(1234.0);
    EXPECT_DOUBLE_EQ(copy.f().ExposureTime.Get(), 1234.0);

    Cam unconnected;
    before = unconnected;
    EXPECT_FALSE(before.IsConnected());
    EXPECT_TRUE(cam.IsConnected());
}

TEST_F(ConnectTest, LibraryVersion) { EXPECT_STREQ(CamBase::GetLibraryVersion().c_str(), "1.6.0"); }

}  // namespace
