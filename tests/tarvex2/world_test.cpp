#include <gtest/gtest.h>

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

} // namespace
