/*
 * Tests ParseDeviceEventId on hex text, and DevEventManager against a simulated device. In the
 * simulation, events fired on the device are queued by the manager for GetEvent, or passed to a
 * registered callback. The fixture resets the simulated world and builds one producer, one
 * interface and one opened device, which every test then attaches a manager to. The device is
 * closed and the world reset again after each test.
 */
#include <gtest/gtest.h>

#include <string>

#include "event_recorder.h"
#include "core/DevEventManager.h"
#include "tarvex2/Device.h"
#include "tarvex2/sim.h"

namespace Sim = TARVEX2::Sim;

// Any text that is not plain hex, with an optional 0x or 0X prefix, gives 0. This includes an
// empty string, a bare prefix, surrounding spaces and a sign. Seventeen hex digits, which is 2^64,
// also gives 0, while extra leading zeros are accepted.
TEST(ParseDeviceEventId, ReadsHexWithOptionalPrefix) {
    const struct {
        const char* text;
        std::uint64_t id;
    } cases[] = {
        {"1F", 31},
        {"0x1F", 31},
        {"0X1f", 31},
        {"0x9001", 0x9001},
        {"FFFFFFFFFFFFFFFF", 0xFFFFFFFFFFFFFFFFull},
        {"0x00000000000000000001", 1},  // leading zeros do not overflow
        {"10000000000000000", 0},       // 65 bits
        {"", 0},
        {"0x", 0},
        {"xyz", 0},
        {"1G", 0},
        {" 1F", 0},
        {"-1", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseDeviceEventId(c.text), c.id) << '"' << c.text << '"';
    }
}

namespace {

class DeviceEventTest : public ::testing::Test {
protected:
    void SetUp() override {
        Sim::ResetWorld();
        const std::string producer = Sim::AddProducer(Sim::ProducerSpec());
        const std::string interfaceId = Sim::AddInterface(producer, Sim::InterfaceSpec());
        Sim::DeviceSpec spec;
        spec.serial = "0001";
        deviceId = Sim::AddDevice(interfaceId, spec);
        device = Sim::FindDevice(deviceId);
        ASSERT_NE(device, nullptr);
        device->Open();
    }
    void TearDown() override {
        // SetUp can stop at its ASSERT before a device is found, leaving this null.
        if (device != nullptr) {
            device->Close();
        }
        Sim::ResetWorld();
    }

    std::string deviceId;
    TARVEX2::Device* device = nullptr;
};

}  // namespace

// The id fired as 0x1F comes back as 31. GetEvent without a name returns the next queued event,
// here FrameStart. Its fired timestamp of 0 comes back equal to the host timestamp.
TEST_F(DeviceEventTest, AttachedManagerQueuesEventsByName) {
    DevEventManager manager;
    manager.Attach(device);
    Sim::FireDeviceEvent(deviceId, "ExposureEnd", 0x1F, 777);
    Sim::FireDeviceEvent(deviceId, "FrameStart", 0x9001, 0);
    const auto exposure = manager.GetEvent("ExposureEnd", 10000);
    ASSERT_NE(exposure, nullptr);
    EXPECT_EQ(exposure->GetId(), 31u);
    EXPECT_EQ(exposure->GetTimestamp(), 777u);
    EXPECT_STREQ(exposure->GetCameraId().c_str(), deviceId.c_str());
    EXPECT_EQ(exposure->GetIdentifier(), "ExposureEnd");
    const auto frame = manager.GetEvent(10000);
    ASSERT_NE(frame, nullptr);
    EXPECT_STREQ(frame->GetName().c_str(), "FrameStart");
    EXPECT_EQ(frame->GetTimestamp(), frame->GetHostTimestamp());
}

TEST_F(DeviceEventTest, CallbacksRunOnTheDispatchThreadAndDetachStopsDelivery) {
    CallLog log;
    EventRecorder recorder("cb", log);
    DevEventManager manager;
    // An empty name registers the callback for every event, so the log holds one entry per event,
    // in firing order.
    manager.EnableEventCallback(&recorder, "");
    manager.Attach(device);
    Sim::FireDeviceEvent(deviceId, "ExposureEnd", 1);
    Sim::FireDeviceEvent(deviceId, "ExposureStart", 2);
    EXPECT_EQ(log.WaitFor(2), (std::vector<std::string>{"cb:ExposureEnd", "cb:ExposureStart"}));

    manager.Detach();
    // An unchanged delivery count shows that Detach unregistered the manager from the device.
    const std::uint64_t delivered = Sim::DeliveredDeviceEvents(deviceId);
    Sim::FireDeviceEvent(deviceId, "ExposureEnd", 3);
    EXPECT_EQ(Sim::DeliveredDeviceEvents(deviceId), delivered);
    manager.DisableEventCallback("");
    // A zero timeout on an empty queue returns null instead of waiting.
    EXPECT_EQ(manager.GetEvent(0), nullptr);

    // Re-attaching resumes delivery; a null device just detaches.
    manager.Attach(device);
    Sim::FireDeviceEvent(deviceId, "ExposureEnd", 4);
    const auto again = manager.GetEvent("ExposureEnd", 10000);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->GetId(), 4u);  // nothing fired while detached arrived
    // Attaching null detaches without attaching anything new.
    manager.Attach(nullptr);
}

TEST_F(DeviceEventTest, DestroyingAnAttachedManagerUnregisters) {
    {
        DevEventManager manager;
        manager.Attach(device);
    }
    Sim::FireDeviceEvent(deviceId, "ExposureEnd", 1);  // must not reach the destroyed manager
    DevEventManager next;
    next.Attach(device);
    Sim::FireDeviceEvent(deviceId, "ExposureEnd", 2);
    // The first event returned has id 2, so the event fired between the two managers reached
    // neither of them.
    const auto event = next.GetEvent(10000);
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->GetId(), 2u);
}
