// Snapshots of node maps and lists into stored features, selectors included.
#include <cstdint>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "feature_test_support.h"
#include "sim_camera.h"
#include "feature/ChunkData.h"
#include "feature/FeatureData.h"
#include "feature/FeatureListInternal.h"

using Vireon::Feature;

namespace {

// An integer node whose spec lists the nodes it selects.
TARVEX2::Sim::NodeSpec Selector(const std::string& name, const std::string& value, const std::string& min,
                                const std::string& max, const std::string& inc, std::vector<std::string> selects)
{
    auto spec = IntegerNode(name, value, min, max, inc);
    spec.selects = std::move(selects);
    return spec;
}

// Turns a ZylString into a std::string so that EXPECT_EQ can compare and print it.
std::string Text(const Vireon::ZylString& text)
{
    return text.c_str();
}

class Snapshot : public ::testing::Test {
protected:
    // Sel selects Val, the enumeration Colour selects Tint, and Pick selects Gone and Kept. Top
    // starts two below the int64 maximum, steps by 2 and selects TopVal.
    Snapshot()
        : camera({IntegerNode("Val", "0", "0", "1000", "1"), Selector("Sel", "0", "0", "3", "1", {"Val"}),
                  [] {
                      auto spec = TypedNode("Tint", "IInteger", "0");
                      spec.min = "0";
                      spec.max = "100";
                      return spec;
                  }(),
                  [] {
                      auto spec = TypedNode("Colour", "IEnumeration", "Red");
                      spec.entries = {{"Red", 0}, {"Green", 1}};
                      spec.selects = {"Tint"};
                      return spec;
                  }(),
                  TypedNode("Gone", "IInteger", "5"), IntegerNode("Kept", "0", "0", "100", "1"),
                  Selector("Pick", "0", "0", "1", "1", {"Gone", "Kept"}),
                  IntegerNode("TopVal", "0", "0", "100", "1"),
                  Selector("Top", std::to_string(std::numeric_limits<int64_t>::max() - 2),
                           std::to_string(std::numeric_limits<int64_t>::max() - 2),
                           std::to_string(std::numeric_limits<int64_t>::max()), "2", {"TopVal"})})
    {
        // For each Sel value from 0 to 3, Val is given 10 + s, so each selector value has its own
        // Val. Sel is then left at 1, where Val is 11.
        for (int s = 0; s < 4; ++s) {
            camera.SetValue("Sel", std::to_string(s));
            camera.SetValue("Val", std::to_string(10 + s));
        }
        camera.SetValue("Sel", "1");
        // Tint is 77 under Green and 33 under Red, and Colour is left at Red.
        camera.SetValue("Colour", "Green");
        camera.SetValue("Tint", "77");
        camera.SetValue("Colour", "Red");
        camera.SetValue("Tint", "33");
        // Gone is made not available, so the snapshot has no stored copy of it.
        TARVEX2::Sim::SetNodeAccessMode(camera.id, "Gone", "NA");
    }

    // Dereferences storedValues without checking it, so this is only used on features that come
    // from stored data.
    static ChunkData& Stored(const Feature& feature) { return *FeatureInternal::DataOf(feature).storedValues; }

