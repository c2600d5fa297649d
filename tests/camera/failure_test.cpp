// One consumer call that fails once: every operation either raises and leaves the camera as it
// was, or succeeds with a state that says what is true, and a retry succeeds.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "camera/camera_test_world.h"
#include "tarvex2/tarvex2.h"
#include "vireon/vireon.h"

using namespace Vireon;
using camtest::FailureOf;
using camtest::WaitUntil;
namespace Sim = TARVEX2::Sim;

namespace {

constexpr const char* kNoException = "no exception";

class OneFailureTest : public ::testing::Test {
protected:
    camtest::World world;
    std::string id = world.AddCamera("S1");
    // Keeps the device loader alive across the rows: what a failed row kept stays kept.
    Cam keeper;

    bool DeviceOpen() { return Sim::FindDevice(id)->IsOpen(); }

    // Whether images come: the camera streams and a poll gets one.
    static bool ImagesCome(Cam& cam) { return cam.IsStreaming() && !cam.GetImage(5000).IsEmpty(); }
};

// ---------------------------------------------------------------- connect

// The consumer calls that a connect makes on the connecting thread.
const char* const kConnectCalls[] = {
    "SystemList::GetInstance", "SystemList::Refresh", "System::GetTLType", "System::GetVendor",
    "System::IsOpen", "System::GetInterfaces", "System::GetNodeList", "InterfaceList::Refresh",
    "Interface::IsOpen", "Interface::GetTLType", "Interface::GetDisplayName", "Interface::GetDevices",
    "Interface::GetNodeList", "Interface::GetParent", "DeviceList::Refresh", "Device::GetID", "Device::IsOpen",
    "Device::Open", "Device::GetParent", "Device::GetModel", "Device::GetSerialNumber", "Device::GetVendor",
    "Device::GetTLType", "Device::GetRemoteNodeList", "Device::GetNodeList", "Device::GetRemoteNode",
    "Device::GetDataStreams", "Device::RegisterDeviceEvent", "Device::RegisterDeviceEventHandler",
    "GenericFirmwareUpdate::GenericFirmwareUpdate", "DataStreamList::Refresh", "DataStream::IsOpen",
    "DataStream::Open", "DataStream::GetNodeList", "DataStream::GetBufferList",
    "DataStream::StartAcquisitionContinuous", "BufferList::clear", "BufferList::DiscardAllBuffers",
    "BufferList::Add", "BufferList::FlushAllToInputQueue", "Node::Execute", "Node::GetBool",
    "Node::GetImplemented", "Node::GetInt", "Node::GetIntInc", "Node::GetIntMax", "Node::GetIntMin",
    "Node::GetInterface", "Node::GetName", "Node::GetNodeList", "Node::GetString", "Node::GetValue",
    "Node::IsReadable", "Node::SetInt", "NodeMap::GetNode", "NodeMap::GetNodePresent", "NodeMap::find",
};

// Each consumer call of a connect fails once, and then throughout the connect: the connect either raises, leaving the camera
// unconnected and the device closed and free (a new object connects it while the failed one is
// still there), or it streams. Then the same object connects, and so does a new one.
TEST_F(OneFailureTest, ConnectWithOneFailedCallRaisesOrStreamsAndARetryConnects) {
    // Failing every call of that name while the connect runs also reaches the camera's own call
    // where the device search makes the same call before it.
    for (const int times : {1, -1})
    for (const char* call : kConnectCalls) {
        SCOPED_TRACE(std::string(call) + (times == 1 ? " once" : " throughout"));
        {
            Cam cam;
            Sim::ResetCallCounts();
            Sim::FailCall(call, times);
            const std::string failure = FailureOf([&] { cam.Connect("S1"); });
            const bool made = Sim::CallCount(call) != 0;
            Sim::ClearFaults();
            if (!made) {
                ADD_FAILURE() << "the call is no longer part of a connect";
                continue;
            }
            if (failure == kNoException) {
                EXPECT_TRUE(ImagesCome(cam));
            } else {
                EXPECT_FALSE(cam.IsConnected()) << failure;
                EXPECT_FALSE(cam.IsStreaming()) << failure;
                EXPECT_FALSE(DeviceOpen()) << failure;
                {
                    // The device is free: another object takes it, and gives it back.
                    Cam other;
                    EXPECT_EQ(FailureOf([&] { other.Connect("S1"); }), kNoException) << "after " << failure;
                }
                EXPECT_EQ(FailureOf([&] { cam.Connect("S1"); }), kNoException) << "after " << failure;
                EXPECT_TRUE(ImagesCome(cam)) << "after " << failure;
            }
        }
        Cam other;
        EXPECT_EQ(FailureOf([&] { other.Connect("S1"); }), kNoException);
        EXPECT_TRUE(ImagesCome(other));
    }
}

// A connect whose stream set-up fails raises as a refused start does and leaves nothing connected.
TEST_F(OneFailureTest, ConnectWhoseStreamSetUpFailsRaisesThatAcquisitionCannotStart) {
    for (const char* call : {"DataStream::Open", "Device::GetDataStreams", "DataStream::GetBufferList",
                             "BufferList::clear", "BufferList::DiscardAllBuffers"}) {
        SCOPED_TRACE(call);
        Cam cam;
        Sim::FailCall(call, 1);
        try {
            cam.Connect("S1");
            ADD_FAILURE() << "no exception";
        } catch (const NoAccessException& e) {
            EXPECT_STREQ(e.GetDescription(), "NoAccessException: Start acquisition not possible.");
        } catch (const ZylException& e) {
            ADD_FAILURE() << e.GetDescription();
        }
        Sim::ClearFaults();
        EXPECT_FALSE(cam.IsConnected());
        EXPECT_FALSE(DeviceOpen());
    }
}

// ---------------------------------------------------------------- the receive thread

// A call of the receive thread that fails once: images keep coming, and a level-4 line tells of it.
TEST_F(OneFailureTest, ReceiveThreadKeepsReceivingAfterOneFailedCall) {
    for (const char* call : {"DataStream::GetFilledBuffer", "Buffer::GetIsIncomplete", "DataStream::GetIsGrabbing"}) {
        SCOPED_TRACE(call);
        camtest::TraceRecorder trace;
        Cam cam;
        cam.Connect("S1");
        ASSERT_TRUE(ImagesCome(cam));
        Sim::FailCall(call, 1);
        // The line comes once the failed call was made (a call count may show the call before it
        // met the fault); then images must come again.
        EXPECT_TRUE(WaitUntil([&] { return trace.Contains("Receiving goes on after a failed call"); }));
        Sim::ClearFaults();
        cam.ClearImages();
        EXPECT_TRUE(ImagesCome(cam));
    }
}

// ---------------------------------------------------------------- operations that restart acquisition

struct Operation {
    const char* name;
    // Readies the connected camera; runs before the failure is armed.
    std::function<void(Cam&, std::vector<std::unique_ptr<BufferBase>>&)> prepare;
    std::function<void(Cam&, std::vector<std::unique_ptr<BufferBase>>&)> run;
    // Whether the camera streams once the operation succeeded.
    bool streamsAfter;
};

void AddBuffers(Cam& cam, std::vector<std::unique_ptr<BufferBase>>& buffers, int count) {
    for (int i = 0; i < count; ++i) {
        buffers.push_back(std::make_unique<BufferBase>());
        cam.AddUserBuffer(buffers.back().get());
    }
}

const Operation kOperations[] = {
    {"StopStreaming", [](Cam&, auto&) {}, [](Cam& cam, auto&) { cam.StopStreaming(); }, false},
    {"SetImageBufferCount", [](Cam&, auto&) {}, [](Cam& cam, auto&) { cam.SetImageBufferCount(5); }, true},
    {"SetUserBufferMode", [](Cam& cam, auto& buffers) { AddBuffers(cam, buffers, 4); },
     [](Cam& cam, auto&) { cam.SetUserBufferMode(true); }, true},
    {"AddUserBuffer",
     [](Cam& cam, auto& buffers) {
         AddBuffers(cam, buffers, 3);
         cam.SetUserBufferMode(true);
     },
     [](Cam& cam, auto& buffers) { AddBuffers(cam, buffers, 1); }, true},
    {"RevokeUserBuffer",
     [](Cam& cam, auto& buffers) {
         AddBuffers(cam, buffers, 4);
         cam.SetUserBufferMode(true);
     },
     [](Cam& cam, auto& buffers) { cam.RevokeUserBuffer(buffers.front().get()); }, true},
    {"SetFeature", [](Cam&, auto&) {}, [](Cam& cam, auto&) { cam.SetFeature("ExposureTime", 2000.0); }, true},
};

// The consumer calls of a stop and a start of acquisition, and of announcing and revoking buffers.
const char* const kRestartCalls[] = {
    "Node::Execute", "DataStream::StopAcquisition", "Device::GetDataStreams", "DataStream::IsOpen",
    "DataStream::GetBufferList", "BufferList::DiscardAllBuffers", "BufferList::clear", "Device::GetRemoteNode",
    "NodeMap::GetNode", "Node::GetInt", "Device::GetNodeList", "NodeMap::GetNodePresent", "BufferList::Add",
    "BufferList::FlushAllToInputQueue", "DataStream::StartAcquisitionContinuous", "DataStream::GetSegmentCount",
    "BufferList::RevokeBuffer", "Buffer::QueueBuffer", "Node::GetInterface", "Node::GetDoubleMin",
    "Node::GetDoubleMax", "Node::SetDouble",
};

// Each consumer call of each operation fails once. The operation raises and the camera streams as
// before, or it succeeds and IsStreaming says whether images come; either way StartStreaming (the
// documented way back after a failed restart) or a retry of the operation brings images.
TEST_F(OneFailureTest, OperationWithOneFailedCallRaisesOrSaysWhetherItStreams) {
    for (const Operation& operation : kOperations) {
        for (const char* call : kRestartCalls) {
            SCOPED_TRACE(std::string(operation.name) + " with " + call);
            std::vector<std::unique_ptr<BufferBase>> buffers;  // outlive the camera
            Cam cam;
            cam.Connect("S1");
            operation.prepare(cam, buffers);
            ASSERT_TRUE(ImagesCome(cam));
            Sim::ResetCallCounts();
            Sim::FailCall(call, 1);
            const std::string failure = FailureOf([&] { operation.run(cam, buffers); });
            const bool made = Sim::CallCount(call) != 0;
            Sim::ClearFaults();
            if (!made) {
                continue;  // not a call of this operation
            }
            if (failure != kNoException) {
                EXPECT_TRUE(ImagesCome(cam)) << "raised " << failure << ", yet the state changed";
                EXPECT_EQ(FailureOf([&] { operation.run(cam, buffers); }), kNoException);
            } else if (operation.streamsAfter && cam.IsStreaming()) {
                EXPECT_FALSE(cam.GetImage(5000).IsEmpty()) << "streaming, yet no image comes";
            } else {
                EXPECT_FALSE(cam.IsStreaming());
            }
            cam.ClearImages();
            cam.StartStreaming();
            EXPECT_TRUE(ImagesCome(cam)) << "no way back";
        }
    }
}

// ---------------------------------------------------------------- leaving update mode

// The consumer calls with which leaving update mode opens the device afresh.
const char* const kReopenCalls[] = {
    "GenericFirmwareUpdate::DisableUpdateMode", "Device::Close", "Device::GetID", "Device::IsOpen",
    "Device::Open", "Device::GetModel", "Device::GetSerialNumber", "Device::GetVendor", "Device::GetTLType",
    "Device::GetRemoteNodeList", "Device::GetNodeList", "Device::GetRemoteNode", "Device::GetDataStreams",
    "Device::RegisterDeviceEvent", "Device::RegisterDeviceEventHandler", "Interface::GetNodeList",
    "Interface::GetParent", "System::GetNodeList", "DataStreamList::Refresh", "DataStream::IsOpen",
    "DataStream::Open", "DataStream::GetNodeList", "DataStream::GetBufferList",
    "DataStream::StartAcquisitionContinuous", "BufferList::clear", "BufferList::DiscardAllBuffers",
    "BufferList::Add", "BufferList::FlushAllToInputQueue", "Node::Execute", "Node::GetImplemented",
    "Node::GetInt", "Node::GetName", "Node::GetNodeList", "Node::GetString", "Node::GetValue",
    "Node::IsReadable", "NodeMap::GetNode", "NodeMap::GetNodePresent", "NodeMap::find",
};

// Each consumer call of leaving update mode fails once on a plugged camera: DisableUpdateMode
// either brings the camera back online and streaming, or raises and says it is offline; then a
// retry brings it back, and it enters update mode again.
TEST_F(OneFailureTest, LeavingUpdateModeWithOneFailedCallRaisesOrStreamsAndARetryStreams) {
    Cam cam;
    for (const char* call : kReopenCalls) {
        SCOPED_TRACE(call);
        // Each row on a connection of its own.
        cam.Disconnect();
        cam.Connect("S1");
        CamUpdate update = cam.GetUtils().camUpdate;
        ASSERT_EQ(FailureOf([&] { update.EnableUpdateMode(false); }), kNoException);
        Sim::ResetCallCounts();
        Sim::FailCall(call, 1);
        const std::string failure = FailureOf([&] { update.DisableUpdateMode(); });
        const bool made = Sim::CallCount(call) != 0;
        Sim::ClearFaults();
        if (!made) {
            ADD_FAILURE() << "the call is no longer part of leaving update mode";
        }
        if (failure == kNoException) {
            EXPECT_TRUE(cam.IsOnline());
            EXPECT_TRUE(ImagesCome(cam));
            continue;
        }
        EXPECT_EQ(failure.rfind("NoAccessException: ", 0), 0u) << failure;
        EXPECT_FALSE(cam.IsOnline() && ImagesCome(cam)) << "raised " << failure << ", yet it streams";
        EXPECT_EQ(FailureOf([&] { update.DisableUpdateMode(); }), kNoException) << "after " << failure;
        EXPECT_TRUE(cam.IsOnline()) << "after " << failure;
        EXPECT_TRUE(ImagesCome(cam)) << "after " << failure;
        EXPECT_EQ(FailureOf([&] { update.EnableUpdateMode(false); }), kNoException) << "after " << failure;
        EXPECT_EQ(FailureOf([&] { update.DisableUpdateMode(); }), kNoException) << "after " << failure;
    }
}

// ---------------------------------------------------------------- online state

// A poll that raised "Device is offline!" for a removal under way: IsOnline says false from then on.
TEST_F(OneFailureTest, IsOnlineIsFalseOnceAPollRaisedThatTheDeviceIsOffline) {
    Cam cam;
    cam.Connect("S1");
    cam.ClearPnPEvents();
    int onlineAfterRaise = 0;
    int rounds = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (; rounds < 30 && std::chrono::steady_clock::now() < end; ++rounds) {
        ASSERT_TRUE(ImagesCome(cam));
        std::string raised;
        std::atomic<bool> online{false};
        std::thread grab([&] {
            for (;;) {
                try {
                    cam.GetImage(10000);
                } catch (const ZylException& e) {
                    raised = e.GetDescription();
                    online = cam.IsOnline();
                    return;
                }
            }
        });
        Sim::Unplug(id);
        grab.join();
        EXPECT_EQ(raised, "NoAccessException: Device is offline!");
        onlineAfterRaise += online ? 1 : 0;
        EXPECT_TRUE(camtest::AwaitPnPEvent(cam, "DeviceRemoved"));
        Sim::Replug(id);
        EXPECT_TRUE(camtest::AwaitPnPEvent(cam, "DeviceAdded"));
    }
    EXPECT_EQ(onlineAfterRaise, 0) << "of " << rounds << " rounds";
}

}  // namespace
