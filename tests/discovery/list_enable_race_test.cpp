// An EnablePnPEventCallback on the camera list that a Cleanup overtakes. A process of its own:
// Cleanup detaches the process-wide list for good.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "core/EventInternal.h"
#include "core/ZylEventRepeater.h"
#include "discovery/CTarvex2Loader.h"
#include "discovery/CamInfoListData.h"
#include "discovery/TARVEX2Interface.h"
#include "line_gate.h"
#include "sim_world.h"
#include "vireon/CamInfoList.h"
#include "vireon/ZylException.h"
#include "vireon/ZylTrace.h"
#include "vireon/ZylTraceCallback.h"
#include "wait_for.h"

namespace discovery_test {
namespace {

class CountingCallback : public Vireon::ZylEventCallback {
public:
    void EventCallback(const Vireon::ZylEvent&) override { ++calls; }
    std::atomic<int> calls{0};
};

// An event manager's own mutex, which filing and removing a callback take: a test holds it to
// order an enable against a Cleanup.
struct ManagerMutex : ZylEventManager {
    static Mutex& Of(ZylEventManager& manager) { return manager.*(&ManagerMutex::eventsMutex); }
};

TARVEX2Interface& Holder() { return TARVEX2Interface::GetInstance(); }

// The enable took its share of the loader before the Cleanup and files its callback after the
// Cleanup took the list's callbacks out. No call of it may start once Cleanup has returned.
TEST(CamInfoListEnableRaceTest, NoCallOfAnEnableThatRacedCleanupStartsAfterCleanupReturned) {
    SimWorld world;
    SimWorld::UsbCamera(SimWorld::Interface(SimWorld::Producer("U3V")), "1");
    // A user of its own keeps the loader, and its repeater, past the list's Cleanup.
    std::shared_ptr<CTarvex2Loader> user = Holder().Connect();
    ZylEventRepeater& repeater = *user->GetEventRepeater();
    CountingCallback late;
    {
        CamInfoListData data;
        const long users = user.use_count();

        Mutex& filing = ManagerMutex::Of(repeater);
        filing.lock();
        std::thread enabler([&] {
            try {
                data.EnablePnPEventCallback(&late);
            } catch (const Vireon::NoAccessException&) {
                // Cleanup came first
            }
        });
        ASSERT_TRUE(WaitFor([&] { return user.use_count() == users + 1; }));  // the enable holds its share
        std::thread cleaner([&] { data.Cleanup(); });
        // Time for the Cleanup to detach the list and take its callbacks out, unless the enable holds
        // it back: only whether the race shows depends on it.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // Keeps an enable that filed before looking at the list from taking its callback out again.
        const bool listHeld = data.loaderMutex.try_lock();
        filing.unlock();
        cleaner.join();

        // An event once Cleanup has returned: the witness of its key runs after the all-keys callback.
        CountingCallback witness;
        repeater.EnableEventCallback(&witness, "witness");
        repeater.AddEvent(std::make_shared<EventInternal>("DeviceArrived", 1, "witness"));
        EXPECT_TRUE(WaitFor([&] { return witness.calls.load() > 0; }));
        if (listHeld) {
            data.loaderMutex.unlock();
        }
        enabler.join();
        repeater.DisableEventCallback("witness");
    }
    EXPECT_EQ(late.calls.load(), 0) << "the enable's callback was called after Cleanup returned";
    user.reset();
    Holder().Disconnect();
    EXPECT_TRUE(WaitFor([] { return Holder().GetActiveLoader().expired(); }));
}

// The enable found the list attached, then the Cleanup ran to its end: the enable raises as every
// operation after Cleanup does, and files nothing.
TEST(CamInfoListEnableRaceTest, AnEnableThatCleanupOvertookRaisesNotInitialized) {
    SimWorld world;
    const std::string hub = SimWorld::Interface(SimWorld::Producer("U3V"));
    const std::string camera = SimWorld::UsbCamera(hub, "1");
    Vireon::CamInfoList& list = Vireon::CamInfoList::Get();
    ASSERT_EQ(list.size(), 1u);
    CountingCallback callback;
    std::string raised = "nothing";
    {
        // Its trace line comes after the enable's check of the list and before it files.
        LineGate gate("Vireon::CamInfoList::EnablePnPEventCallback; Called with");
        std::thread enabler([&] {
            try {
                list.EnablePnPEventCallback(callback);
            } catch (const Vireon::NoAccessException& failure) {
                raised = failure.GetDescription();
            }
        });
        ASSERT_TRUE(WaitFor([&] { return gate.Reached(); }));
        list.Cleanup();
        gate.Open();
        enabler.join();
    }
    EXPECT_EQ(raised, "NoAccessException: CamInfoList is not initialized!");
    EXPECT_EQ(callback.calls.load(), 0);
    EXPECT_TRUE(WaitFor([] { return Holder().GetActiveLoader().expired(); }));
}

}  // namespace
}  // namespace discovery_test