    SimCamera camera;
};

TEST_F(Snapshot, IntegerSelectorKeepsOneRecordPerValueAndSwitchesOffline)
{
    FeatureListInternal snap;
    // The snapshot keeps one record per selector value, keyed by the value's text, and each record
    // holds Val's value under that selector.
    snap.CopyFeatures(camera.nodeMap, "HL-Cam(F1)");

    FeatureInternal& sel = snap["Sel"];
    EXPECT_EQ(sel.GetEnumValueList().GetSize(), 4u);
    const auto& records = Stored(sel).entryValues;
    ASSERT_EQ(records.size(), 4u);
    for (int s = 0; s < 4; ++s) {
        EXPECT_EQ(records.at(std::to_string(s)).at("Val").intValue, 10 + s);
    }
    EXPECT_EQ(Text(sel.GetString()), "1");
    EXPECT_EQ(snap["Val"].GetInt(), 11);

    // Switching the stored selector swaps in Val from that record: 3 gives 13 and "0" gives 10.
    // The camera is not touched.
    sel.SetInt(3);
    EXPECT_EQ(snap["Val"].GetInt(), 13);
    sel.SetString("0");
    EXPECT_EQ(snap["Val"].GetInt(), 10);

    // The live selector reads as before.
    EXPECT_EQ(camera.Value("Sel"), "1");
    EXPECT_EQ(camera.Value("Val"), "11");
    EXPECT_EQ(Text(snap["Val"].GetName()), "Val");
}

TEST_F(Snapshot, EnumerationSelectorRecordsEveryEntry)
{
    FeatureListInternal snap;
    snap.CopyFeatures(camera.nodeMap, "HL-Cam(F1)");
    // The enumeration records one entry per name. Switching by name ("Green") or by value (0)
    // swaps in Tint, and the live Colour stays Red.
    FeatureInternal& colour = snap["Colour"];
    EXPECT_EQ(Text(colour.GetString()), "Red");
    EXPECT_EQ(snap["Tint"].GetInt(), 33);
    colour.SetString("Green");
    EXPECT_EQ(snap["Tint"].GetInt(), 77);
    colour.SetInt(0);
    EXPECT_EQ(snap["Tint"].GetInt(), 33);
    EXPECT_EQ(camera.Value("Colour"), "Red");
}

TEST_F(Snapshot, ASelectedNodeWithoutAStoredCopyIsLeftOut)
{
    FeatureListInternal snap;
    snap.CopyFeatures(camera.nodeMap, "HL-Cam(F1)");
    // Gone is left out of the snapshot, and Pick's selected list keeps only Kept. The selector can
    // still be switched.
    EXPECT_FALSE(snap.HasFeature("Gone"));
    EXPECT_FALSE(snap.HasFeature("NoSuchName")); // the display-name search meets no empty feature
    FeatureInternal& pick = snap["Pick"];
    EXPECT_EQ(pick.GetSelectedFeatureList().GetSize(), 1u);
    pick.SetInt(1);
    EXPECT_EQ(Text(pick.GetString()), "1");
}

TEST_F(Snapshot, SelectorWalkEndsAtTheLargestValueWithoutOverflow)
{
    FeatureListInternal snap;
    snap.CopyFeatures(camera.nodeMap, "HL-Cam(F1)");
    // From max - 2 in steps of 2, the walk records max - 2 and max and then stops. The next step,
    // max + 2, cannot be held in an int64. Afterwards the live Top is back at the value it started
    // with.
    EXPECT_EQ(snap["Top"].GetEnumValueList().GetSize(), 2u);
    EXPECT_EQ(Stored(snap["Top"]).entryValues.size(), 2u);
    EXPECT_EQ(camera.Value("Top"), std::to_string(std::numeric_limits<int64_t>::max() - 2));
}

TEST_F(Snapshot, StoredSelectorWalkEndsOnAnIncrementBelowOne)
{
    FeatureListInternal list;
    list.InsertChunkInteger("Val", 7);
    FeatureInternal selector;
    selector.AddChunkSelector("Sel", "0", 0);
    for (int v = 0; v < 4; ++v) {
        FeatureInternal entry;
        entry.AddChunkEnumeration(std::to_string(v).c_str(), std::to_string(v).c_str(), v);
        selector.AddEnumEntry(std::to_string(v), entry);
    }
    selector.AddSelectedFeature("Val", list["Val"]);
    ChunkData& stored = Stored(selector);
    stored.interfaceType = "IInteger";
    stored.value.intMin = 0;
    stored.value.intMax = 3;
    stored.value.intInc = 0;
    FeatureInternal target;
    target.AddChunkSelector("Sel", "0", 0);
    list.CopyFeatureValues(selector, target); // would never end stepping by 0
    EXPECT_EQ(Stored(target).entryValues.size(), 1u);
    EXPECT_EQ(Stored(target).entryValues.count("0"), 1u);
}

// Switches the live selector "Sel" and then fails, as a node failure in the value walk would.
class FailingValueWalk : public FeatureListInternal {
public:
    void CopyFeatureValues(TARVEX2::Node* node, FeatureInternal& target) override
    {
        if (node->GetName() == "Sel") {
            node->SetInt(3);
            throw std::runtime_error("walk failed");
        }
        FeatureListInternal::CopyFeatureValues(node, target);
    }
};

TEST_F(Snapshot, AFailingSnapshotPutsBackTheLiveSelector)
{
    FailingValueWalk snap;
    // After the throw, the live Sel is back at 1.
    EXPECT_THROW(snap.CopyFeatures(camera.nodeMap, "HL-Cam(F1)"), std::runtime_error);
    EXPECT_EQ(camera.Value("Sel"), "1");

    camera.SetValue("Sel", "2");
    // The simulator makes the next GetIntInc call on Sel fail. CopyFeatureEntries must still leave
    // the live Sel at 2.
    TARVEX2::Sim::FailCall("Node::GetIntInc", 1, "Sel");
    FeatureListInternal entries;
    FeatureInternal target;
    EXPECT_ANY_THROW(entries.CopyFeatureEntries(camera.Node("Sel"), "HL-Cam(F1)", target));
    EXPECT_EQ(camera.Value("Sel"), "2");
}

TEST_F(Snapshot, CopiedListSwitchesOnItsOwnAndLeavesTheSourceAsItWas)
{
    // The copy gets stored values of its own. Switching its Sel or Colour changes its Val and
    // Tint, while the source keeps 11 and 33.
    auto source = std::make_shared<FeatureListInternal>();
    source->CopyFeatures(camera.nodeMap, "HL-Cam(F1)");
    FeatureListInternal copy;
    copy.CopyList(source);

    EXPECT_EQ(Text((*source)["Sel"].GetString()), "1");
    EXPECT_EQ(Text(copy["Sel"].GetString()), "1");
    EXPECT_EQ(copy["Val"].GetInt(), 11);
    copy["Sel"].SetInt(2);
    EXPECT_EQ(copy["Val"].GetInt(), 12);
    EXPECT_EQ((*source)["Val"].GetInt(), 11);
    copy["Colour"].SetString("Green");
    EXPECT_EQ(copy["Tint"].GetInt(), 77);
    EXPECT_EQ((*source)["Tint"].GetInt(), 33);
}

} // namespace
