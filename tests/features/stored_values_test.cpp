// Stored features: compact values, conditions of the stored answers, and the stored selector switch.
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "feature_test_support.h"
#include "feature/ChunkData.h"
#include "feature/FeatureData.h"
#include "feature/FeatureInternal.h"
#include "feature/FeatureListInternal.h"

using Vireon::Feature;

namespace {

// Dereferences storedValues without checking it, so this is only used on features built from
// stored data.
ChunkData& Stored(const Feature& feature)
{
    return *FeatureInternal::DataOf(feature).storedValues;
}

TEST(StoredValues, CompactIntegerCarriesLimitsThatContainItsValue)
{
    FeatureInternal feature;
    // A compact integer comes with its interface, text, integer and double values, all three
    // access flags, and an empty display name.
    feature.AddChunkInteger("Offset", -5);
    const ChunkData& s = Stored(feature);
    EXPECT_EQ(std::string(s.interfaceType.c_str()), "IInteger");
    EXPECT_EQ(std::string(s.value.text.c_str()), "-5");
    EXPECT_EQ(s.value.intValue, -5);
    EXPECT_EQ(s.value.doubleValue, -5.0);
    EXPECT_TRUE(s.readable && s.writable && s.available);
    EXPECT_EQ(std::string(s.displayName.c_str()), "");
    // For -5, for 2^32 and for the int64 minimum, both the integer and double limits must contain
    // the value.
    for (int64_t value : {int64_t{-5}, int64_t{4294967296}, std::numeric_limits<int64_t>::min()}) {
        FeatureInternal f;
        f.AddChunkInteger("V", value);
        EXPECT_LE(f.GetIntMin(), f.GetInt());
        EXPECT_GE(f.GetIntMax(), f.GetInt());
        EXPECT_LE(f.GetDoubleMin(), f.GetDouble());
        EXPECT_GE(f.GetDoubleMax(), f.GetDouble());
    }
}

TEST(StoredValues, ConditionsDecideWhichStoredAnswersExist)
{
    FeatureInternal text;
    // The interface type decides which answers exist. Under IString there is no integer minimum
    // and no bool. Under IEnumeration there is no representation.
    text.AddChunkEnumeration("Mode", "Fast", 7);
    Stored(text).interfaceType = "IString";
    EXPECT_EQ(FailureOf([&] { text.GetIntMin(); }), "GetIntMin not possible!");
    EXPECT_EQ(FailureOf([&] { text.GetBool(); }), "GetBool not possible!");
    Stored(text).interfaceType = "IEnumeration";
    EXPECT_EQ(FailureOf([&] { text.GetRepresentation(); }), "GetRepresentation not possible!");

    // When the feature is unreadable, GetInt and GetDouble fail, but GetString and GetName still
    // answer, and GetIntInc returns 0 instead of failing.
    Stored(text).readable = false;
    EXPECT_EQ(FailureOf([&] { text.GetInt(); }), "GetInt not possible!");
    EXPECT_EQ(FailureOf([&] { text.GetDouble(); }), "GetDouble not possible!");
    EXPECT_EQ(std::string(text.GetString().c_str()), "Fast");
    EXPECT_EQ(std::string(text.GetName().c_str()), "Mode");
    EXPECT_FALSE(text.IsReadable());
    EXPECT_EQ(text.GetIntInc(), 0);

    EXPECT_FALSE(text.IsSelector());
    // Adding one selected feature is enough to make the feature a selector.
    text.AddSelectedFeature("Other", FeatureInternal());
    EXPECT_TRUE(text.IsSelector());

    char buffer[4] = {};
    EXPECT_EQ(FailureOf([&] { text.Execute(); }), "Execute not possible!");
    EXPECT_EQ(FailureOf([&] { text.SetBool(false); }), "SetBool with 0 not possible!");
    // Only the start of the message is checked: "SetRegister with 0x".
    EXPECT_EQ(FailureOf([&] { text.SetRegister(buffer, 4); }).rfind("SetRegister with 0x", 0), 0u);
}

TEST(StoredValues, WritingANonSelectorFails)
{
    FeatureInternal feature;
    feature.AddChunkInteger("Offset", 1);
    // A stored feature that is not a selector refuses the write and keeps 1.
    EXPECT_EQ(FailureOf([&] { feature.SetInt(5); }), "SetInt with 5 not possible!");
    EXPECT_EQ(feature.GetInt(), 1);
}

TEST(StoredValues, CopyOfChunkDataLeavesTheEntryTableBehind)
{
    FeatureInternal feature;
    feature.AddChunkSelector("Sel", "A", 0);
    // A second value for the same entry and name replaces the first, so the record holds 9.
    feature.SetSelectedValue("A", "Val", ChunkValue());
    feature.SetSelectedValue("A", "Val", [] {
        ChunkValue v;
        v.intValue = 9;
        return v;
    }());
    EXPECT_EQ(Stored(feature).entryValues["A"]["Val"].intValue, 9);
    // Copying ChunkData keeps fields such as the name but not the per-entry records.
    const ChunkData copy(Stored(feature));
    EXPECT_TRUE(copy.entryValues.empty());
    EXPECT_EQ(std::string(copy.name.c_str()), "Sel");
}

// A stored selector "Sel" with entries A (1), B (2) selecting "Val" and "Other".
class StoredSelectorSwitch : public ::testing::Test {
protected:
    // Entry A has value 1 and B has value 2. B has records for both Val and Other, while A has a
    // record only for Val. Val and Other start at 0 in the list.
    StoredSelectorSwitch()
    {
        selector.AddChunkSelector("Sel", "A", 1);
        for (const auto& [name, value] : {std::pair<const char*, int64_t>{"A", 1}, {"B", 2}}) {
            FeatureInternal entry;
            entry.AddChunkEnumeration(name, name, value);
            selector.AddEnumEntry(name, entry);
        }
        list.InsertChunkInteger("Val", 0);
        list.InsertChunkInteger("Other", 0);
        selector.AddSelectedFeature("Val", list["Val"]);
        selector.AddSelectedFeature("Other", list["Other"]);
        selector.SetSelectedValue("A", "Val", Value(10));
        selector.SetSelectedValue("B", "Val", Value(20));
        selector.SetSelectedValue("B", "Other", Value(21));
    }

