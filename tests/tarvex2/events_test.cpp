/*
 * Tests device events that the simulator delivers to an open camera, both through a registered
 * handler and by polling. Each fixture test loads the default simulated world, then discovers and
 * opens one camera; teardown releases the system list. Handler records each event's name, id, time
 * stamp and calling thread into a Received context under its mutex. Atomic counters in Received
 * show when a call is in progress and whether any call starts after the test marks the handler
 * unregistered.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "sim_test_support.h"

using namespace TARVEX2;

namespace {

const char* kCamera = "Harlok-21000001";

// Passed to Handler as the void* context. The vectors and thread are guarded by mutex; the atomics
// are read without it.
struct Received {
    std::mutex mutex;
    std::vector<std::string> names;
    std::vector<std::string> ids;
    std::vector<uint64_t> stamps;
    std::thread::id thread;
    std::atomic<int> running{0};
    // When set, each Handler call sleeps 20 ms, so a test can catch a call while it is running.
    std::atomic<bool> slow{false};
    std::atomic<int> afterUnregister{0};
    std::atomic<bool> unregistered{false};
};

void Handler(void* context, Events::DeviceEvent* event)
{
    auto* r = static_cast<Received*>(context);
    // This is checked before running is raised, so any call that begins after unregistering is
    // counted, however short it is.
    if (r->unregistered)
        ++r->afterUnregister;
    // Paired with the decrement at the end, so a nonzero value means some call is inside Handler
    // right now.
    ++r->running;
    if (r->slow)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    {
        std::lock_guard<std::mutex> lock(r->mutex);
        r->names.push_back(event->GetName().str());
        r->ids.push_back(event->GetId().str());
        r->stamps.push_back(event->GetTimeStamp());
        r->thread = std::this_thread::get_id();
    }
    --r->running;
}

class DeviceEvents : public ::testing::Test {
protected:
    void SetUp() override
    {
        Sim::LoadDefaultWorld();
        device = simtest::Discover(kCamera);
        ASSERT_NE(device, nullptr);
        device->Open();
    }
    void TearDown() override { SystemList::ReleaseInstance(); }
    Device* device = nullptr;
};

TEST_F(DeviceEvents, ArriveOnTheLibrarysThreadWithIdNameAndTimeStamp)
{
    Received r;
    device->RegisterDeviceEvent(Events::EVENTMODE_EVENT_HANDLER);
    device->RegisterDeviceEventHandler(&r, &Handler);
    Sim::FireDeviceEvent(kCamera, "ExposureEnd", 0x9001, 1234);
    Sim::FireDeviceEvent(kCamera, "FrameStart", 0x1F, 99);
    // The test waits on the simulator's delivered count, then unregisters before locking r, so no
    // handler writes while the vectors are compared.
    ASSERT_TRUE(simtest::WaitFor([&] { return Sim::DeliveredDeviceEvents(kCamera) >= 2; }));
    device->UnregisterDeviceEvent();
    std::lock_guard<std::mutex> lock(r.mutex);
    EXPECT_EQ(r.names, (std::vector<std::string>{"ExposureEnd", "FrameStart"}));
    // Ids come back as hex text, so 0x9001 reads as "0x9001" and 0x1F as "0x1F".
    EXPECT_EQ(r.ids, (std::vector<std::string>{"0x9001", "0x1F"}));
    EXPECT_EQ(r.stamps, (std::vector<uint64_t>{1234, 99}));
    EXPECT_NE(r.thread, std::this_thread::get_id());
}

TEST_F(DeviceEvents, NoHandlerCallRunsOrFollowsOnceUnregisterReturns)
{
    Received r;
    r.slow = true;
    device->RegisterDeviceEvent(Events::EVENTMODE_EVENT_HANDLER);
    device->RegisterDeviceEventHandler(&r, &Handler);
    for (int i = 0; i < 5; ++i)
        Sim::FireDeviceEvent(kCamera, "ExposureEnd", i);
    // Five slow events keep the handler busy. UnregisterDeviceEvent is called while one call is
    // inside it and must return only after that call ends.
    ASSERT_TRUE(simtest::WaitFor([&] { return r.running.load() > 0; }));
    device->UnregisterDeviceEvent();
    // Set only after unregistering returns, so every Handler call from here on counts as a late
    // one.
    r.unregistered = true;
    EXPECT_EQ(r.running.load(), 0);
    Sim::FireDeviceEvent(kCamera, "ExposureEnd", 7);
    EXPECT_EQ(r.afterUnregister.load(), 0);
}

TEST_F(DeviceEvents, PollingModeQueuesEventsAndRegisteringNeedsAnOpenDevice)
{
    device->RegisterDeviceEvent(Events::EVENTMODE_POLLING);
    Events::DeviceEvent event;
    // With an empty queue and a timeout of 0, GetDeviceEvent returns false at once.
    EXPECT_FALSE(device->GetDeviceEvent(&event, 0));
    Sim::FireDeviceEvent(kCamera, "AcquisitionStart", 0x9003, 5);
    ASSERT_TRUE(device->GetDeviceEvent(&event, 1000));
    EXPECT_EQ(event.GetName(), "AcquisitionStart");
    device->UnregisterDeviceEvent();
    device->Close();
    EXPECT_THROW(device->RegisterDeviceEvent(Events::EVENTMODE_EVENT_HANDLER), Exceptions::IException);
}

// The context is the Device itself, so the callback unregisters events from inside its own
// delivery.
void UnregisterFromInside(void* context, Events::DeviceEvent*)
{
    auto* d = static_cast<Device*>(context);
    d->UnregisterDeviceEvent();
}

TEST_F(DeviceEvents, UnregisterFromInsideTheHandlerDoesNotDeadlockAndCanRegisterAgain)
{
    device->RegisterDeviceEvent(Events::EVENTMODE_EVENT_HANDLER);
    device->RegisterDeviceEventHandler(device, &UnregisterFromInside);
    // Taken before firing, so the wait below sees this event's delivery and no earlier one.
    const uint64_t before = Sim::DeliveredDeviceEvents(kCamera);
    Sim::FireDeviceEvent(kCamera, "ExposureEnd", 1);
    ASSERT_TRUE(simtest::WaitFor([&] { return Sim::DeliveredDeviceEvents(kCamera) > before; }));
    Received r;
    // Registering again after the handler removed itself must work, and the new handler gets
    // exactly the one later event.
    device->RegisterDeviceEvent(Events::EVENTMODE_EVENT_HANDLER);
    device->RegisterDeviceEventHandler(&r, &Handler);
    Sim::FireDeviceEvent(kCamera, "FrameStart", 2);
    ASSERT_TRUE(simtest::WaitFor([&] {
        std::lock_guard<std::mutex> lock(r.mutex);
        return r.names.size() == 1;
    }));
    device->UnregisterDeviceEvent();
}

} // namespace
