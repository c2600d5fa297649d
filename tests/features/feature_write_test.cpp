// Writes to bound features: value adjustment and the acquisition stop around them.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "feature_test_support.h"
#include "sim_camera.h"
#include "core/trace_log.h"
#include "feature/FeatureListInternal.h"
#include "feature/ValueAdjust.h"
#include "vireon/ZylException.h"

using Vireon::Feature;
using Vireon::FeatureAccessException;

namespace {

// The fixture binds a feature list to a simulated camera through a CountingConnector. Each test
// can then check both what the node holds and how many acquisition stops and starts a write
// caused.
class FeatureWrite : public ::testing::Test {
protected:
    // "High" reaches the int64 maximum in steps of 10. "Low" spans the 100 values above the int64
    // minimum and starts at min + 50. "Level" is a float from 0 to 10. Together these let
    // adjustment be checked at both ends of 64 bits and for floats.
    FeatureWrite()
        : camera({IntegerNode("Steps", "0", "0", "14", "4"), IntegerNode("Taller", "0", "0", "20", "4"),
                  IntegerNode("OnGrid", "2", "2", "17", "5"),
                  IntegerNode("High", "0", "0", std::to_string(std::numeric_limits<int64_t>::max()), "10"),
                  IntegerNode("Low", std::to_string(std::numeric_limits<int64_t>::min() + 50),
                              std::to_string(std::numeric_limits<int64_t>::min()),
                              std::to_string(std::numeric_limits<int64_t>::min() + 100), "10"),
                  [] {
                      auto spec = TypedNode("Level", "IFloat", "1");
                      spec.min = "0";
                      spec.max = "10";
                      return spec;
                  }(),
                  TypedNode("Fire", "ICommand", ""),
                  TypedNode("Caption", "IString", "abc")}),
          connector(std::make_shared<CountingConnector>())
    {
        // This runs in the constructor body, after every member is initialised. Members are built
        // in declaration order (camera, connector, list), so the node map and the connector both
        // exist before Connect runs.
        list.Connect(camera.nodeMap, connector);
    }

    Feature& F(const std::string& name) { return list[name]; }
    // Wraps the feature's internal data in a ValueAdjust, so the adjusted value can be checked
    // without writing it to the node.
    ValueAdjust Adjust(const std::string& name) { return ValueAdjust(&FeatureInternal::DataOf(list[name])); }

