/*
 * Tests for how CTarvex2Loader picks, opens, holds and releases devices in a simulated world.
 * SetUp builds a USB producer interface and a GEV interface with one address. Each Connect first
 * rescans with UpdateDeviceList, narrowed by the same identifier, and then asks
 * ConnectMatchingDevice for a device on behalf of a holder connector. ConnectFailure turns a
 * NoAccessException into its description, so failures can be compared as text. The tests cover the
 * order in which candidates win, the reasons reported when none can be opened, who may release or
 * reacquire a hold, and how held devices survive rescans and CloseUnusedDevices.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "discovery/CTarvex2Loader.h"
#include "discovery/SwitchedConnector.h"
#include "sim_world.h"
#include "trace_recorder.h"
#include "vireon/ZylException.h"

namespace discovery_test {
namespace {

// A connector as the loader sees it: only its identity counts.
class Holder final : public SwitchedConnector {
public:
    // Every override is inert and returns empty or null, so two Holder objects differ only by
    // their address, which is what the loader is handed.
    std::string DeviceId() const override { return ""; }
    std::string Label() const override { return ""; }
    void GoOnline() override {}
    void GoOffline() override {}
    bool EndForProcess() override { return true; }
    std::shared_ptr<SwitchedConnector> Alive() override { return nullptr; }
};

class OpeningTest : public ::testing::Test {
protected:
    void SetUp() override {
        usb = SimWorld::Interface(SimWorld::Producer("U3V"));
        gev = SimWorld::Interface(SimWorld::Producer("GEV"), "", {{"192.168.1.1", "255.255.255.0"}});
    }

    // The id of the device connected for `by` (the fixture's holder by default), or "".
    std::string Connect(const std::string& identifier, const SwitchedConnector* by = nullptr) {
        loader->UpdateDeviceList(identifier);
        // A null `by` falls back to the fixture's holder, so a test names a second connector only
        // when ownership matters.
        TARVEX2::Device* device = loader->ConnectMatchingDevice(identifier, by != nullptr ? by : &holder);
        return device != nullptr ? device->GetID().str() : std::string();
    }

    // The message of the NoAccessException that connecting raises, or "" when it raises none.
    std::string ConnectFailure(const std::string& identifier) {
        try {
            Connect(identifier);
        } catch (Vireon::NoAccessException& failure) {
            return failure.GetDescription();
        }
        return "";
    }

    SimWorld world;
    std::string usb, gev;
    Holder holder;
    std::unique_ptr<CTarvex2Loader> loader = std::make_unique<CTarvex2Loader>();
};

// Serials compare as text, not numbers: "299" < "30" < "300". So the three connects return 299, 30
// and 300 in that order, and a fourth returns "" because every match is already held.
TEST_F(OpeningTest, SmallestSerialByTextWinsAndInUseIsNeverOffered) {
    for (const char* serial : {"300", "30", "299"}) {
        SimWorld::UsbCamera(usb, serial, "M1");
    }
    const std::string first = Connect("m1");
    const std::string second = Connect("m1");
    const std::string third = Connect("m1");
    EXPECT_EQ(first, "Harlok-299");
    EXPECT_EQ(second, "Harlok-30");
    EXPECT_EQ(third, "Harlok-300");
    EXPECT_EQ(Connect("m1"), "");
    // The first winner is still open after later connects, so holding one device does not close it
    // when the next one is taken.
    EXPECT_TRUE(TARVEX2::Sim::FindDevice(first)->IsOpen());
}

TEST_F(OpeningTest, EmptyIdentifierTakesTheSmallestSerialOfAllTypes) {
    const std::string camera = SimWorld::UsbCamera(usb, "5");
    const std::string gevCamera = SimWorld::GevCamera(gev, "4", "192.168.1.4", "00:00:00:00:00:04");
    EXPECT_EQ(Connect("U3V"), camera);
    loader->DisconnectDevice(camera, &holder);
    // DisconnectDevice only gives the hold back; the test closes the simulated device itself
    // before Connect("") may take it again.
    Sim::FindDevice(camera)->Close();
    // The empty identifier matches both types, and the GEV serial "4" sorts before the USB serial
    // "5".
    EXPECT_EQ(Connect(""), gevCamera);
}

TEST_F(OpeningTest, AnAddressMatchBeatsEveryOtherMatch) {
    Sim::DeviceSpec named;
    named.serial = "1";
    // The USB device's user id equals the GEV camera's address, and its serial "1" sorts first,
    // yet the address match must still win.
    named.userId = "192.168.1.20";
    Sim::AddDevice(usb, named);
    const std::string addressed = SimWorld::GevCamera(gev, "9", "192.168.1.20", "00:00:00:00:00:09");
    EXPECT_EQ(Connect("192.168.1.20"), addressed);
}

TEST_F(OpeningTest, FallsBackToTheNextCandidate) {
    const std::string taken = SimWorld::UsbCamera(usb, "1", "M1");
    const std::string next = SimWorld::UsbCamera(usb, "2", "M1");
    Sim::SetOpenedByOther(taken, true);
    EXPECT_EQ(Connect("M1"), next);
}

TEST_F(OpeningTest, ReportsWhyTheMatchingDevicesCannotBeOpened) {
    Sim::DeviceSpec usb2;
    usb2.model = "Slow";
    usb2.serial = "7";
    usb2.usb3Port = false;
    const std::string slow = Sim::AddDevice(usb, usb2);
    const std::string busy = SimWorld::UsbCamera(usb, "8", "Busy");
    Sim::SetOpenedByOther(busy, true);
    SimWorld::GevCamera(gev, "9", "10.9.9.9", "00:00:00:00:00:09");
    Sim::DeviceSpec odd;
    odd.serial = "10";
    odd.model = "Odd";
    odd.id = "odd-10";
    Sim::AddDevice(usb, odd);
    // Open fails for odd-10, and reading its model fails too, so its message cannot name the
    // device and reports it as unknown.
    Sim::FailCall("Device::Open", -1, "odd-10");
    Sim::FailCall("Device::GetModel", -1, "odd-10");

    TraceRecorder trace;
    struct Case {
        std::string identifier, message;
    };
    const std::vector<Case> cases = {
        {"Slow", "NoAccessException: Device 'Slow(7)' can not be used. Harlok Vireon requires an USB3 port to "
                 "connect to an U3V camera."},
        {"Busy", "NoAccessException: Device 'Busy(8)' can not be opened and is possibly used by someone else."},
        {"9", "NoAccessException: Device 'HL-Cam(9)' has an invalid IP configuration."},
        {"odd-10", "NoAccessException: Inaccessable unknown Device was skipped."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ConnectFailure(c.identifier), c.message) << c.identifier;
    }
    // A device rejected for its port must not be left open by the attempt.
    EXPECT_FALSE(TARVEX2::Sim::FindDevice(slow)->IsOpen());
    EXPECT_EQ(trace.Count("vireon; Busy(8); CTarvex2Loader::ConnectDevice; Device 'Busy(8)' can not be opened"), 1);
    EXPECT_EQ(trace.Count("vireon; Harlok-8; CTarvex2Loader::CheckIp; Could not detect IP state."), 1);
}

TEST_F(OpeningTest, ParallelPassOpensEveryFreeDeviceToReadRemoteNodes) {
    const std::string hidden = SimWorld::UsbCamera(usb, "1");
    const std::string other = SimWorld::UsbCamera(usb, "2");
    const std::string third = SimWorld::GevCamera(gev, "3", "192.168.1.3", "00:00:00:00:00:03");
    // "Secret" exists only as a remote node of one device, so matching it needs every free device
    // opened. The checks below show the others were opened and then closed again.
    Sim::AddNode(hidden, NodeOf("DeviceModelName", "IString", "Secret"));

    EXPECT_EQ(Connect("secret"), hidden);
    EXPECT_TRUE(Sim::FindDevice(hidden)->IsOpen());
    EXPECT_FALSE(Sim::FindDevice(other)->IsOpen());
    EXPECT_FALSE(Sim::FindDevice(third)->IsOpen());
    EXPECT_GE(Sim::CallCount("Device::Open", other), 1u);
    EXPECT_GE(Sim::CallCount("Device::Open", third), 1u);
}

TEST_F(OpeningTest, ReacquireFindsOnlyDevicesInUse) {
    const std::string id = SimWorld::UsbCamera(usb, "1");
    ASSERT_EQ(Connect(id), id);
    // Reacquiring returns the held device itself, and returns null once the hold is given back.
    EXPECT_EQ(loader->ReacquireDevice(id, &holder), Sim::FindDevice(id));
    loader->DisconnectDevice(id, &holder);
    EXPECT_EQ(loader->ReacquireDevice(id, &holder), nullptr);
}

// A hold belongs to the connector that connected the device: another connector's give-back (one that
// ends while the device has its next owner) neither frees nor reaches it.
TEST_F(OpeningTest, OnlyItsHolderGivesAHoldBackOrReacquiresIt) {
    const std::string id = SimWorld::UsbCamera(usb, "1");
    ASSERT_EQ(Connect(id), id);
    Holder other;
    // A disconnect by a connector that does not hold the device is ignored, and that connector can
    // neither reacquire nor connect the device.
    loader->DisconnectDevice(id, &other);
    EXPECT_EQ(loader->ReacquireDevice(id, &other), nullptr);
    EXPECT_EQ(Connect(id, &other), "");
    EXPECT_EQ(loader->ReacquireDevice(id, &holder), Sim::FindDevice(id));
    loader->DisconnectDevice(id, &holder);
    Sim::FindDevice(id)->Close();
    // Only after the real holder gives the device back and it is closed can the other connector
    // take it.
    EXPECT_EQ(Connect(id, &other), id);
    loader->DisconnectDevice(id, &other);
}

TEST_F(OpeningTest, DeviceInUseSurvivesNarrowedRescansAndUnplugging) {
    const std::string camera = SimWorld::UsbCamera(usb, "1");
    SimWorld::GevCamera(gev, "2", "192.168.1.2", "00:00:00:00:00:02");
    ASSERT_EQ(Connect("U3V"), camera);

    // A rescan limited to GEV does not see the USB device, yet the hold on it must stay.
    loader->UpdateDeviceList("GEV");
    EXPECT_EQ(loader->ReacquireDevice(camera, &holder), Sim::FindDevice(camera));

    Sim::Unplug(camera);
    // The full rescan runs while the device is unplugged, and the hold still survives until the
    // replug.
    loader->UpdateDeviceList("");
    Sim::Replug(camera);
    EXPECT_EQ(loader->ReacquireDevice(camera, &holder), Sim::FindDevice(camera));
    loader->DisconnectDevice(camera, &holder);
}

TEST_F(OpeningTest, CloseUnusedDevicesKeepsDevicesInUseOpen) {
    const std::string used = SimWorld::UsbCamera(usb, "1");
    const std::string spare = SimWorld::UsbCamera(usb, "2");
    ASSERT_EQ(Connect(used), used);
    // The spare is opened directly, outside the loader, so it has no hold. CloseUnusedDevices must
    // close it while keeping the held device open.
    Sim::FindDevice(spare)->Open();
    loader->CloseUnusedDevices();
    EXPECT_TRUE(Sim::FindDevice(used)->IsOpen());
    EXPECT_FALSE(Sim::FindDevice(spare)->IsOpen());
}

}  // namespace
}  // namespace discovery_test
