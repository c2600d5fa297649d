#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <utility>

#include "sim_test_support.h"

using namespace TARVEX2;

namespace {

TEST(DefaultWorld, HasTwoMakerProducersWithThreeCameras)
{
    Sim::LoadDefaultWorld();
    SystemList* systems = SystemList::GetInstance();
    systems->Refresh();
    ASSERT_EQ(systems->size(), 2u);
    std::vector<std::string> seen;
    for (auto s = systems->begin(); s != systems->end(); ++s) {
        EXPECT_EQ(s->GetVendor(), "Harlok");
        s->Open();
        InterfaceList* interfaces = s->GetInterfaces();
        interfaces->Refresh(1);
        for (auto i = interfaces->begin(); i != interfaces->end(); ++i) {
            i->Open();
            EXPECT_EQ(i->GetParent(), s.get());
            i->GetDevices()->Refresh(350);
            for (auto d = i->GetDevices()->begin(); d != i->GetDevices()->end(); ++d) {
                seen.push_back(d->GetTLType().str() + ":" + d->GetModel().str());
                EXPECT_EQ(d->GetAccessStatus(), "RW");
                EXPECT_EQ(d->GetParent(), i.get());
            }
        }
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"U3V:HL-U3-M640", "U3V:HL-U3-C640", "GEV:HL-GE-M1280"}));
    SystemList::ReleaseInstance();
}

// A world file, removed afterwards.
struct WorldFile {
    std::string path;
    WorldFile(const std::string& name, const std::string& json) : path(::testing::TempDir() + name)
    {
        std::ofstream(path) << json;
    }
    ~WorldFile() { std::remove(path.c_str()); }
};

std::string OneInterface(const std::string& devices, const std::string& secondInterface = "")
{
    return R"({"producers": [{"tlType": "U3V", "interfaces": [{"id": "bus0", "devices": [)" + devices + "]}" +
           secondInterface + "]}]}";
}

struct SerialWorld {
    std::string json;
    std::string refusal; // after "<path>: "; empty when the world loads
};

// A serial names one camera on its interface: two devices of one serial there would be listed as
// one, so the file is refused naming both entries. Twins on two interfaces stay one device each.
TEST(JsonWorld, TwoDevicesOfOneSerialOnOneInterfaceAreRefused)
{
    const SerialWorld worlds[] = {
        {OneInterface(R"({"serial": "9001"}, {"serial": "9002"}, {"serial": "9001", "model": "X"})"),
         "producers[0].interfaces[0].devices[2].serial: serial '9001' is that of "
         "producers[0].interfaces[0].devices[0] on the same interface"},
        {OneInterface(R"({"serial": "9001", "id": "left"}, {"serial": "9001", "id": "right"})"),
         "producers[0].interfaces[0].devices[1].serial: serial '9001' is that of "
         "producers[0].interfaces[0].devices[0] on the same interface"},
        {OneInterface(R"({"serial": 9001}, {"serial": "9001"})"),
         "producers[0].interfaces[0].devices[1].serial: serial '9001' is that of "
         "producers[0].interfaces[0].devices[0] on the same interface"},
        {OneInterface(R"({"serial": "9001"})", R"(, {"id": "bus1", "devices": [{"serial": "9001"}]})"), ""},
        {OneInterface(R"({"serial": "9001"}, {"serial": "90010"})"), ""},
    };
    for (const SerialWorld& world : worlds) {
        const WorldFile file("tarvex2_serial_world.json", world.json);
        try {
            Sim::LoadWorldFile(file.path);
            EXPECT_TRUE(world.refusal.empty()) << world.json;
        } catch (const Exceptions::InvalidWorldException& e) {
            EXPECT_EQ(e.GetDescription().str(), file.path + ": " + world.refusal) << world.json;
        }
    }
    Sim::LoadDefaultWorld();
}