    // Sets both the integer and its text, so integer and string reads of the switched feature
    // agree.
    static ChunkValue Value(int64_t v)
    {
        ChunkValue value;
        value.intValue = v;
        value.text = std::to_string(v).c_str();
        return value;
    }

    FeatureInternal selector;
    FeatureListInternal list;
};

TEST_F(StoredSelectorSwitch, WritingTheSelectorSwitchesTheSelectedFeaturesInTheList)
{
    // SetInt(2) picks B by value, SetString("A") picks A by name, and SetDouble(2.0) matches B by
    // value again.
    selector.SetInt(2);
    EXPECT_EQ(std::string(selector.GetString().c_str()), "B");
    EXPECT_EQ(list["Val"].GetInt(), 20);
    EXPECT_EQ(list["Other"].GetInt(), 21);

    selector.SetString("A");
    EXPECT_EQ(selector.GetInt(), 1);
    EXPECT_EQ(list["Val"].GetInt(), 10);
    // no record for Other at A: the defaults, now recorded
    EXPECT_EQ(list["Other"].GetInt(), 0);
    // The default recorded for Other under A answers a maximum of 1, and that default is now kept
    // in A's record.
    EXPECT_EQ(list["Other"].GetIntMax(), 1);
    EXPECT_EQ(Stored(selector).entryValues["A"].count("Other"), 1u);

    selector.SetDouble(2.0);
    EXPECT_EQ(list["Val"].GetInt(), 20);
}

TEST_F(StoredSelectorSwitch, NoMatchingEntryChangesNothing)
{
    // Value 3, NaN and name "C" match no entry. Each fails with the request in its message, and
    // the selector and Val stay as they were.
    EXPECT_EQ(FailureOf([&] { selector.SetInt(3); }), "SetInt with 3 not possible!");
    EXPECT_EQ(FailureOf([&] { selector.SetDouble(std::nan("")); }), "SetDouble with nan not possible!");
    EXPECT_EQ(FailureOf([&] { selector.SetString("C"); }), "SetString with C not possible!");
    EXPECT_EQ(std::string(selector.GetString().c_str()), "A");
    EXPECT_EQ(list["Val"].GetInt(), 0);
}

TEST_F(StoredSelectorSwitch, ASelectedFeatureThatCannotSwitchLeavesEverythingAsItWas)
{
    // An empty Feature among the selected ones makes the whole switch fail. Neither Val nor Other
    // changes, and B gains no record for it.
    selector.AddSelectedFeature("Empty", Feature());
    EXPECT_EQ(FailureOf([&] { selector.SetInt(2); }), "SetInt with 2 not possible!");
    EXPECT_EQ(std::string(selector.GetString().c_str()), "A");
    EXPECT_EQ(list["Val"].GetInt(), 0);
    EXPECT_EQ(list["Other"].GetInt(), 0);
    EXPECT_EQ(Stored(selector).entryValues["B"].count("Empty"), 0u);
}

TEST_F(StoredSelectorSwitch, AnUnwritableSelectorIsNotSwitched)
{
    // With the stored writable flag cleared, the switch is refused and Val stays 0.
    Stored(selector).writable = false;
    EXPECT_EQ(FailureOf([&] { selector.SetInt(2); }), "SetInt with 2 not possible!");
    EXPECT_EQ(list["Val"].GetInt(), 0);
}

TEST_F(StoredSelectorSwitch, CopiedListsShareTheSwitchedValues)
{
    // The copied list sees a switch made after it was copied: Val reads 20 through the copy.
    Vireon::FeatureList copy(list);
    selector.SetInt(2);
    EXPECT_EQ(copy["Val"].GetInt(), 20);
}

} // namespace
