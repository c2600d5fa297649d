/*
 * Exercises device discovery against a simulated world set up through Sim, then drives it through
 * SystemList, Interface and Device. Sim builds producers, interfaces and devices and can add
 * discovery delays, injected faults, slow-downs and unplugs. Helpers list the IDs an interface
 * discovered and find and open an interface by ID. The fixture clears faults and releases the
 * SystemList singleton after each test, so one world does not leak into the next. The last test
 * loads the example world file outside the fixture, so it releases the singleton itself.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "sim_test_support.h"

using namespace TARVEX2;

namespace {

// IDs come in the list's own order, so comparisons check the order too.
std::vector<std::string> Ids(DeviceList* list)
{
    std::vector<std::string> ids;
    for (auto d = list->begin(); d != list->end(); ++d)
        ids.push_back(d->GetID().str());
    return ids;
}

// Opens every system it passes and refreshes its interfaces with a timeout of 1. It opens and
// returns the first interface whose ID matches, or nullptr if none does.
Interface* OpenInterface(const std::string& id)
{
    SystemList* systems = SystemList::GetInstance();
    systems->Refresh();
    for (auto s = systems->begin(); s != systems->end(); ++s) {
        s->Open();
        s->GetInterfaces()->Refresh(1);
        for (auto i = s->GetInterfaces()->begin(); i != s->GetInterfaces()->end(); ++i)
            if (i->GetID() == id.c_str()) {
                i->Open();
                return i.get();
            }
    }
    return nullptr;
}

class Discovery : public ::testing::Test {
protected:
    // Runs after every TEST_F here, even one that failed midway, so no armed fault or live
    // singleton reaches the next test.
    void TearDown() override
    {
        Sim::ClearFaults();
        SystemList::ReleaseInstance();
    }
};

TEST_F(Discovery, RefreshListsOnlyDevicesWhoseDelayFitsTheTimeout)
{
    Sim::ResetWorld();
    const std::string tl = Sim::AddProducer(Sim::ProducerSpec());
    const std::string bus = Sim::AddInterface(tl, Sim::InterfaceSpec());
    Sim::DeviceSpec quick, slow;
    quick.serial = "1";
    slow.serial = "2";
    slow.discoveryDelayMs = 40;
    Sim::AddDevice(bus, quick);
    Sim::AddDevice(bus, slow);
    Interface* i = OpenInterface(bus);
    ASSERT_NE(i, nullptr);
    // The default delay fits a timeout of 10 but 40 does not, so only serial 1 is listed. IDs are
    // the vendor prefix plus the serial.
    EXPECT_TRUE(i->GetDevices()->Refresh(10));
    EXPECT_EQ(Ids(i->GetDevices()), (std::vector<std::string>{"Harlok-1"}));
    i->GetDevices()->Refresh(350);
    EXPECT_EQ(Ids(i->GetDevices()), (std::vector<std::string>{"Harlok-1", "Harlok-2"}));
    i->Close();
    // Once closed, the interface's device list can no longer be refreshed.
    EXPECT_THROW(i->GetDevices()->Refresh(350), Exceptions::NotInitializedException);
}

TEST_F(Discovery, ConcurrentRefreshesOfSeveralInterfacesEachSeeTheirOwnDevices)
{
    Sim::ResetWorld();
    const std::string tl = Sim::AddProducer(Sim::ProducerSpec());
    std::vector<std::string> buses;
    for (int n = 0; n < 4; ++n) {
        buses.push_back(Sim::AddInterface(tl, Sim::InterfaceSpec()));
        Sim::DeviceSpec d;
        d.serial = std::to_string(100 + n);
        d.discoveryDelayMs = 20;
        Sim::AddDevice(buses.back(), d);
    }
    std::vector<Interface*> interfaces;
    for (const std::string& b : buses)
        interfaces.push_back(OpenInterface(b));
    std::vector<std::thread> threads;
    for (Interface* i : interfaces)
        threads.emplace_back([i] { i->GetDevices()->Refresh(350); });
    for (std::thread& t : threads)
        t.join();
    for (std::size_t n = 0; n < interfaces.size(); ++n)
        EXPECT_EQ(Ids(interfaces[n]->GetDevices()), (std::vector<std::string>{"Harlok-" + std::to_string(100 + n)}));
}

TEST_F(Discovery, UnplugAndReplugPostPnPEventsAndKeepOneDeviceObject)
{
    Sim::LoadDefaultWorld();
    Device* device = simtest::Discover("Harlok-21000002");
    ASSERT_NE(device, nullptr);
    Interface* i = device->GetParent();
    Events::PnPEvent event;
    // Polling before RegisterPnPEvent throws. Once registered, an empty queue returns false at
    // once with a timeout of 0.
    EXPECT_THROW(i->GetPnPEvent(&event, 0), Exceptions::NotInitializedException);
    i->RegisterPnPEvent(Events::EVENTMODE_POLLING);
    EXPECT_FALSE(i->GetPnPEvent(&event, 0));
    device->Open();

    Sim::Unplug("Harlok-21000002");
    EXPECT_EQ(device->GetAccessStatus(), "NoAccess");
    EXPECT_TRUE(device->IsOpen()); // a stale handle until it is closed
    EXPECT_THROW(device->GetRemoteNodeList(), Exceptions::NotAvailableException);
    Sim::Replug("Harlok-21000002");
    // After the replug two events are waiting, type 0 and then type 1, after which the queue is
    // empty.
    ASSERT_TRUE(i->GetPnPEvent(&event, 0));
    EXPECT_EQ(event.GetId(), "Harlok-21000002");
    EXPECT_EQ(event.GetPnPType(), 0);
    ASSERT_TRUE(i->GetPnPEvent(&event, 0));
    EXPECT_EQ(event.GetPnPType(), 1);
    EXPECT_FALSE(i->GetPnPEvent(&event, 0));
    // The replug does not revive the old session; only a new Open restores access to remote nodes.
    EXPECT_THROW(device->GetRemoteNodeList(), Exceptions::NotAvailableException); // still the old session
    device->Open();
    EXPECT_NO_THROW(device->GetRemoteNodeList());
    i->GetDevices()->Refresh(350);
    // A later refresh returns the same Device object rather than a new one.
    EXPECT_EQ(simtest::Discover("Harlok-21000002"), device);
    i->UnregisterPnPEvent();
}

TEST_F(Discovery, OpeningFailsForBusyUnreachableAndUnpluggedDevices)
{
    Sim::ResetWorld();
    Sim::ProducerSpec p;
    p.tlType = "GEV";
    const std::string tl = Sim::AddProducer(p);
    Sim::InterfaceSpec nic;
    nic.subnets.push_back({"10.0.0.1", "255.255.255.0"});
    const std::string bus = Sim::AddInterface(tl, nic);
    Sim::DeviceSpec good, wrongSubnet;
    good.serial = "1";
    good.ip = "10.0.0.5";
    good.subnetMask = "255.255.255.0";
    wrongSubnet.serial = "2";
    wrongSubnet.ip = "10.0.1.5";
    wrongSubnet.subnetMask = "255.255.255.0";
    Sim::AddDevice(bus, good);
    Sim::AddDevice(bus, wrongSubnet);
    Device* a = simtest::Discover("Harlok-1");
    Device* b = simtest::Discover("Harlok-2");
    ASSERT_TRUE(a && b);
    EXPECT_THROW(b->Open(), Exceptions::NotAvailableException);
    // While held by another client, a reachable device reports Busy and Open throws ResourceInUse.
    // With that flag cleared, an unplugged device still fails to open until it is replugged.
    Sim::SetOpenedByOther("Harlok-1", true);
    EXPECT_EQ(a->GetAccessStatus(), "Busy");
    EXPECT_THROW(a->Open(), Exceptions::ResourceInUseException);
    Sim::SetOpenedByOther("Harlok-1", false);
    Sim::Unplug("Harlok-1");
    EXPECT_THROW(a->Open(), Exceptions::NotAvailableException);
    Sim::Replug("Harlok-1");
    a->Open();
    EXPECT_EQ(a->GetAccessStatus(), "OpenReadWrite");

    NodeMap* nodes = a->GetParent()->GetNodeList();
    nodes->GetNode("DeviceSelector")->SetInt(1);
    EXPECT_EQ(nodes->GetNode("DeviceID")->GetValue(), "Harlok-2");
    EXPECT_EQ(nodes->GetNode("GevDeviceIPAddress")->GetValue(), "10.0.1.5");
    EXPECT_EQ(nodes->GetNode("GevDeviceIPAddress")->GetInt(), (10 << 24) + (1 << 8) + 5);
    EXPECT_EQ(nodes->GetNode("GevInterfaceSubnetMask")->GetValue(), "255.255.255.0");
    // The spec set no mac, so the address reads as all zeros.
    EXPECT_EQ(a->GetNodeList()->GetNode("GevDeviceMACAddress")->GetString(), "00:00:00:00:00:00");
}

TEST_F(Discovery, InjectedFaultsFailOnceOrAlwaysAndCallsAreCounted)
{
    Sim::LoadDefaultWorld();
    Device* device = simtest::Discover("Harlok-21000001");
    ASSERT_NE(device, nullptr);
    Sim::ResetCallCounts();
    // A count of 1 fails only the next Open of that device. The counter includes the failed call,
    // hence 2.
    Sim::FailCall("Device::Open", 1, "Harlok-21000001");
    EXPECT_THROW(device->Open(), Exceptions::ErrorException);
    device->Open();
    EXPECT_EQ(Sim::CallCount("Device::Open", "Harlok-21000001"), 2u);
    // With no count or target, every GetInt on any node fails until the faults are cleared. The
    // Width count covers only its own two calls: the failed one and the later good one.
    Sim::FailCall("Node::GetInt");
    EXPECT_THROW(device->GetRemoteNode("Width")->GetInt(), Exceptions::IException);
    EXPECT_THROW(device->GetRemoteNode("Height")->GetInt(), Exceptions::IException);
    Sim::ClearFaults();
    EXPECT_EQ(device->GetRemoteNode("Width")->GetInt(), 640);
    EXPECT_EQ(Sim::CallCount("Node::GetInt", "Width"), 2u);
}

namespace {

// How long the call takes, in steady-clock time.
template <class Call>
std::chrono::milliseconds TimeOf(Call call)
{
    const auto start = std::chrono::steady_clock::now();
    call();
    // duration_cast truncates to whole milliseconds, which still leaves a sleep of at least 60 ms
    // reading as at least 60.
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
}

} // namespace

TEST_F(Discovery, SlowedCallsSleepFirstOnTheThreadThatAskedAndStillFailWhenArmed)
{
    Sim::LoadDefaultWorld();
    Device* device = simtest::Discover("Harlok-21000001");
    ASSERT_NE(device, nullptr);
    device->Open();
    Node* width = device->GetRemoteNode("Width");
    Node* height = device->GetRemoteNode("Height");
    constexpr uint32_t kDelayMs = 60;

    // Another thread's calls neither wait nor use up this thread's two slowed calls.
    Sim::SlowCall("Node::GetInt", kDelayMs, 2, "Width", true);
    std::thread([&] {
        EXPECT_EQ(width->GetInt(), 640);
        EXPECT_EQ(width->GetInt(), 640);
    }).join();
    // Both slowed calls are still left for this thread, so each of its next two GetInt calls takes
    // at least kDelayMs and still returns 640.
    for (int call = 0; call < 2; ++call) {
        int64_t value = 0;
        EXPECT_GE(TimeOf([&] { value = width->GetInt(); }).count(), kDelayMs) << "call " << call;
        EXPECT_EQ(value, 640);
    }

    // Slowed for every thread, and failing after the delay.
    Sim::SlowCall("Node::GetInt", kDelayMs, 1, "Height");
    // Both the slow-down and the fault are armed once for Height, so the single call waits first
    // and then throws. The next call finds both used up and returns 480.
    Sim::FailCall("Node::GetInt", 1, "Height");
    std::thread([&] {
        EXPECT_GE(TimeOf([&] { EXPECT_THROW(height->GetInt(), Exceptions::ErrorException); }).count(), kDelayMs);
    }).join();
    EXPECT_EQ(height->GetInt(), 480);

    // ClearFaults ends a slow-down of a minute at once.
    Sim::SlowCall("Node::GetInt", 60000, -1, "Width");
    Sim::ClearFaults();
    // The 30 s bound is half the armed delay, so passing it shows the minute was cut short.
    EXPECT_LT(TimeOf([&] { EXPECT_EQ(width->GetInt(), 640); }).count(), 30000);
    device->Close();
}

// Three producers. Two share the GEV type at different paths, and only the first sets
// streamSocketSize. The third is a U3V producer from another vendor, whose device has a 5 ms
// delay. Device 800 starts unplugged.
const char* kJsonWorld = R"({
  "producers": [
    { "tlType": "GEV", "vendor": "Harlok", "path": "/opt/a/HarlokGEV.cti", "streamSocketSize": 65536,
      "interfaces": [ { "id": "eth0", "subnets": [ { "ip": "192.168.5.1", "mask": "255.255.255.0" } ],
        "devices": [ { "serial": "700", "model": "HL-GE", "ip": "192.168.5.7", "subnetMask": "255.255.255.0",
                       "mac": "00-30-53-0a-0b-0c", "userId": "cam7",
                       "nodes": [ { "name": "hlFanSpeed", "type": "IInteger", "value": 1200, "min": 0, "max": 5000,
                                    "category": "DeviceControl" },
                                  { "name": "hlMode", "type": "IEnumeration", "entries": { "Zeta": 5, "Alpha": 1 } },
                                  { "name": "Gamma", "access": "RO", "type": "IFloat" } ] } ] } ] },
    { "tlType": "GEV", "vendor": "Harlok", "path": "/opt/b/HarlokGEV.cti",
      "interfaces": [ { "id": "eth1", "subnets": [ { "ip": "192.168.6.1", "mask": "255.255.255.0" } ],
        "devices": [ { "serial": "800", "ip": "192.168.6.8", "subnetMask": "255.255.255.0", "plugged": false } ] } ] },
    { "tlType": "U3V", "vendor": "Othervision", "path": "/usr/lib/other/OtherU3V.cti",
      "interfaces": [ { "id": "usb-other",
        "devices": [ { "serial": "900", "vendor": "Othervision", "kind": "bayer", "usb3Port": false,
                       "discoveryDelayMs": 5 } ] } ] }
  ]
})";

TEST_F(Discovery, JsonWorldWithTwoProducersOfOneTypeAndAThirdPartyProducer)
{
    Sim::LoadWorldJson(kJsonWorld);
    SystemList* systems = SystemList::GetInstance();
    systems->Refresh();
    // Systems come back in the file's producer order, so At(2) is the third producer.
    ASSERT_EQ(systems->size(), 3u);
    EXPECT_EQ(systems->At(0)->GetTLType(), "GEV");
    EXPECT_EQ(systems->At(1)->GetTLType(), "GEV");
    EXPECT_EQ(systems->At(2)->GetVendor(), "Othervision");
    EXPECT_EQ(systems->At(0)->GetNodeList()->GetNode("StreamSocketSize")->GetInt(), 65536);
    EXPECT_FALSE(systems->At(1)->GetNodeList()->GetNodePresent("StreamSocketSize"));

    Device* gev = simtest::Discover("Harlok-700");
    ASSERT_NE(gev, nullptr);
    EXPECT_EQ(simtest::Discover("Harlok-800"), nullptr); // unplugged
    gev->Open();
    EXPECT_EQ(gev->GetRemoteNode("hlFanSpeed")->GetInt(), 1200);
    EXPECT_TRUE(gev->GetRemoteNode("DeviceControl")->GetNodeList()->GetNodePresent("hlFanSpeed"));
    EXPECT_FALSE(gev->GetRemoteNode("Gamma")->IsWriteable());
    NodeMap* modes = gev->GetRemoteNode("hlMode")->GetEnumNodeList();
    ASSERT_EQ(modes->size(), 2u);
    // Zeta (5) is listed before Alpha (1) in the file. It comes first in the entry list and is
    // also the current value.
    EXPECT_EQ(modes->begin()->GetName(), "Zeta"); // file order, not sorted
    EXPECT_EQ(gev->GetRemoteNode("hlMode")->GetValue(), "Zeta");
    // The file's dash-separated lower-case mac reads back colon-separated and upper-case.
    EXPECT_EQ(gev->GetRemoteNode("GevMACAddress")->GetValue(), "00:30:53:0A:0B:0C");
    EXPECT_EQ(gev->GetRemoteNode("DeviceUserID")->GetValue(), "cam7");

    Sim::Replug("Harlok-800");
    // A replug alone lets discovery find the device that started unplugged.
    EXPECT_NE(simtest::Discover("Harlok-800"), nullptr);

    Device* other = simtest::Discover("Othervision-900");
    ASSERT_NE(other, nullptr);
    // usb3Port false shows up as UsbSpecSupported false, and kind "bayer" gives PixelFormat
    // BayerRG8.
    EXPECT_FALSE(other->GetNodeList()->GetNode("UsbSpecSupported")->GetBool());
    other->Open();
    EXPECT_EQ(other->GetRemoteNode("PixelFormat")->GetValue(), "BayerRG8");

    // A misspelt key and truncated JSON are both rejected with InvalidWorldException.
    EXPECT_THROW(Sim::LoadWorldJson(R"({"producers": [ { "tlTyp": "U3V" } ]})"), Exceptions::InvalidWorldException);
    EXPECT_THROW(Sim::LoadWorldJson("{"), Exceptions::InvalidWorldException);
}

} // namespace

namespace {

TEST(ExampleWorld, TheDocumentedExampleLoadsWithItsTwinAndItsUnreachableCamera)
{
    Sim::LoadWorldFile(TARVEX2_EXAMPLE_WORLD);
    Device* twin = simtest::Discover("Harlok-31000001");
    ASSERT_NE(twin, nullptr);
    twin->Open();
    EXPECT_EQ(twin->GetRemoteNode("hlFanMode")->GetValue(), "Auto");
    Device* unreachable = simtest::Discover("Harlok-31000002");
    ASSERT_NE(unreachable, nullptr);
    EXPECT_THROW(unreachable->Open(), Exceptions::NotAvailableException);
    // The same device is missed with a timeout of 50 and found with 350, so its discovery delay
    // lies between them.
    EXPECT_EQ(simtest::Discover("Harlok-21000003", 50), nullptr); // slower than the time-out
    EXPECT_NE(simtest::Discover("Harlok-21000003", 350), nullptr);
    // Outside the Discovery fixture, no TearDown releases the singleton, so the test does it here.
    SystemList::ReleaseInstance();
}

} // namespace
