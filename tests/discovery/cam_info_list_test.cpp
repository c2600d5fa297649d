/*
 * Exercises the process-wide Vireon::CamInfoList against a simulated world with one U3V camera and
 * one GigE Vision camera. The tests cover lookup and iteration, what Refresh reports, single
 * failed consumer calls, concurrency with connects and with a waiting GetPnPEvent, and Cleanup.
 * SetUp builds a fresh world for each test and refreshes the singleton, so every test starts from
 * these two cameras. Queued PnP events and the Cleanup state still carry over between tests.
 * Sim::FailCall makes a named consumer call fail a given number of times, until Sim::ClearFaults.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "sim_world.h"
#include "trace_recorder.h"
#include "wait_for.h"
#include "discovery/CTarvex2Loader.h"
#include "discovery/TARVEX2Interface.h"
#include "vireon/Cam.h"
#include "vireon/CamInfoList.h"
#include "vireon/ZylException.h"

// One process-wide camera list: these tests run in declaration order and the last one cleans it up.

namespace discovery_test {
namespace {

using Vireon::CamInfo;
using Vireon::CamInfoList;

// Copies into std::string so EXPECT_EQ compares and prints the text itself.
std::string Text(const Vireon::ZylString& text) { return text.c_str(); }

class CamInfoListTest : public ::testing::Test {
protected:
    void SetUp() override {
        usbHub = SimWorld::Interface(SimWorld::Producer("U3V"));
        gevPort = SimWorld::Interface(SimWorld::Producer("GEV"), "", {{"192.168.1.1", "255.255.255.0"}});
        Sim::DeviceSpec usb;
        usb.serial = "300";
        usb.guid = "GUID-300";
        usb.portId = "port-3";
        usbCamera = Sim::AddDevice(usbHub, usb);
        Sim::DeviceSpec gev;
        gev.serial = "20";
        gev.ip = "192.168.1.20";
        gev.subnetMask = "255.255.255.0";
        gev.gateway = "192.168.1.254";
        gev.mac = "00:30:53:0A:0B:0C";
        gevCamera = Sim::AddDevice(gevPort, gev);
        // Refreshes after both devices exist, so index 0 is the U3V camera and index 1 the GEV
        // camera in every test.
        CamInfoList::Get().Refresh();
    }

    SimWorld world;
    std::string usbHub, gevPort, usbCamera, gevCamera;
};

TEST_F(CamInfoListTest, DescribesCamerasU3VFirst) {
    CamInfoList& list = CamInfoList::Get();
    ASSERT_EQ(list.size(), 2u);
    const CamInfo& usb = list[0];
    EXPECT_EQ(Text(usb.GetTLType()), "U3V");
    EXPECT_EQ(Text(usb.GetId()), usbCamera);
    EXPECT_EQ(Text(usb.GetSerialNumber()), "300");
    EXPECT_EQ(Text(usb.GetUSB3VisionGUID()), "GUID-300");
    EXPECT_EQ(Text(usb.GetUSBPortID()), "port-3");
    // A field of the other transport comes back as an empty string instead of raising.
    EXPECT_EQ(Text(usb.GetGevIpAddress()), "");
    const CamInfo& gev = list[1];
    EXPECT_EQ(Text(gev.GetTLType()), "GEV");
    EXPECT_EQ(Text(gev.GetGevIpAddress()), "192.168.1.20");
    EXPECT_EQ(Text(gev.GetGevSubnetMask()), "255.255.255.0");
    EXPECT_EQ(Text(gev.GetGevGateway()), "192.168.1.254");
    EXPECT_EQ(Text(gev.GetUSB3VisionGUID()), "");

    try {
        // The exception names both the bad index and the current size.
        list[2];
        ADD_FAILURE() << "index past the end";
    } catch (Vireon::FeatureAccessException& failure) {
        EXPECT_STREQ(failure.GetDescription(), "FeatureAccessException: Could not get cam info at '2'! Size is: 2");
    }
}

TEST_F(CamInfoListTest, IteratesAndGivesEmptyDescriptionsPastTheEnd) {
    CamInfoList& list = CamInfoList::Get();
    std::vector<std::string> serials;
    for (const CamInfo& info : list) {
        serials.push_back(Text(info.GetSerialNumber()));
    }
    EXPECT_EQ(serials, (std::vector<std::string>{"300", "20"}));

    Vireon::CamInfoListIterator it = list.begin();
    Vireon::CamInfoListIterator before = it++;
    EXPECT_EQ(Text((*before).GetSerialNumber()), "300");
    EXPECT_EQ(Text((*it).GetSerialNumber()), "20");
    ++it;
    EXPECT_TRUE(it == list.end());
    // Stepping past the end stays equal to end. Dereferencing end, or a default-constructed
    // iterator, gives an empty CamInfo instead of raising.
    ++it;
    EXPECT_TRUE(it == list.end());
    EXPECT_EQ(Text((*it).GetId()), "");
    EXPECT_EQ(Text((*Vireon::CamInfoListIterator()).GetId()), "");
}

TEST_F(CamInfoListTest, RefreshReportsOnlyAChangeOfCount) {
    CamInfoList& list = CamInfoList::Get();
    Sim::Unplug(gevCamera);
    // One camera goes and another comes, so the count stays 2 and Refresh returns false even
    // though the members changed. Only the third camera moves the count to 3 and returns true.
    SimWorld::UsbCamera(usbHub, "301");
    EXPECT_FALSE(list.Refresh());
    SimWorld::UsbCamera(usbHub, "302");
    EXPECT_TRUE(list.Refresh());
    EXPECT_EQ(list.size(), 3u);
}

// A rescan that one failed consumer call cut short hands out no shrunk list as the truth: the
// Refresh raises and the list keeps the cameras it had, or it lists every camera. The next Refresh
// lists them all.
TEST_F(CamInfoListTest, RefreshThatAConsumerCallFailsOnceNeverReportsAShrunkList) {
    // A third camera first, so a rescan that lost any one camera shows up as a size below 3.
    CamInfoList& list = CamInfoList::Get();
    SimWorld::UsbCamera(usbHub, "301");
    ASSERT_TRUE(list.Refresh());
    ASSERT_EQ(list.size(), 3u);
    const char* const calls[] = {"SystemList::Refresh",   "System::GetTLType",     "System::GetInterfaces",
                                 "InterfaceList::Refresh", "Interface::GetDevices", "DeviceList::Refresh",
                                 "Device::GetID"};
    // Each consumer call on the rescan path is made to fail once in turn. Refresh must then either
    // raise with the fixed message or report unchanged, and the size must stay 3 either way.
    for (const char* call : calls) {
        Sim::FailCall(call, 1);
        std::string outcome;
        try {
            outcome = list.Refresh() ? "changed" : "unchanged";
        } catch (const Vireon::NoAccessException& failure) {
            outcome = failure.GetDescription();
        }
        // Cleared before the follow-up Refresh, so that rescan runs clean. It finds all three
        // cameras again and reports no change, because the count is the same.
        Sim::ClearFaults();
        EXPECT_EQ(list.size(), 3u) << call << " failed once: " << outcome;
        EXPECT_NE(outcome, "changed") << call;
        if (outcome != "unchanged") {
            EXPECT_EQ(outcome, "NoAccessException: Could not refresh the camera list!") << call;
        }
        EXPECT_FALSE(list.Refresh()) << call;
        EXPECT_EQ(list.size(), 3u) << call;
    }
}

TEST_F(CamInfoListTest, ConnectableUntilACameraOpensTheDevice) {
    CamInfoList& list = CamInfoList::Get();
    EXPECT_TRUE(list[0].IsConnectable());
    std::shared_ptr<CTarvex2Loader> loader = TARVEX2Interface::GetInstance().Connect();
    // Connecting through the loader opens the device, and from then on the list reports it as not
    // connectable.
    ASSERT_EQ(loader->ConnectMatchingDevice(usbCamera, nullptr), Sim::FindDevice(usbCamera));
    EXPECT_FALSE(list[0].IsConnectable());
    loader->DisconnectDevice(usbCamera, nullptr);
    // Torn down in reverse order of setup, so no loader stays active when later tests and the
    // final Cleanup check run.
    Sim::FindDevice(usbCamera)->Close();
    loader.reset();
    TARVEX2Interface::GetInstance().Disconnect();
}

// A connect rescans too, and each rescan empties the known set before it rebuilds it: a Refresh
// must hand out one complete rescan of its own, never another one's half-built set.
TEST_F(CamInfoListTest, RefreshAmidConnectsListsEveryCamera) {
    CamInfoList& list = CamInfoList::Get();
    SimWorld::UsbCamera(usbHub, "301");
    list.Refresh();
    ASSERT_EQ(list.size(), 3u);

    const std::vector<std::string> connected = {"300", "301"};
    std::atomic<bool> stop{false};
    std::atomic<int> connects{0};
    std::vector<std::string> failures(connected.size());
    std::vector<std::thread> connecting;
    for (std::size_t i = 0; i < connected.size(); ++i) {
        // Each thread connects and disconnects its own camera until told to stop. It writes only
        // its own failures slot and stops at its first exception; the slots are read only after
        // join.
        connecting.emplace_back([&, i] {
            while (!stop.load() && failures[i].empty()) {
                try {
                    Vireon::Cam cam;
                    cam.Connect(connected[i].c_str());
                    cam.Disconnect();
                    ++connects;
                } catch (const Vireon::ZylException& failure) {
                    failures[i] = failure.GetDescription();
                }
            }
        });
    }
    // Enough rounds to meet many connects' rescans; the deadline keeps slow builds bounded.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(4);
    int refreshes = 0;
    int incomplete = 0;
    int countChanged = 0;
    std::uint64_t smallest = 3;
    // Runs until there have been at least 150 refreshes and 20 connects, or until 4 seconds pass.
    // On a slow build the deadline can end the loop with fewer of either.
    while ((refreshes < 150 || connects.load() < 20) && std::chrono::steady_clock::now() < end) {
        countChanged += list.Refresh() ? 1 : 0;
        const std::uint64_t size = list.size();
        incomplete += size != 3u ? 1 : 0;
        smallest = std::min(smallest, size);
        ++refreshes;
    }
    stop = true;
    for (std::thread& thread : connecting) {
        thread.join();
    }
    EXPECT_EQ(incomplete, 0) << "of " << refreshes << " refreshes, smallest size " << smallest;
    EXPECT_EQ(countChanged, 0) << "of " << refreshes << " refreshes";
    // At least one connect must have happened, or the refreshes never overlapped a rescan made by
    // a connect.
    EXPECT_GT(connects.load(), 0);
    for (std::size_t i = 0; i < connected.size(); ++i) {
        EXPECT_EQ(failures[i], "") << connected[i];
    }
    EXPECT_EQ(list.size(), 3u);
}

// Calls back into the list from inside the callback, so the list must not hold a lock that this
// reentry would wait on. removed is atomic because the test thread polls it through WaitFor.
class CountingCallback : public Vireon::ZylEventCallback {
public:
    void EventCallback(const Vireon::ZylEvent& event) override {
        // A callback may use the list it is registered with.
        CamInfoList::Get().size();
        if (std::string(event.GetName().c_str()) == "DeviceRemoved") {
            ++removed;
        }
    }
    std::atomic<int> removed{0};
};

TEST_F(CamInfoListTest, PassesPlugAndPlayEventsOnByPollingOrCallback) {
    CamInfoList& list = CamInfoList::Get();
    // Drops events left queued by earlier tests, so the next poll sees only this test's unplug.
    list.ClearPnPEvents();
    Sim::Unplug(usbCamera);
    Vireon::ZylEvent removed = list.GetPnPEvent(10000);
    EXPECT_EQ(Text(removed.GetName()), "DeviceRemoved");
    EXPECT_EQ(Text(removed.GetCameraId()), usbCamera);

    CountingCallback callback;
    list.EnablePnPEventCallback(callback);
    Sim::Unplug(gevCamera);
    EXPECT_TRUE(WaitFor([&] { return callback.removed.load() == 1; }));
    // While a callback is enabled, the event went to the callback and nothing was queued for
    // polling.
    EXPECT_TRUE(list.GetPnPEvent(0).IsEmpty());
    // Disabled before the local callback object is destroyed at the end of the test.
    list.DisablePnPEventCallback();
}

// GetPnPEvent waits without the list's lock: the list's other calls run while a thread polls.
TEST_F(CamInfoListTest, OtherCallsRunWhileGetPnPEventWaits) {
    CamInfoList& list = CamInfoList::Get();
    list.ClearPnPEvents();
    TraceRecorder trace;
    std::promise<std::string> polled;
    std::future<std::string> event = polled.get_future();
    std::thread waiter([&] { polled.set_value(Text(list.GetPnPEvent(60000).GetName())); });
    // Traced on the way into the wait, after any lock that the whole call would hold.
    EXPECT_TRUE(WaitFor([&] { return trace.Count("GetPnPEvent; Called with 60000") == 1; }));

    std::atomic<bool> done{false};
    // These calls must all finish while the waiter is still blocked. That includes ClearPnPEvents,
    // which touches the same event queue.
    std::thread caller([&] {
        list.Refresh();
        (void)list.size();
        (void)list[0];
        (void)list.begin();
        list.ClearPnPEvents();
        done = true;
    });
    EXPECT_TRUE(WaitFor([&] { return done.load(); })) << "the list's calls waited for GetPnPEvent";
    // The waiter is still blocked, so the calls above did not finish only because GetPnPEvent had
    // returned.
    EXPECT_EQ(event.wait_for(std::chrono::seconds(0)), std::future_status::timeout)
        << "GetPnPEvent returned before the calls ended";

    // Releases the waiting poll. The event arrives even though ClearPnPEvents ran while the waiter
    // was blocked.
    Sim::Unplug(usbCamera);
    EXPECT_EQ(event.get(), "DeviceRemoved");
    waiter.join();
    caller.join();
}

TEST_F(CamInfoListTest, CleanupDetachesTheListForGood) {
    CamInfoList& list = CamInfoList::Get();
    // After Cleanup, size, Refresh and GetPnPEvent raise NoAccessException. Indexing raises
    // FeatureAccessException and reports a size of 0.
    list.Cleanup();
    try {
        list.size();
        ADD_FAILURE() << "size after Cleanup";
    } catch (Vireon::NoAccessException& failure) {
        EXPECT_STREQ(failure.GetDescription(), "NoAccessException: CamInfoList is not initialized!");
    }
    EXPECT_THROW(list.Refresh(), Vireon::NoAccessException);
    EXPECT_THROW(list.GetPnPEvent(0), Vireon::NoAccessException);
    try {
        list[0];
        ADD_FAILURE() << "index after Cleanup";
    } catch (Vireon::FeatureAccessException& failure) {
        EXPECT_STREQ(failure.GetDescription(), "FeatureAccessException: Could not get cam info at '0'! Size is: 0");
    }
    // A second Cleanup raises nothing, and afterwards the interface holds no active loader.
    list.Cleanup();
    EXPECT_TRUE(TARVEX2Interface::GetInstance().GetActiveLoader().expired());
}

}  // namespace
}  // namespace discovery_test
