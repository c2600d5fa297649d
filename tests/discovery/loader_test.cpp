/*
 * Unit tests of CTarvex2Loader against a simulated world of producers, interfaces and devices.
 * Each test builds that world through SimWorld and Sim, rescans with UpdateDeviceList, and checks
 * the resulting camera list or a single query. The fixture makes a fresh world and loader for
 * every test. Because world is declared before loader, the loader is destroyed first. Serials and
 * Rescan turn the list into "TLType:serial" strings, so filtering and order compare as plain
 * vectors.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <boost/dll/runtime_symbol_info.hpp>

#include "sim_world.h"
#include "discovery/CTarvex2Loader.h"
#include "vireon/ZylException.h"

namespace discovery_test {
namespace {

// Keeps the list's order, so comparisons check ordering as well as content; an empty transport
// type gives entries such as ":1".
std::vector<std::string> Serials(const std::vector<Vireon::CamInfo>& infos) {
    std::vector<std::string> serials;
    for (const Vireon::CamInfo& info : infos) {
        serials.push_back(std::string(info.GetTLType().c_str()) + ":" + info.GetSerialNumber().c_str());
    }
    return serials;
}

class LoaderTest : public ::testing::Test {
protected:
    // Each call refreshes with the identifier before reading, so a case never sees an earlier
    // identifier's list; the default empty identifier lists everything.
    std::vector<std::string> Rescan(const std::string& identifier = "") {
        loader->UpdateDeviceList(identifier);
        return Serials(loader->GetCamInfoList());
    }

    SimWorld world;
    std::unique_ptr<CTarvex2Loader> loader = std::make_unique<CTarvex2Loader>();
};

TEST_F(LoaderTest, ListsU3VThenGevThenOthersEachBySerialBytes) {
    const std::string usb = SimWorld::Interface(SimWorld::Producer("U3V"));
    const std::string gev = SimWorld::Interface(SimWorld::Producer("GEV"), "", {{"10.0.0.1", "255.0.0.0"}});
    const std::string cxp = SimWorld::Interface(SimWorld::Producer("CXP"));
    Sim::DeviceSpec third;
    third.serial = "10";
    third.id = "cxp-10";
    Sim::AddDevice(cxp, third);
    SimWorld::GevCamera(gev, "20", "10.0.0.20", "00:00:00:00:00:20");
    for (const char* serial : {"300", "3", "299", "30", "10"}) {
        SimWorld::UsbCamera(usb, serial);
    }
    // Within U3V the serials sort by bytes, not by number: "10" < "299" < "3" < "30" < "300",
    // since '1' < '2' < '3' and a prefix sorts first. U3V comes before GEV, which comes before the
    // rest.
    EXPECT_EQ(Rescan(), (std::vector<std::string>{"U3V:10", "U3V:299", "U3V:3", "U3V:30", "U3V:300", "GEV:20",
                                                  "CXP:10"}));
}

TEST_F(LoaderTest, IdentifierNarrowsProducersAndInterfaces) {
    const std::string usb = SimWorld::Producer("U3V");
    SimWorld::UsbCamera(SimWorld::Interface(usb, "Hub A"), "1");
    SimWorld::UsbCamera(SimWorld::Interface(usb, "Hub B"), "2");
    const std::string gev = SimWorld::Producer("GEV");
    SimWorld::GevCamera(SimWorld::Interface(gev, "Port 1", {{"192.168.1.1", "255.255.255.0"}}), "3", "192.168.1.3",
                        "00:00:00:00:00:03");
    SimWorld::GevCamera(SimWorld::Interface(gev, "Port 2", {{"192.168.2.1", "255.255.255.0"}}), "4", "192.168.2.4",
                        "00:00:00:00:00:04");

    struct Case {
        std::string identifier;
        std::vector<std::string> listed;
    };
    // The identifier matches a transport type or an interface name ignoring case, or an interface
    // address even when written zero-padded. One that matches nothing lists everything, as the
    // empty one does.
    const std::vector<Case> cases = {
        {"", {"U3V:1", "U3V:2", "GEV:3", "GEV:4"}},
        {"u3v", {"U3V:1", "U3V:2"}},
        {"hub b", {"U3V:2"}},
        {"192.168.2.1", {"GEV:4"}},
        {"192.168.002.001", {"GEV:4"}},
        {"no such thing", {"U3V:1", "U3V:2", "GEV:3", "GEV:4"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Rescan(c.identifier), c.listed) << "'" << c.identifier << "'";
    }
}

TEST_F(LoaderTest, EmptyIdentifierKeepsEveryProducerAndInterface) {
    // A producer and an interface whose type is empty must not be taken for the empty identifier.
    Sim::ProducerSpec blank;
    blank.tlType = "";
    blank.path = "/opt/blank/blank.cti";
    SimWorld::UsbCamera(SimWorld::Interface(Sim::AddProducer(blank)), "1");
    SimWorld::UsbCamera(SimWorld::Interface(SimWorld::Producer("U3V")), "2");
    // The blank producer's camera is listed, after U3V, as ":1", so an empty type is kept rather
    // than treated as the empty identifier.
    EXPECT_EQ(Rescan(), (std::vector<std::string>{"U3V:2", ":1"}));
}

TEST_F(LoaderTest, LaterOfTwoForeignProducersOfOneTypeIsUsed) {
    SimWorld::UsbCamera(SimWorld::Interface(SimWorld::Producer("U3V", "Other", "/opt/first/u3v.cti")), "1");
    SimWorld::UsbCamera(SimWorld::Interface(SimWorld::Producer("U3V", "Other", "/opt/second/u3v.cti")), "2");
    // Neither producer is the maker's, and both have one type, so the one added second is used and
    // only camera "2" shows.
    EXPECT_EQ(Rescan(), (std::vector<std::string>{"U3V:2"}));
}

TEST_F(LoaderTest, ChoosesProducersByMakerAndFolder) {
    // A producer path names its file, or else its folder.
    const std::string program = boost::dll::program_location().string();
    const std::string here = boost::dll::program_location().parent_path().string();
    SimWorld::Producer("A", "Harlok", program);         // maker, beside the program
    SimWorld::Producer("B", "Other", here);             // other, beside the program
    SimWorld::Producer("C", "harlok", "/opt/c/c.cti");  // maker (any case), elsewhere
    SimWorld::Producer("D", "Other", "/opt/d/d.cti");   // other, elsewhere
    SimWorld::Producer("E", "Other", "/opt/e/e.cti");
    // Keyed by transport type so each case can name a producer by its letter.
    std::map<std::string, TARVEX2::System*> byType;
    TARVEX2::SystemList* systems = TARVEX2::SystemList::GetInstance();
    systems->Refresh();
    for (TARVEX2::System& system : *systems) {
        byType[system.GetTLType().str()] = &system;
    }
    struct Case {
        std::string current, candidate, kept;
    };
    // The table ranks a maker's producer beside the program first, then another producer beside
    // it, then a maker's producer elsewhere, then others elsewhere. For example, C then B keeps B,
    // because beside the program outranks the maker. Between equals the candidate wins: D then E
    // keeps E.
    const std::vector<Case> cases = {
        {"A", "B", "A"}, {"A", "D", "A"}, {"B", "A", "A"}, {"B", "D", "B"}, {"C", "B", "B"},
        {"C", "D", "C"}, {"D", "C", "C"}, {"D", "E", "E"}, {"D", "B", "B"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ChooseProducer(byType.at(c.current), byType.at(c.candidate)), byType.at(c.kept))
            << c.current << " then " << c.candidate;
    }
    // A null on either side yields the other producer.
    EXPECT_EQ(ChooseProducer(nullptr, byType.at("D")), byType.at("D"));
    EXPECT_EQ(ChooseProducer(byType.at("D"), nullptr), byType.at("D"));
}

TEST_F(LoaderTest, AProducerOrInterfaceThatFailsToOpenIsSkipped) {
    const std::string broken = SimWorld::Producer("GEV", "Harlok", "/opt/broken/gev.cti");
    SimWorld::GevCamera(SimWorld::Interface(broken, "", {{"10.0.0.1", "255.0.0.0"}}), "9", "10.0.0.9",
                        "00:00:00:00:00:09");
    const std::string usb = SimWorld::Producer("U3V");
    const std::string badHub = SimWorld::Interface(usb, "Bad Hub");
    SimWorld::UsbCamera(badHub, "1");
    SimWorld::UsbCamera(SimWorld::Interface(usb, "Good Hub"), "2");
    // Both opens fail, so the broken producer's GEV camera and the bad hub's camera drop out while
    // the good hub's camera remains.
    Sim::FailCall("System::Open", -1, broken);
    Sim::FailCall("Interface::Open", -1, badHub);
    EXPECT_EQ(Rescan(), (std::vector<std::string>{"U3V:2"}));
}

TEST_F(LoaderTest, TwinDevicesKeepTheMakersOrOneEntry) {
    // One camera (vendor and serial) seen through several producers.
    auto twin = [](const std::string& iface, const std::string& serial) {
        Sim::DeviceSpec spec;
        spec.serial = serial;
        spec.id = iface + "-" + serial;
        return Sim::AddDevice(iface, spec);
    };
    const std::string makerU3V = SimWorld::Interface(SimWorld::Producer("U3V", "Harlok"));
    const std::string makerCxp = SimWorld::Interface(SimWorld::Producer("CXP", "Harlok"));
    const std::string otherA = SimWorld::Interface(SimWorld::Producer("XA", "Other"));
    const std::string otherB = SimWorld::Interface(SimWorld::Producer("XB", "Other"));
    const std::string otherC = SimWorld::Interface(SimWorld::Producer("XC", "Other"));
    const std::string otherD = SimWorld::Interface(SimWorld::Producer("XD", "Other"));
    twin(makerU3V, "100");  // maker + other: the other goes
    twin(otherA, "100");
    twin(makerU3V, "200");  // maker + maker: both stay
    twin(makerCxp, "200");
    const std::string keptOther = twin(otherA, "300");  // only other producers: one stays
    twin(otherB, "300");
    twin(otherB, "300x");   // no twin at all
    // three through other producers: the smallest id stays
    const std::string keptOfThree = std::min({twin(otherC, "400"), twin(otherB, "400"), twin(otherD, "400")});
    twin(makerU3V, "500");  // two through the maker and one other: both of the maker's stay
    twin(makerCxp, "500");
    twin(otherA, "500");

    loader->UpdateDeviceList("");
    std::vector<std::string> ids;
    for (const Vireon::CamInfo& info : loader->GetCamInfoList()) {
        ids.push_back(info.GetId().c_str());
    }
    // Both sides are sorted, so only which entries survive is compared, not their order.
    std::sort(ids.begin(), ids.end());
    std::vector<std::string> expected = {makerU3V + "-100", makerU3V + "-200", makerCxp + "-200", keptOther,
                                         otherB + "-300x",  keptOfThree,        makerU3V + "-500", makerCxp + "-500"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ids, expected);
}

TEST_F(LoaderTest, CheckIpTellsWhetherTheAddressIsUsable) {
    const std::string gev = SimWorld::Interface(SimWorld::Producer("GEV"), "",
                                                {{"10.1.0.1", "255.255.0.0"}, {"192.168.5.1", "255.255.255.0"}});
    const std::string good = SimWorld::GevCamera(gev, "1", "192.168.5.7", "00:00:00:00:00:01");
    const std::string clash = SimWorld::GevCamera(gev, "2", "192.168.5.1", "00:00:00:00:00:02");
    const std::string stray = SimWorld::GevCamera(gev, "3", "172.16.0.9", "00:00:00:00:00:03");
    const std::string usb = SimWorld::UsbCamera(SimWorld::Interface(SimWorld::Producer("U3V")), "4");
    auto devices = DiscoverAll();
    EXPECT_TRUE(loader->CheckIp(devices.at(good)));
    EXPECT_FALSE(loader->CheckIp(devices.at(clash)));
    EXPECT_FALSE(loader->CheckIp(devices.at(stray)));
    EXPECT_TRUE(loader->CheckIp(devices.at(usb)));  // no GigE Vision nodes: unknown counts as usable
}

TEST_F(LoaderTest, CheckIpCountsAConsumerFailureAsUsable) {
    const std::string gev = SimWorld::Interface(SimWorld::Producer("GEV"), "", {{"192.168.5.1", "255.255.255.0"}});
    const std::string device = SimWorld::GevCamera(gev, "1", "192.168.5.7", "00:00:00:00:00:01");
    auto devices = DiscoverAll();
    // The failed node read is treated as unknown, and unknown counts as usable.
    Sim::FailCall("Node::GetIntInc", -1, "DeviceSelector");
    EXPECT_TRUE(loader->CheckIp(devices.at(device)));
}

TEST_F(LoaderTest, IsConnectableOnlyForKnownClosedFreeDevices) {
    const std::string usb = SimWorld::Interface(SimWorld::Producer("U3V"));
    const std::string free = SimWorld::UsbCamera(usb, "1");
    const std::string busy = SimWorld::UsbCamera(usb, "2");
    const std::string opened = SimWorld::UsbCamera(usb, "3");
    Sim::SetOpenedByOther(busy, true);
    loader->UpdateDeviceList("");
    // Connecting serial "3" through the loader opens that device, so afterwards it counts as
    // opened, not free.
    ASSERT_NE(loader->ConnectMatchingDevice("3", nullptr), nullptr);
    EXPECT_TRUE(loader->IsConnectable(free));
    EXPECT_FALSE(loader->IsConnectable(busy));
    EXPECT_FALSE(loader->IsConnectable(opened));
    EXPECT_FALSE(loader->IsConnectable("unknown"));
}

TEST_F(LoaderTest, NodeValueTextShowsValueAndRange) {
    const std::string usb = SimWorld::Interface(SimWorld::Producer("U3V"));
    const std::string id = SimWorld::UsbCamera(usb, "1");
    Sim::NodeSpec integer = NodeOf("TestInt", "IInteger", "42");
    integer.min = "-5";
    integer.max = "100";
    Sim::NodeSpec floating = NodeOf("TestFloat", "IFloat", "2.5");
    floating.min = "0";
    floating.max = "10.25";
    Sim::NodeSpec hidden = NodeOf("TestHidden", "IInteger", "1");
    hidden.access = "WO";
    Sim::NodeSpec text = NodeOf("TestText", "IString", "hello");
    for (const Sim::NodeSpec& spec : {integer, floating, hidden, text}) {
        Sim::AddNode(id, spec);
    }
    TARVEX2::Device* device = DiscoverAll().at(id);
    device->Open();
    TARVEX2::NodeMap* nodes = device->GetRemoteNodeList();
    // An integer shows as "value [min - max]".
    EXPECT_EQ(loader->GetNodeValueText("TestInt", nodes), "42 [-5 - 100]");
    // The float keeps its value text as given but prints its range bounds with six decimals.
    EXPECT_EQ(loader->GetNodeValueText("TestFloat", nodes), "2.5 [0.000000 - 10.250000]");
    // A write-only node reads "not readable.", and a missing node gives an empty string.
    EXPECT_EQ(loader->GetNodeValueText("TestHidden", nodes), "not readable.");
    EXPECT_EQ(loader->GetNodeValueText("TestText", nodes), "hello");
    EXPECT_EQ(loader->GetNodeValueText("Absent", nodes), "");
    device->Close();
}

TEST_F(LoaderTest, InterfacesAreRefreshedInParallel) {
    // Observes the refresh threads instead of timing them: each waits (with a deadline) until all
    // four are inside at once. Refreshes run one after another would never meet.
    class ObservedLoader : public CTarvex2Loader {
    public:
        void UpdateInterface(TARVEX2::Interface* iface, std::chrono::milliseconds timeout) override {
            {
                std::unique_lock<std::mutex> lock(mutex);
                ++inside;
                mostInside = std::max(mostInside, inside);
                met.notify_all();
                // Each refresh waits, up to 10 s, until four have been inside at once. mostInside
                // never falls, so once it reaches 4 every later entrant passes at once. Run one
                // after another, each would wait out the 10 s with the count stuck at 1, and the
                // check on MostInside would fail.
                met.wait_for(lock, std::chrono::seconds(10), [&] { return mostInside >= 4; });
            }
            // Called outside the lock, so the real refreshes overlap instead of queueing on the
            // mutex.
            CTarvex2Loader::UpdateInterface(iface, timeout);
            std::lock_guard<std::mutex> lock(mutex);
            --inside;
        }
        int MostInside() {
            std::lock_guard<std::mutex> lock(mutex);
            return mostInside;
        }

    private:
        std::mutex mutex;
        std::condition_variable met;
        int inside = 0;
        int mostInside = 0;
    };
    const std::string usb = SimWorld::Producer("U3V");
    // Interface is called in each round, which gives four interfaces with one slow-to-discover
    // device each, so there are four refreshes to meet.
    for (int i = 0; i < 4; ++i) {
        Sim::DeviceSpec spec;
        spec.serial = std::to_string(i);
        spec.discoveryDelayMs = 300;
        Sim::AddDevice(SimWorld::Interface(usb), spec);
    }
    ObservedLoader observed;
    observed.UpdateDeviceList("");
    EXPECT_EQ(observed.GetCamInfoList().size(), 4u);
    EXPECT_EQ(observed.MostInside(), 4);
}

}  // namespace
}  // namespace discovery_test
