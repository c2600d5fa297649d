#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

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

} // namespace
