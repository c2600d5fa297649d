// Device events, event and chunk switching through the camera object.

#include <gtest/gtest.h>

#include <string>

#include "camera/CameraTestWorld.h"
#include "vireon/vireon.h"

using namespace Vireon;
namespace Sim = TARVEX2::Sim;

namespace {

// Each test gets a fresh simulated world with one camera, S1, connected in SetUp; world must stay
// declared above id, since members initialize in declaration order and AddCamera needs the world
// built.
class EventsTest : public ::testing::Test {
protected:
    camtest::World world;
    std::string id = world.AddCamera("S1");
    Cam cam;

    void SetUp() override { cam.Connect("S1"); }

    // Copies the list and compares each entry as a std::string, so an empty list gives false.
    static bool Has(const ZylStringList& names, const char* name) {
        ZylStringList list(names);
        for (uint64_t i = 0; i < list.size(); ++i) {
            if (std::string(list[i].c_str()) == name) {
                return true;
            }
        }
        return false;
    }
};

TEST_F(EventsTest, EnabledEventIsDeliveredAndListed) {
    // Nothing has been fired yet, so an empty name with a zero timeout returns an empty event at
    // once.
    EXPECT_TRUE(cam.GetEvent("", 0).IsEmpty());
    EXPECT_TRUE(Has(cam.GetAvailableEvents(), "FrameStart"));
    cam.EnableEvent("FrameStart", 10);
    EXPECT_TRUE(Has(cam.GetEnabledEvents(), "FrameStart"));
    EXPECT_FALSE(Has(cam.GetEnabledEvents(), "ExposureEnd"));
    // Listing the enabled events leaves the selector where it was.
    EXPECT_STREQ(cam.GetFeature("EventSelector").GetString().c_str(), "FrameStart");

    // The simulator raises the event on S1; GetEvent then waits up to 5000 ms for it.
    Sim::FireDeviceEvent(id, "FrameStart", 0x9002, 77);
    ZylEvent event = cam.GetEvent("FrameStart", 5000);
    ASSERT_FALSE(event.IsEmpty());
    EXPECT_STREQ(event.GetName().c_str(), "FrameStart");

    cam.DisableEvent("FrameStart");
    EXPECT_FALSE(Has(cam.GetEnabledEvents(), "FrameStart"));
}

// Chunk mode stays on while any chunk is enabled.
TEST_F(EventsTest, ChunkModeFollowsTheEnabledChunks) {
    cam.StopStreaming();  // chunk features are locked while streaming
    EXPECT_TRUE(Has(cam.GetAvailableChunks(), "Timestamp"));
    cam.EnableChunk("Timestamp").EnableChunk("FrameID");
    EXPECT_TRUE(cam.GetFeature("ChunkModeActive").GetBool());
    cam.DisableChunk("Timestamp");
    EXPECT_TRUE(cam.GetFeature("ChunkModeActive").GetBool());
    cam.DisableChunk("FrameID");
    EXPECT_FALSE(cam.GetFeature("ChunkModeActive").GetBool());

    // An empty chunk name still switches chunk mode on, and disabling it switches the mode off
    // again.
    cam.EnableChunk("");
    EXPECT_TRUE(cam.GetFeature("ChunkModeActive").GetBool());
    cam.DisableChunk("");
    EXPECT_FALSE(cam.GetFeature("ChunkModeActive").GetBool());
}

}  // namespace