// A camera's kind and its access status come from closed sets: a value outside one is refused
// where the world is read, naming the values that exist, rather than failing at a later connect.
TEST(JsonWorld, AKindOrAnAccessStatusOutsideItsSetIsRefusedNamingTheSet)
{
    const std::string kinds = "; the kinds are 'mono' and 'bayer'";
    const std::string statuses = "; the access statuses are 'RW', 'Busy', 'RO' and 'NoAccess'";
    const SerialWorld worlds[] = {
        {OneInterface(R"({"serial": "9001", "kind": "color"})"),
         "producers[0].interfaces[0].devices[0].kind: unknown camera kind 'color'" + kinds},
        {OneInterface(R"({"serial": "9001"}, {"serial": "9002", "kind": "Mono"})"),
         "producers[0].interfaces[0].devices[1].kind: unknown camera kind 'Mono'" + kinds},
        {OneInterface(R"({"serial": "9001", "accessStatus": "free"})"),
         "producers[0].interfaces[0].devices[0].accessStatus: unknown access status 'free'" + statuses},
        {OneInterface(R"({"serial": "9001", "kind": ")" + std::string(100000, 'c') + R"("})"),
         "producers[0].interfaces[0].devices[0].kind: unknown camera kind '" + std::string(64, 'c') + "...'" + kinds},
        {OneInterface(R"({"serial": "9001", "accessStatus": "OpenReadWrite"})"),
         "producers[0].interfaces[0].devices[0].accessStatus: unknown access status 'OpenReadWrite'" + statuses},
        {OneInterface(R"({"serial": "9001", "kind": "bayer", "accessStatus": "Busy"},
                         {"serial": "9002", "kind": "mono", "accessStatus": "RO"},
                         {"serial": "9003", "accessStatus": "NoAccess"}, {"serial": "9004", "accessStatus": "RW"})"),
         ""},
    };
    for (const SerialWorld& world : worlds) {
        const WorldFile file("tarvex2_closed_set_world.json", world.json);
        try {
            Sim::LoadWorldFile(file.path);
            EXPECT_TRUE(world.refusal.empty()) << world.json;
        } catch (const Exceptions::InvalidWorldException& e) {
            EXPECT_EQ(e.GetDescription().str(), file.path + ": " + world.refusal) << world.json;
        }
    }
    // The control API refuses them alike.
    Sim::LoadWorldJson(OneInterface(R"({"serial": "9001"})"));
    Sim::DeviceSpec color;
    color.serial = "9002";
    color.kind = "color";
    Sim::DeviceSpec free;
    free.serial = "9003";
    free.accessStatus = "free";
    for (const auto& [spec, refusal] : {std::pair{color, "unknown camera kind 'color'" + kinds},
                                        std::pair{free, "unknown access status 'free'" + statuses}}) {
        try {
            Sim::AddDevice("bus0", spec);
            ADD_FAILURE() << refusal;
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(e.what(), refusal);
        }
    }
    Sim::LoadDefaultWorld();
}

// A number beyond what the reader holds is refused without quoting it whole: a message line stays
// short whatever the document holds.
TEST(JsonWorld, AHugeNumberIsRefusedWithAShortMessage)
{
    const std::string digits(1 << 20, '7');
    const std::string worlds[] = {
        OneInterface(R"({"serial": "9001", "frameRate": )" + digits + "}"),
        OneInterface(R"({"serial": "9001", "frameRate": )" + digits + "e" + digits + "}"),
        OneInterface(R"({"serial": "9001", "frameRate": )" + digits + ".x}"),
        OneInterface(R"({"serial": ")" + digits + "\x01\"}"),
    };
    for (const std::string& world : worlds) {
        try {
            Sim::LoadWorldJson(world);
            ADD_FAILURE() << "loaded";
        } catch (const Exceptions::InvalidWorldException& e) {
            const std::string description = e.GetDescription().str();
            EXPECT_LT(description.size(), 400u) << description.substr(0, 400);
            EXPECT_EQ(description.rfind("world JSON: ", 0), 0u) << description.substr(0, 400);
        }
    }
    Sim::LoadDefaultWorld();
}

} // namespace
