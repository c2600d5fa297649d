/*
 * Checks DeviceMatcher, which tests one identifier string against one discovered device.
 * MatchAddress and MatchAny give separate verdicts: a zero-padded IP or a dashed MAC passes
 * MatchAddress but not MatchAny. SelectOnInterface points the device's interface at that device
 * through the interface's DeviceID node. Every query goes through MatcherFor, which sets the
 * identifier and the device on the one fixture matcher first, so the cases share nothing beyond
 * those two setters. The serials 300 and 30 share a prefix, and the second GEV camera's user id
 * spells the first camera's IP.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "sim_world.h"
#include "discovery/DeviceMatcher.h"

namespace discovery_test {
namespace {

// Two GigE Vision cameras on one subnet and three USB3 Vision cameras of one model.
class DeviceMatcherTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string gevProducer = SimWorld::Producer("GEV");
        gevInterface = SimWorld::Interface(gevProducer, "Gev Port 1", {{"192.168.1.1", "255.255.255.0"}});
        gevA = SimWorld::GevCamera(gevInterface, "500", "192.168.1.20", "00:30:53:0A:0B:0C");
        Sim::DeviceSpec named;
        named.serial = "501";
        named.ip = "192.168.1.21";
        named.mac = "00:30:53:0A:0B:0D";
        named.subnetMask = "255.255.255.0";
        named.userId = "192.168.1.20";  // a user name that spells the other camera's address
        gevB = Sim::AddDevice(gevInterface, named);

        const std::string usbProducer = SimWorld::Producer("U3V");
        usbInterface = SimWorld::Interface(usbProducer, "Usb Hub");
        Sim::DeviceSpec usb;
        usb.model = "M1";
        usb.serial = "300";
        usb.guid = "GUID-300";
        usb.portId = "port-7";
        usb.userId = "left";
        usb300 = Sim::AddDevice(usbInterface, usb);
        usb30 = SimWorld::UsbCamera(usbInterface, "30", "M1");
        // Maps each device id to its discovered device. It is run again whenever a test adds a
        // camera.
        devices = DiscoverAll();
    }

    DeviceMatcher& MatcherFor(const std::string& identifier, const std::string& deviceId) {
        matcher.SetIdentifier(identifier);
        matcher.SetDevice(devices.at(deviceId));
        return matcher;
    }

    SimWorld world;
    std::string gevInterface, usbInterface, gevA, gevB, usb300, usb30;
    std::map<std::string, TARVEX2::Device*> devices;
    DeviceMatcher matcher;
};

TEST_F(DeviceMatcherTest, ResolvesEveryIdentifierForm) {
    struct Case {
        std::string identifier;
        std::string device;
        bool address;
        bool any;
    };
    // address is the expected MatchAddress result and any the expected MatchAny result. "30" fails
    // on usb300, so the serial must match in full. Names, model, GUID, port and user id match
    // regardless of case. An empty identifier passes MatchAny on usb30.
    const std::vector<Case> cases = {
        {"192.168.1.20", gevA, true, true},
        {"192.168.001.020", gevA, true, false},
        {"192.168.1.20", gevB, false, true},  // only as user name
        {"00:30:53:0A:0B:0C", gevA, true, true},
        {"00-30-53-0a-0b-0c", gevA, true, false},
        {"00_30_53_0A_0B_0C", gevA, true, false},
        {"00-30-53-0a-0b-0c", gevB, false, false},
        {"192.168.1.1", gevA, false, true},  // the interface's own address
        {"gev port 1", gevA, false, true},
        {"gev", gevA, false, true},
        {"U3V", gevA, false, false},
        {"u3v", usb300, false, true},
        {"m1", usb300, false, true},
        {"300", usb300, false, true},
        {"30", usb300, false, false},
        {"GUID-300", usb300, false, true},
        {"PORT-7", usb300, false, true},
        {"LEFT", usb300, false, true},
        {usb300, usb300, false, true},
        {"", usb30, false, true},
        {"1.2.3", gevA, false, false},
        {"256.168.1.20", gevA, false, false},
        {"nothing", usb30, false, false},
    };
    for (const Case& c : cases) {
        DeviceMatcher& m = MatcherFor(c.identifier, c.device);
        EXPECT_EQ(m.MatchAddress(), c.address) << "'" << c.identifier << "' on " << c.device;
        EXPECT_EQ(m.MatchAny(), c.any) << "'" << c.identifier << "' on " << c.device;
    }
}

TEST_F(DeviceMatcherTest, AddressPiecesAboveOneByteMatchNothing) {
    // Unmasked pieces spill into their neighbour: 128 << 8 | 16552 == 192 << 8 | 168, and
    // 0x52 << 8 | 0x10A == 0x53 << 8 | 0x0A.
    EXPECT_FALSE(MatcherFor("128.16552.1.20", gevA).MatchIpAddress('.'));
    EXPECT_FALSE(MatcherFor("00:30:52:10A:0B:0C", gevA).MatchMacAddress(':'));
    EXPECT_TRUE(MatcherFor("192.168.1.20", gevA).MatchIpAddress('.'));
}

TEST_F(DeviceMatcherTest, NoDeviceMatchesNothing) {
    // With no device, both queries give false, even for the empty identifier that matches a real
    // device.
    matcher.SetIdentifier("");
    matcher.SetDevice(nullptr);
    EXPECT_FALSE(matcher.MatchAny());
    EXPECT_FALSE(matcher.MatchAddress());
}

TEST_F(DeviceMatcherTest, AFailingConsumerCallEndsTheTestWithFalse) {
    // With every serial-number call failing, that test yields false, while the model test still
    // matches. The failure only affects the field whose call it hits.
    Sim::FailCall("Device::GetSerialNumber");
    EXPECT_FALSE(MatcherFor("300", usb300).MatchSerialNumber());
    EXPECT_TRUE(MatcherFor("M1", usb300).MatchModel());
}

// Selecting a device on its interface remembers where a walk saw each device, but a list that changed
// since (a camera unplugged before it) must not make the selector point at another camera.
TEST_F(DeviceMatcherTest, SelectsTheDeviceOnItsInterfaceAfterTheListChanged) {
    const std::string usb3 = SimWorld::UsbCamera(usbInterface, "3", "M1");
    devices = DiscoverAll();
    // Reads back which device the interface's DeviceID node now names.
    auto selectedId = [&](const std::string& deviceId) {
        return devices.at(deviceId)->GetParent()->GetNodeList()->GetNode("DeviceID")->GetValue().str();
    };
    for (const std::string& id : {usb3, usb30, usb300}) {
        ASSERT_TRUE(MatcherFor("", id).SelectOnInterface()) << id;
        EXPECT_EQ(selectedId(id), id);
    }
    Sim::Unplug(usb300);
    // Refreshes the interface's list after the unplug, so the stored positions from the earlier
    // walk no longer fit. Selection must still land on the asked-for camera, and the unplugged one
    // can no longer be selected.
    devices.at(usb30)->GetParent()->GetDevices()->Refresh(350);
    for (const std::string& id : {usb30, usb3, usb30}) {
        ASSERT_TRUE(MatcherFor("", id).SelectOnInterface()) << id;
        EXPECT_EQ(selectedId(id), id);
    }
    EXPECT_FALSE(MatcherFor("", usb300).SelectOnInterface());
}

}  // namespace
}  // namespace discovery_test
