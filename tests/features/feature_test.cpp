// The frame of every Feature operation: live answers, failure texts, conversions and assignment.
#include <cstdint>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "feature_test_support.h"
#include "sim_camera.h"
#include "core/trace_log.h"
#include "feature/FeatureListInternal.h"

using Vireon::Feature;
using Vireon::FeatureAccessException;
using Vireon::ZylString;

namespace {

// Connects a list to a camera holding an integer whose range passes 32 bits, an enumeration with
// entries Slow=3 and Fast=7, a float in dB with range 0 to 10, and two plain integers.
class BoundFeature : public ::testing::Test {
protected:
    BoundFeature()
        : camera({IntegerNode("Count", "0", "-100", "5000000000", "1"),
                  [] {
                      auto spec = TypedNode("Mode", "IEnumeration", "Slow");
                      spec.entries = {{"Slow", 3}, {"Fast", 7}};
                      return spec;
                  }(),
                  [] {
                      auto spec = TypedNode("Gain", "IFloat", "2.5");
                      spec.min = "0";
                      spec.max = "10";
                      spec.unit = "dB";
                      return spec;
                  }(),
                  TypedNode("Hidden", "IInteger", "3"), TypedNode("Other", "IInteger", "0")}),
          connector(std::make_shared<CountingConnector>())
    {
        list.Connect(camera.nodeMap, connector);
    }

    // Looks up by exact or display name through the list's operator[] and returns a reference into
    // the list.
    Feature& F(const std::string& name) { return list[name]; }

