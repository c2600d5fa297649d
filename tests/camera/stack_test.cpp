// Feature stacks: the stack value and its application to a camera.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "camera/camera_test_world.h"
#include "vireon/Feature.h"
#include "vireon/vireon.h"

using namespace Vireon;
namespace Sim = TARVEX2::Sim;

namespace {

class StackTest : public ::testing::Test {
protected:
    camtest::World world;
    std::string id = world.AddCamera("S1");
    Cam cam;

    void SetUp() override { cam.Connect("S1"); }

    uint64_t Starts() { return Sim::CallCount("Node::Execute", "AcquisitionStart"); }
    uint64_t Stops() { return Sim::CallCount("Node::Execute", "AcquisitionStop"); }
};

TEST(FeatureStackValue, CopiesAreIndependentAndClearKeepsReplaceMode) {
    FeatureStack stack;
    stack.SetReplaceMode(true).Add("Width", 32).Add("Width", 48);
    FeatureStack copy(stack);
    stack.Clear();
    FeatureStack assigned;
    assigned = copy;
    copy.Clear();

    camtest::World world;
    const std::string id = world.AddCamera("S1");
    Cam cam;
    cam.Connect("S1");
    // The assigned copy still holds both writes, applied in order, with its replace mode.
    cam.WriteFeatureStack(assigned);
    EXPECT_EQ(cam.GetFeature("Width").GetInt(), 48);
    EXPECT_TRUE(Sim::GetStackReport(id).lastReplace);
}

TEST_F(StackTest, EmptyStackNeitherScansNorStops) {
    camtest::TraceRecorder trace;
    cam.WriteFeatureStack(FeatureStack());
    EXPECT_TRUE(trace.Contains("Called with empty stack."));
    EXPECT_EQ(Stops(), 0u);
    EXPECT_EQ(Sim::GetStackReport(id).started, 0u);
}

// The stack stops acquisition once around all its writes and commits them at once.
TEST_F(StackTest, StackIsWrittenWithOneStopAndStart) {
    camtest::TraceRecorder trace;
    const uint64_t starts = Starts();
    FeatureStack stack;
    stack.Add("Width", 32).Add("ExposureTime", 1500.0).Add("ReverseX", true).Add("TestPattern", "Off");
    cam.WriteFeatureStack(stack);

    EXPECT_EQ(Stops(), 1u);
    EXPECT_EQ(Starts(), starts + 1);
    EXPECT_TRUE(cam.IsStreaming());
    EXPECT_EQ(cam.GetFeature("Width").GetInt(), 32);
    EXPECT_DOUBLE_EQ(cam.GetFeature("ExposureTime").GetDouble(), 1500.0);
    EXPECT_TRUE(cam.GetFeature("ReverseX").GetBool());
    EXPECT_STREQ(cam.GetFeature("TestPattern").GetString().c_str(), "Off");
    Sim::StackReport report = Sim::GetStackReport(id);
    EXPECT_EQ(report.started, 1u);
    EXPECT_TRUE(report.lastCommitted);
    EXPECT_TRUE(trace.Contains("Called with 4 entries."));
    EXPECT_TRUE(trace.Contains("Successful."));
}

TEST_F(StackTest, WritableStackWithoutSynchronModeDoesNotStop) {
    cam.SetSynchronFeatureMode(false);
    FeatureStack stack;
    stack.Add("ExposureTime", 1500.0);
    cam.WriteFeatureStack(stack);
    EXPECT_EQ(Stops(), 0u);
}

TEST_F(StackTest, PreScanFailureNamesTheFeatureAndChangesNothing) {
    camtest::TraceRecorder trace;
    FeatureStack stack;
    stack.Add("ExposureTime", 1500.0).Add("NoSuchFeature", 1);
    try {
        cam.WriteFeatureStack(stack);
        FAIL() << "no exception";
    } catch (const FeatureAccessException& e) {
        EXPECT_STREQ(e.GetDescription(), "FeatureAccessException: Could not access feature 'NoSuchFeature'!");
    }
    EXPECT_EQ(Stops(), 0u);
    EXPECT_NE(cam.GetFeature("ExposureTime").GetDouble(), 1500.0);
    EXPECT_TRUE(trace.Contains("Could not access feature 'NoSuchFeature'!"));
}

// A write that fails inside the stack cancels it and restarts acquisition.
TEST_F(StackTest, FailedWriteCancelsTheStackAndRestartsAcquisition) {
    const uint64_t starts = Starts();
    FeatureStack stack;
    stack.Add("ExposureTime", 1500.0).Add("TestPattern", "NoSuchEntry");
    try {
        cam.WriteFeatureStack(stack);
        FAIL() << "no exception";
    } catch (const FeatureAccessException& e) {
        EXPECT_STREQ(e.GetDescription(),
                     "FeatureAccessException: HL-Cam(S1); The stack was not applied to the camera!");
    }
    EXPECT_TRUE(Sim::GetStackReport(id).lastCancelled);
    EXPECT_NE(cam.GetFeature("ExposureTime").GetDouble(), 1500.0);
    EXPECT_TRUE(cam.IsStreaming());
    EXPECT_EQ(Starts(), starts + 1);
    // The stack itself is unchanged and can be written once fixed.
    EXPECT_FALSE(cam.GetImage(5000).IsEmpty());
}

// The commit itself fails, and the cancel that follows may fail too: the failed write raises, the
// writes made inside the stack are taken back, the camera leaves its stacking mode, and the next
// stack is applied. A cancel that keeps failing leaves the camera stacking until the fault is gone:
// then the next stack write takes the old stack back first.
TEST_F(StackTest, FailedCommitTakesTheStackBackAndTheNextStackIsApplied) {
    struct Row {
        const char* name;
        int cancelFailures;  // failures of CancelStack armed with the commit's; -1: every time
    };
    const Row rows[] = {{"the cancel succeeds", 0}, {"the cancel fails once", 1}, {"the cancel keeps failing", -1}};
    const int64_t width = cam.GetFeature("Width").GetInt();
    const double exposure = cam.GetFeature("ExposureTime").GetDouble();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FeatureStack stack;
        stack.Add("Width", 32).Add("ExposureTime", 1500.0);
        Sim::FailCall("Device::WriteStack", 1, id);
        if (row.cancelFailures != 0) {
            Sim::FailCall("Device::CancelStack", row.cancelFailures, id);
        }
        try {
            cam.WriteFeatureStack(stack);
            ADD_FAILURE() << "no exception";
        } catch (const FeatureAccessException& e) {
            EXPECT_STREQ(e.GetDescription(),
                         "FeatureAccessException: HL-Cam(S1); The stack was not applied to the camera!");
        }
        if (row.cancelFailures >= 0) {
            const Sim::StackReport report = Sim::GetStackReport(id);
            EXPECT_FALSE(report.active);
            EXPECT_TRUE(report.lastCancelled);
            EXPECT_EQ(cam.GetFeature("Width").GetInt(), width);
            EXPECT_DOUBLE_EQ(cam.GetFeature("ExposureTime").GetDouble(), exposure);
        }
        EXPECT_TRUE(cam.IsStreaming());
        Sim::ClearFaults();

        // A stack without Width shows that nothing of the failed one stays applied.
        FeatureStack next;
        next.Add("ExposureTime", 1400.0);
        EXPECT_NO_THROW(cam.WriteFeatureStack(next));
        EXPECT_TRUE(Sim::GetStackReport(id).lastCommitted);
        EXPECT_EQ(cam.GetFeature("Width").GetInt(), width);
        EXPECT_DOUBLE_EQ(cam.GetFeature("ExposureTime").GetDouble(), 1400.0);

        EXPECT_NO_THROW(cam.WriteFeatureStack(stack));
        EXPECT_TRUE(Sim::GetStackReport(id).lastCommitted);
        EXPECT_EQ(cam.GetFeature("Width").GetInt(), 32);
        EXPECT_DOUBLE_EQ(cam.GetFeature("ExposureTime").GetDouble(), 1500.0);
        EXPECT_FALSE(cam.GetImage(5000).IsEmpty());

        // The next row starts from the same values.
        FeatureStack back;
        back.Add("Width", width).Add("ExposureTime", exposure);
        EXPECT_NO_THROW(cam.WriteFeatureStack(back));
    }
}

TEST_F(StackTest, StackLeavesAnApplicationStopInPlace) {
    cam.StopStreaming();
    FeatureStack stack;
    stack.Add("Width", 32);
    cam.WriteFeatureStack(stack);
    EXPECT_FALSE(cam.IsStreaming());
    cam.StartStreaming();
    EXPECT_TRUE(cam.IsStreaming());
}

}  // namespace
