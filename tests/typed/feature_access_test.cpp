/*
 * Checks the FeatureAccess table against the data file. The generated feature list is expanded
 * into one Member per feature, holding its name, an accessor into a given table and the kind word
 * its declared type maps to. The tests compare these with the file by position and check that
 * member addresses rise in file order. They also check that each member queries its own name
 * through the table's camera, including on a copy of the table, and how members behave on an
 * unconnected camera and on a missing feature.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "typed/feature_table_file.h"
#include "typed/scripted_camera.h"
#include "vireon/FeatureAccess.h"

namespace {

using namespace Vireon;
using typedtest::ScriptedCamera;

// One entry per member of the table: its name, its address in a given table, and the kind
// word of the data file that its type stands for.
struct Member {
    const char* name;
    // Returns the member inside whichever table is passed, so the same entry serves for address
    // checks and for calls on the original table or on a copy.
    const BaseFeature& (*in)(const FeatureAccess& table);
    const char* kind;
};

// Any enumeration wrapper derives from EnumerationFeature, so every generated C-class maps to
// "enum". A type not listed yields "?", which no kind word in the data file equals, so the kind
// comparison fails for it.
template <class T> constexpr const char* KindOf() {
    if constexpr (std::is_same_v<T, IntegerFeature>) return "integer";
    else if constexpr (std::is_same_v<T, DoubleFeature>) return "double";
    else if constexpr (std::is_same_v<T, BoolFeature>) return "bool";
    else if constexpr (std::is_same_v<T, StringFeature>) return "string";
    else if constexpr (std::is_same_v<T, CommandFeature>) return "command";
    else if constexpr (std::is_same_v<T, RegisterFeature>) return "register";
    else if constexpr (std::is_base_of_v<EnumerationFeature, T>) return "enum";
    else return "?";
}

// Both macros emit an entry, so kMembers covers every feature of the list, enumerations included.
// decltype of the member gives its declared type and remove_cv_t drops a const, so KindOf sees the
// plain class.
#define VIREON_FEATURE(Name, Type)                                                                         \
    {#Name, [](const FeatureAccess& t) -> const BaseFeature& { return t.Name; },                             \
     KindOf<std::remove_cv_t<decltype(FeatureAccess::Name)>>()},
#define VIREON_ENUMERATION(Name) VIREON_FEATURE(Name, C##Name)
const Member kMembers[] = {
#include "typed/generated/typed_feature_list.inc"
};
#undef VIREON_ENUMERATION
#undef VIREON_FEATURE

TEST(FeatureAccessTable, MembersFollowTheDataFileInNameKindAndOrder) {
    const auto features = typedtest::ReadFeatureTableFile();
    ASSERT_EQ(std::size(kMembers), features.size());
    // Pins the total as well, so the file and the generated list cannot both lose or gain features
    // unnoticed.
    ASSERT_EQ(features.size(), 759u);
    ScriptedCamera camera;
    const FeatureAccess table(&camera);
    // Addresses must strictly increase, which holds only if members are declared in data-file
    // order; starting at 0 lets the first member pass.
    std::uintptr_t previous = 0;
    for (std::size_t i = 0; i < features.size(); ++i) {
        EXPECT_EQ(kMembers[i].name, features[i].name);
        EXPECT_STREQ(kMembers[i].kind, features[i].kind.c_str()) << features[i].name;
        const auto address = reinterpret_cast<std::uintptr_t>(&kMembers[i].in(table));
        EXPECT_LT(previous, address) << features[i].name << " is out of declaration order";
        previous = address;
    }
}

// The camera holds no features, so every IsAvailable answers false and must issue exactly one
// HasFeature with the member's own name. The copy is checked the same way: its members are
// distinct objects but still reach the same camera.
TEST(FeatureAccessTable, EveryMemberResolvesItsOwnNameThroughTheTablesCamera) {
    ScriptedCamera camera;
    FeatureAccess table(&camera);
    const FeatureAccess copy(table);
    for (const FeatureAccess* t : {static_cast<const FeatureAccess*>(&table), &copy}) {
        for (const auto& member : kMembers) {
            camera.log.clear();
            EXPECT_FALSE(member.in(*t).IsAvailable());
            EXPECT_EQ(camera.log, std::vector<std::string>{std::string("HasFeature ") + member.name});
        }
    }
    EXPECT_NE(&table.PixelFormat, &copy.PixelFormat);
}

// On an unconnected camera, reads and commands raise NotConnectedException, while the IsReadable
// and IsWritable queries answer false instead of raising.
TEST(FeatureAccessTable, OnAnUnconnectedCameraMembersRaiseAndQueriesAnswerFalse) {
    ScriptedCamera camera;
    camera.state = ScriptedCamera::State::NotConnected;
    FeatureAccess table(&camera);
    try {
        table.PixelFormat.Get();
        FAIL();
    } catch (const NotConnectedException& e) {
        EXPECT_STREQ(e.GetDescription(), "NotConnectedException: No device connected!");
    }
    EXPECT_THROW(table.Width.Get(), NotConnectedException);
    EXPECT_THROW(table.TriggerSoftware.Execute(), NotConnectedException);
    EXPECT_FALSE(table.PixelFormat.IsReadable());
    EXPECT_FALSE(table.ExposureTime.IsWritable());
}

// Only Width exists: Height fails on Get and reports unavailable, and Width still reads its
// scripted 1024 afterwards.
TEST(FeatureAccessTable, AMissingFeatureFailsAloneAndOthersKeepWorking) {
    ScriptedCamera camera;
    camera.Add("Width").intValue = 1024;
    FeatureAccess table(&camera);
    EXPECT_THROW(table.Height.Get(), FeatureAccessException);
    EXPECT_FALSE(table.Height.IsAvailable());
    EXPECT_EQ(table.Width.Get(), 1024);
    EXPECT_TRUE(table.Width.IsAvailable());
}

}  // namespace