    SimCamera camera;
    std::shared_ptr<CountingConnector> connector;
    FeatureListInternal list;
};

// A default Feature has no node, so every operation fails with only its name, plus the value for
// setters. It logs exactly one error line, whose device part is empty.
TEST(EmptyFeature, FailsEveryOperationWithItsNameAlone)
{
    Feature feature;
    TraceLog log;
    EXPECT_EQ(FailureOf([&] { feature.GetName(); }), "GetName not possible!");
    const auto lines = log.Lines();
    ASSERT_FALSE(lines.empty());
    int errors = 0;
    for (const TraceLog::Line& line : lines) {
        // Level 4 lines are the ones counted as errors here.
        if (line.level == 4) {
            ++errors;
            EXPECT_EQ(line.text, "vireon; ; Vireon::Feature::GetName;  not possible!");
        }
    }
    EXPECT_EQ(errors, 1);

    char buffer[4] = {};
    EXPECT_EQ(FailureOf([&] { feature.GetInt(); }), "GetInt not possible!");
    EXPECT_EQ(FailureOf([&] { feature.GetIntInc(); }), "GetIntInc not possible!");
    EXPECT_EQ(FailureOf([&] { feature.SetDouble(2.5); }), "SetDouble with 2.5 not possible!");
    // A true value appears as 1 in the message.
    EXPECT_EQ(FailureOf([&] { feature.SetBool(true); }), "SetBool with 1 not possible!");
    EXPECT_EQ(FailureOf([&] { feature.SetString("on"); }), "SetString with on not possible!");
    EXPECT_EQ(FailureOf([&] { feature.GetEnumValueList(); }), "GetEnumValueList not possible!");
    EXPECT_EQ(FailureOf([&] { feature.GetRegister(buffer, 4); }), "GetRegister not possible!");
    EXPECT_EQ(FailureOf([&] { feature.IsSelector(); }), "IsSelector not possible!");
}

TEST_F(BoundFeature, AnsweringNodeGivesItsValuesAndTexts)
{
    EXPECT_EQ(std::string(F("Count").GetName().c_str()), "Count");
    EXPECT_EQ(std::string(F("Count").GetInterface().c_str()), "IInteger");
    EXPECT_EQ(std::string(F("Mode").GetString().c_str()), "Slow");
    EXPECT_EQ(F("Mode").GetInt(), 3);
    EXPECT_EQ(std::string(F("Gain").GetUnit().c_str()), "dB");
    EXPECT_EQ(std::string(F("Count").GetUnit().c_str()), "");
    EXPECT_DOUBLE_EQ(F("Gain").GetDoubleMax(), 10.0);
    EXPECT_EQ(F("Count").GetIntMin(), -100);
}

TEST_F(BoundFeature, ARaisingNodeGivesTheOperationAndTheNodesThreeLines)
{
    // Injects a failure into GetInt on the node Count only.
    TARVEX2::Sim::FailCall("Node::GetInt", -1, "Count");
    TraceLog log;
    // Beyond the operation, the message holds the access mode, interface and description, all read
    // from the node after its failure.
    EXPECT_EQ(FailureOf([&] { F("Count").GetInt(); }), "GetInt not possible!\n"
                                                      "feature access mode: RW\n"
                                                      "feature interface: IInteger\n"
                                                      "feature description: Count description");
    std::vector<std::string> errors;
    for (const TraceLog::Line& line : log.Lines()) {
        if (line.level == 4) {
            errors.push_back(line.text);
        }
    }
    // The node's own failure first, then the operation's lines.
    const std::vector<std::string> expected = {
        "vireon; HL-Cam(F1); Vireon::Feature::GetInt; failed: Node::GetInt: injected failure",
        "vireon; HL-Cam(F1); Vireon::Feature::GetInt;  not possible!",
        "vireon; HL-Cam(F1); Vireon::Feature::GetInt; feature access mode: RW",
        "vireon; HL-Cam(F1); Vireon::Feature::GetInt; feature interface: IInteger",
        "vireon; HL-Cam(F1); Vireon::Feature::GetInt; feature description: Count description",
    };
    EXPECT_EQ(errors, expected);

    // A node line that cannot be read leaves out the rest.
    TARVEX2::Sim::FailCall("Node::GetInterface", -1, "Count");
    // Once GetInterface fails as well, the message stops after the access mode and drops the
    // description too.
    EXPECT_EQ(FailureOf([&] { F("Count").GetInt(); }), "GetInt not possible!\nfeature access mode: RW");
}

TEST_F(BoundFeature, MissingIncrementIsZeroWithAWarning)
{
    // Write-only access makes Count's increment unreadable; Gain has none at all. Both return zero
    // and warn once each.
    TARVEX2::Sim::SetNodeAccessMode(camera.id, "Count", "WO");
    TraceLog log;
    EXPECT_EQ(F("Count").GetIntInc(), 0);
    EXPECT_EQ(F("Gain").GetDoubleInc(), 0.0); // no increment configured
    int warnings = 0;
    for (const TraceLog::Line& line : log.Lines()) {
        if (line.level == 3 && line.text.find("could not get increment") != std::string::npos) {
            ++warnings;
        }
    }
    EXPECT_EQ(warnings, 2);
}

TEST_F(BoundFeature, ConversionsAndValueAssignments)
{
    F("Count") = -1;
    EXPECT_EQ(F("Count").GetInt(), -1);
    // 4294967297 is 2^32 + 1, so the int conversion gives 1 while long long keeps the whole value.
    F("Count") = int64_t{4294967297};
    EXPECT_EQ(static_cast<int>(F("Count")), 1);
    EXPECT_EQ(static_cast<long long>(F("Count")), 4294967297LL);
    F("Gain") = 7.5;
    EXPECT_DOUBLE_EQ(static_cast<double>(F("Gain")), 7.5);
    F("Mode") = "Fast";
    EXPECT_EQ(std::string(static_cast<ZylString>(F("Mode")).c_str()), "Fast");
}

TEST_F(BoundFeature, AssigningAFeatureCopiesTheValueByItsInterface)
{
    F("Mode") = "Fast";
    FeatureInternal target;
    target.AddChunkInteger("Stored", 0);
    // An enumeration source is copied as its entry text.
    EXPECT_EQ(FailureOf([&] { static_cast<Feature&>(target) = F("Mode"); }), "SetString with Fast not possible!");
    F("Other") = int64_t{42};
    // An integer source is copied as its integer value.
    F("Hidden") = F("Other");
    EXPECT_EQ(F("Hidden").GetInt(), 42);
    EXPECT_EQ(std::string(F("Mode").GetString().c_str()), "Fast"); // the source is only read
}

TEST_F(BoundFeature, EntryListIsBuiltOnceAndCopiesMadeBeforeBuildTheirOwn)
{
    // early is copied before the entry list exists and so builds its own, while late, copied
    // afterwards, shares the first one.
    Feature early(F("Mode"));
    const Vireon::FeatureList& first = F("Mode").GetEnumValueList();
    // Repeated calls on the list's feature return the same list object.
    EXPECT_EQ(&first, &F("Mode").GetEnumValueList());
    EXPECT_EQ(first.GetSize(), 2u);
    EXPECT_NE(&early.GetEnumValueList(), &first);
    Feature late(F("Mode"));
    EXPECT_EQ(&late.GetEnumValueList(), &first);
}

} // namespace