    SimCamera camera;
    std::shared_ptr<CountingConnector> connector;
    FeatureListInternal list;
};

// A value is only written where the node takes it: on the grid from the minimum, never above the
// maximum. A maximum off the grid is not reachable; the largest grid point below it is.
TEST_F(FeatureWrite, IntegerWritesMoveOntoTheRangeAndIncrementTowardTheChange)
{
    // Each row names the node, the value set before the write, the requested value and the value
    // the adjustment must produce.
    struct Case {
        const char* name;
        int64_t current;
        int64_t requested;
        int64_t adjusted;
    };
    const Case cases[] = {
        // min 0, max 14, increment 4: grid 0, 4, 8, 12
        {"Steps", 0, 13, 12},  // raised: next grid point would pass the maximum
        {"Steps", 12, 13, 12}, {"Steps", 0, 9, 12}, {"Steps", 0, -3, 0},
        {"Steps", 0, 20, 12},  // above the maximum: the largest grid point not above it
        {"Steps", 0, 14, 12}, {"Steps", 0, 12, 12}, {"Steps", 8, 8, 8},
        {"Steps", 12, 10, 8},  // lowered: grid point below
        // min 2, max 17, increment 5: grid 2, 7, 12, 17, the maximum on it
        {"OnGrid", 2, 16, 17}, {"OnGrid", 2, 20, 17}, {"OnGrid", 2, 17, 17}, {"OnGrid", 17, 13, 12},
        {"OnGrid", 2, 1, 2},
    };
    // Each row is checked twice from the same starting value: first with Adjust alone, then end to
    // end with SetInt. For "Steps" from 0 writing 9, the value lies between grid points 8 and 12
    // and the change is upward, so it becomes 12. From 12 writing 10 the change is downward, so it
    // becomes 8.
    for (const Case& c : cases) {
        camera.SetValue(c.name, std::to_string(c.current));
        EXPECT_EQ(Adjust(c.name).Adjust(c.requested), c.adjusted)
            << c.name << " from " << c.current << " writing " << c.requested;
        // The node takes what the adjustment gives.
        camera.SetValue(c.name, std::to_string(c.current));
        EXPECT_NO_THROW(F(c.name).SetInt(c.requested)) << c.name << " from " << c.current << " writing " << c.requested;
        EXPECT_EQ(camera.Value(c.name), std::to_string(c.adjusted)) << c.name << " writing " << c.requested;
    }
    // Lowering from above: same grid, a range that lets the current value stand at 20.
    camera.SetValue("Taller", "20");
    // The current value is 20 and 13 is below it, so this is a lowering. It lands on 12, the grid
    // point under 13.
    EXPECT_EQ(Adjust("Taller").Adjust(int64_t{13}), 12);
    // End to end, onto a grid point the node accepts.
    camera.SetValue("Steps", "0");
    F("Steps").SetInt(9);
    EXPECT_EQ(camera.Value("Steps"), "12");
}

TEST_F(FeatureWrite, AdjustmentNeverOverflowsAtTheEdgesOf64Bits)
{
    constexpr int64_t max = std::numeric_limits<int64_t>::max();
    constexpr int64_t min = std::numeric_limits<int64_t>::min();
    // The grid of "High" misses its maximum: raising onto the next grid point would pass 2^63.
    constexpr int64_t highestOnGrid = max - max % 10;
    EXPECT_EQ(Adjust("High").Adjust(max - 1), highestOnGrid);
    EXPECT_EQ(Adjust("High").Adjust(max), highestOnGrid);
    // A double far beyond the int64 range still lands on the highest grid point, returned as a
    // double.
    EXPECT_EQ(Adjust("High").Adjust(1e300), static_cast<double>(highestOnGrid));
    // min + 5 lies between grid points min and min + 10. With the current value at min + 50, the
    // change is downward, so the result is min.
    EXPECT_EQ(Adjust("Low").Adjust(min + 5), min);
    // Negative infinity ends on the node as exactly the int64 minimum.
    F("Low").SetDouble(-std::numeric_limits<double>::infinity());
    EXPECT_EQ(camera.Value("Low"), std::to_string(min));
}

TEST_F(FeatureWrite, FloatingPointValuesTruncateBeforeIntegerRules)
{
    // From 0, 7.9 is truncated to 7, and the upward change then raises it to grid point 8.
    F("Steps").SetDouble(7.9);
    EXPECT_EQ(camera.Value("Steps"), "8");
    // 1e30 clamps to the highest grid point, 12. -0.5 truncates to zero, which is the minimum.
    EXPECT_EQ(Adjust("Steps").Adjust(1e30), 12.0);
    EXPECT_EQ(Adjust("Steps").Adjust(-0.5), 0.0);
    // On the float "Level" (0 to 10), the integer 50 clamps to 10 and -1.5 clamps to 0.
    F("Level").SetInt(50);
    EXPECT_DOUBLE_EQ(F("Level").GetDouble(), 10.0);
    F("Level").SetDouble(-1.5);
    EXPECT_DOUBLE_EQ(F("Level").GetDouble(), 0.0);
}

TEST_F(FeatureWrite, NaNReachesTheNodeWhichRefusesIt)
{
    // NaN is not turned into a number by adjustment. It reaches the node, which throws, and
    // "Steps" keeps 0.
    EXPECT_THROW(F("Steps").SetDouble(std::nan("")), FeatureAccessException);
    EXPECT_EQ(camera.Value("Steps"), "0");
    EXPECT_THROW(F("Level").SetDouble(std::nan("")), FeatureAccessException);
}

TEST_F(FeatureWrite, WithoutAdjustmentTheNodeRefusesAndTheMessageShowsTheRequest)
{
    // With adjustment off, the request goes to the node unchanged. Here 20 is above the maximum of
    // 14, so the node refuses it. The message shows the request, the access mode, the interface
    // and the description built by IntegerNode.
    connector->adjustFeatureValueMode = false;
    EXPECT_EQ(FailureOf([&] { F("Steps").SetInt(20); }), "SetInt with 20 not possible!\n"
                                                          "feature access mode: RW\n"
                                                          "feature interface: IInteger\n"
                                                          "feature description: Steps description");
    EXPECT_THROW(F("Steps").SetInt(5), FeatureAccessException); // off the grid: the node decides
    // Neither refused write changed the node, which still holds 0.
    EXPECT_EQ(camera.Value("Steps"), "0");
}

TEST_F(FeatureWrite, ARefusedWriteTracesTheNodesOwnFailureBeforeItsMessage)
{
    connector->adjustFeatureValueMode = false;
    // The log is set up before the refused write, so the lines searched below include those
    // written during SetInt.
    TraceLog log;
    EXPECT_THROW(F("Steps").SetInt(20), FeatureAccessException);
    const auto lines = log.Lines();
    // The cause is the SetInt line that contains "failed: ". It is expected at level 4 and must
    // carry the node's own error text.
    const auto cause = std::find_if(lines.begin(), lines.end(), [](const TraceLog::Line& l) {
        return l.text.find("Vireon::Feature::SetInt") != std::string::npos &&
               l.text.find("failed: ") != std::string::npos;
    });
    ASSERT_NE(cause, lines.end());
    EXPECT_EQ(cause->level, 4);
    // The consumer library's own text, not a stand-in.
    EXPECT_EQ(cause->text.find("unknown failure"), std::string::npos) << cause->text;
    const auto message = std::find_if(lines.begin(), lines.end(), [](const TraceLog::Line& l) {
        return l.text.find("SetInt with 20 not possible!") != std::string::npos;
    });
    // The node's failure must be traced before the refusal message built from it.
    EXPECT_LT(cause - lines.begin(), message - lines.begin());
}

TEST_F(FeatureWrite, AdjustmentIsTracedOnlyWhenItChangesTheValue)
{
    TraceLog log;
    // From 0, writing 9 adjusts to 12 and is traced. Writing 8 is already on the grid, so nothing
    // is traced. Float 12.5 clamps to 10 and is traced. That gives two lines, each at level 2.
    F("Steps").SetInt(9);
    F("Steps").SetInt(8);
    F("Level").SetDouble(12.5);
    int adjusted = 0;
    for (const TraceLog::Line& line : log.Lines()) {
        if (line.text.find("adjusted value to") != std::string::npos) {
            ++adjusted;
            EXPECT_EQ(line.level, 2);
        }
    }
    EXPECT_EQ(adjusted, 2);
    const auto lines = log.Lines();
    const bool intLine = std::any_of(lines.begin(), lines.end(), [](const TraceLog::Line& l) {
        // Both lines are matched exactly: library, camera identity, adjusting method and new
        // value. The integer line has two spaces after its method name and the double line has
        // one.
        return l.text == "vireon; HL-Cam(F1); ValueAdjust::AdjustInt;  adjusted value to 12";
    });
    const bool doubleLine = std::any_of(lines.begin(), lines.end(), [](const TraceLog::Line& l) {
        return l.text == "vireon; HL-Cam(F1); ValueAdjust::AdjustDouble; adjusted value to 10";
    });
    EXPECT_TRUE(intLine);
    EXPECT_TRUE(doubleLine);
}

TEST_F(FeatureWrite, SynchronModeStopsAndRestartsAcquisitionOncePerWrite)
{
    // In synchronous mode, which the connector has by default here, one write means exactly one
    // stop followed by one start, and the stream runs again afterwards.
    F("Steps").SetInt(4);
    EXPECT_EQ(connector->stops, 1);
    EXPECT_EQ(connector->starts, 1);
    EXPECT_TRUE(connector->running);

    // A writability query also costs one stop and one start here.
    F("Steps").IsWritable();
    EXPECT_EQ(connector->stops, 2);
    EXPECT_EQ(connector->starts, 2);

    // A write that fails restarts all the same.
    connector->adjustFeatureValueMode = false;
    // Even with adjustment off and the node refusing 99, the stop is still paired with a restart.
    EXPECT_THROW(F("Steps").SetInt(99), FeatureAccessException);
    EXPECT_EQ(connector->stops, 3);
    EXPECT_EQ(connector->starts, 3);
    EXPECT_TRUE(connector->running);
}

TEST_F(FeatureWrite, ExecutingAWritableCommandKeepsAcquisitionRunning)
{
    // Executing a writable command does not stop acquisition at all.
    F("Fire").Execute();
    EXPECT_EQ(connector->stops, 0);
    EXPECT_TRUE(connector->running);
}

TEST_F(FeatureWrite, WithoutSynchronModeOnlyUnwritableNodesStopAcquisition)
{
    // With synchronous mode off, writing a writable string leaves the stream alone. Once the node
    // is made read-only, the refused write stops and restarts acquisition once.
    connector->synchronFeatureMode = false;
    F("Caption").SetString("xyz");
    EXPECT_EQ(connector->stops, 0);
    TARVEX2::Sim::SetNodeAccessMode(camera.id, "Caption", "RO");
    EXPECT_THROW(F("Caption").SetString("q"), FeatureAccessException);
    EXPECT_EQ(connector->stops, 1);
    EXPECT_EQ(connector->starts, 1);
}

TEST_F(FeatureWrite, AStreamTheApplicationStoppedStaysStoppedAcrossWrites)
{
    // After the application itself stops the stream, writes must not restart it. Only the
    // application's own StartStreaming brings starts to 1.
    connector->StopStreaming(true);
    EXPECT_FALSE(connector->running);
    F("Steps").SetInt(8);
    F("Caption").SetString("x");
    EXPECT_FALSE(connector->running);
    EXPECT_EQ(connector->starts, 0);
    connector->StartStreaming(true);
    EXPECT_TRUE(connector->running);
    EXPECT_EQ(connector->starts, 1);
}

TEST_F(FeatureWrite, AFeatureOfAClosedConnectionFailsWithoutTouchingItsNode)
{
    // The copy keeps working on the same feature while the fixture changes the connector.
    // Resetting the call counts here means only node calls from this point on are counted.
    Feature copy(F("Steps"));
    TARVEX2::Sim::ResetCallCounts();
    connector->connected = false;
    // When disconnected, a read fails with its message. When offline, a write throws. Back online,
    // the read succeeds again and returns 0.
    EXPECT_EQ(FailureOf([&] { copy.GetInt(); }), "GetInt not possible!");
    connector->connected = true;
    connector->online = false;
    EXPECT_THROW(copy.SetInt(4), FeatureAccessException);
    connector->online = true;
    EXPECT_EQ(copy.GetInt(), 0);

    // Dropping the fixture's pointer to the connector makes the copy's write fail. Neither SetInt
    // nor the access-mode query may reach the "Steps" node.
    connector.reset();
    EXPECT_EQ(FailureOf([&] { copy.SetInt(4); }), "SetInt with 4 not possible!");
    EXPECT_EQ(TARVEX2::Sim::CallCount("Node::SetInt", "Steps"), 0u);
    EXPECT_EQ(TARVEX2::Sim::CallCount("Node::GetCurrentAccessMode", "Steps"), 0u);
}

} // namespace
