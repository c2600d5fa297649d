// Device events, event and chunk switching, and memory access through the camera object.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "camera/camera_test_world.h"
#include "vireon/vireon.h"

using namespace Vireon;
namespace Sim = TARVEX2::Sim;

namespace {

// Each test gets a fresh world with one camera, serial S1, which SetUp connects before the test
// body runs, so every test starts on a connected camera.
class DeviceAccessTest : public ::testing::Test {
protected:
    camtest::World world;
    std::string id = world.AddCamera("S1");
    Cam cam;

    void SetUp() override { cam.Connect("S1"); }

    // Indexes the list as the camera hands it out, a const reference.
    static bool Has(const ZylStringList& names, const char* name) {
        // Compares by string content, not by pointer, and returns false on an empty list.
        for (uint64_t i = 0; i < names.size(); ++i) {
            if (std::string(names[i].c_str()) == name) {
                return true;
            }
        }
        return false;
    }
};

TEST_F(DeviceAccessTest, EnabledEventIsDeliveredAndListed) {
    // Before any event is enabled or fired, an empty name with a zero timeout gives back an empty
    // event rather than waiting or throwing.
    EXPECT_TRUE(cam.GetEvent("", 0).IsEmpty());
    EXPECT_TRUE(Has(cam.GetAvailableEvents(), "FrameStart"));
    cam.EnableEvent("FrameStart", 10);
    EXPECT_TRUE(Has(cam.GetEnabledEvents(), "FrameStart"));
    EXPECT_FALSE(Has(cam.GetEnabledEvents(), "ExposureEnd"));
    // Listing the enabled events leaves the selector where it was.
    EXPECT_STREQ(cam.GetFeature("EventSelector").GetString().c_str(), "FrameStart");

    Sim::FireDeviceEvent(id, "FrameStart", 0x9002, 77);
    // Waits up to 5000 ms for the event the simulated device just fired; it arrives only because
    // FrameStart was enabled above.
    ZylEvent event = cam.GetEvent("FrameStart", 5000);
    ASSERT_FALSE(event.IsEmpty());
    EXPECT_STREQ(event.GetName().c_str(), "FrameStart");

    cam.DisableEvent("FrameStart");
    EXPECT_FALSE(Has(cam.GetEnabledEvents(), "FrameStart"));
}

// Chunk mode stays on while any chunk is enabled.
TEST_F(DeviceAccessTest, ChunkModeFollowsTheEnabledChunks) {
    cam.StopStreaming();  // chunk features are locked while streaming
    EXPECT_TRUE(Has(cam.GetAvailableChunks(), "Timestamp"));
    // EnableChunk returns the camera, so the calls chain; turning on the first chunk also turns
    // chunk mode on.
    cam.EnableChunk("Timestamp").EnableChunk("FrameID");
    EXPECT_TRUE(cam.GetFeature("ChunkModeActive").GetBool());
    cam.DisableChunk("Timestamp");
    EXPECT_TRUE(cam.GetFeature("ChunkModeActive").GetBool());
    cam.DisableChunk("FrameID");
    EXPECT_FALSE(cam.GetFeature("ChunkModeActive").GetBool());

    // An empty chunk name still switches chunk mode on, and disabling it switches mode off again.
    cam.EnableChunk("");
    EXPECT_TRUE(cam.GetFeature("ChunkModeActive").GetBool());
    cam.DisableChunk("");
    EXPECT_FALSE(cam.GetFeature("ChunkModeActive").GetBool());
}

TEST_F(DeviceAccessTest, MemoryRoundTripAndFailure) {
    const unsigned char written[4] = {1, 2, 3, 4};
    unsigned char read[4] = {};
    // WriteMemory returns the camera, so the read chains onto it; reading back the same address
    // must give the four bytes written.
    cam.WriteMemory(0x100, written, sizeof written).ReadMemory(0x100, read, sizeof read);
    EXPECT_EQ(0, std::memcmp(written, read, sizeof read));
    try {
        // A read the simulated device rejects surfaces as FeatureAccessException with this fixed
        // description.
        cam.ReadMemory(0xFFFFFFF0, read, sizeof read);
        FAIL() << "no exception";
    } catch (const FeatureAccessException& e) {
        EXPECT_STREQ(e.GetDescription(), "FeatureAccessException: Could not read the requested memory region.");
    }
}

}  // namespace
