// Feature lists: filling from a node map, exact and display-name lookup, iteration by key.
#include <map>
#include <memory>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "feature_test_support.h"
#include "sim_camera.h"
#include "feature/ChunkData.h"
#include "feature/FeatureData.h"
#include "feature/FeatureListInternal.h"

using Vireon::Feature;
using Vireon::FeatureList;
using Vireon::FeatureListIterator;

namespace {

// An integer node with value 1 and the given display name and access mode; access NI leaves it out
// of the implemented nodes, as ItemGhost shows.
TARVEX2::Sim::NodeSpec Named(const std::string& name, const std::string& displayName, const std::string& access = "RW")
{
    auto spec = TypedNode(name, "IInteger", "1");
    spec.displayName = displayName;
    spec.access = access;
    return spec;
}

class NodeMapList : public ::testing::Test {
protected:
    // ItemA's display name equals ItemB's name, so looking up ItemB shows which of the two wins.
    NodeMapList()
        : camera({Named("ItemA", "ItemB"), Named("ItemB", "Plain b"), Named("ItemC", "Shown c"),
                  Named("ItemGhost", "ItemGhost", "NI")}),
          connector(std::make_shared<CountingConnector>())
    {
        // The list is filled from the camera's node map and bound through the given connector.
        list->Connect(camera.nodeMap, connector);
    }

    SimCamera camera;
    std::shared_ptr<CountingConnector> connector;
    std::shared_ptr<FeatureListInternal> list = std::make_shared<FeatureListInternal>();
};

TEST_F(NodeMapList, HoldsEveryImplementedNodeOnceAndIteratesEachOnce)
{
    // The expected set is read from the node map itself, so every node it reports as implemented
    // counts, not only the four given here.
    std::set<std::string> implemented;
    for (auto it = camera.nodeMap->begin(); it != camera.nodeMap->end(); ++it) {
        if (it->GetImplemented()) {
            implemented.insert(it->GetName().str());
        }
    }
    EXPECT_EQ(list->GetSize(), implemented.size());
    EXPECT_EQ(implemented.count("ItemGhost"), 0u);

    std::map<std::string, int> visits;
    for (FeatureListIterator it = list->begin(); it != list->end(); ++it) {
        ++visits[it.GetName().c_str()];
        // Dereferencing the iterator gives a feature with the same name as the iterator's own
        // GetName.
        EXPECT_EQ(std::string((*it).GetName().c_str()), std::string(it.GetName().c_str()));
    }
    EXPECT_EQ(visits.size(), implemented.size());
    for (const auto& [name, count] : visits) {
        EXPECT_EQ(count, 1) << name;
        EXPECT_EQ(implemented.count(name), 1u) << name;
    }
    EXPECT_FALSE(list->HasFeature("ItemGhost"));
}

TEST_F(NodeMapList, ExactNameBeatsDisplayNameWhichStillResolves)
{
    // "ItemB" is ItemB's name and ItemA's display name.
    EXPECT_EQ(std::string(static_cast<FeatureList&>(*list)["ItemB"].GetName().c_str()), "ItemB");
    // A text that is no feature's name falls back to the display names.
    EXPECT_EQ(std::string(static_cast<FeatureList&>(*list)["Plain b"].GetName().c_str()), "ItemB");
    EXPECT_EQ(std::string(static_cast<FeatureList&>(*list)["Shown c"].GetName().c_str()), "ItemC");
    EXPECT_EQ(std::string(list->find("Shown c").GetName().c_str()), "ItemC");
    EXPECT_TRUE(list->HasFeature("Shown c"));
    EXPECT_TRUE(list->IsReadable("Shown c"));
    // Through FeatureListInternal's own operator[], the display name is not found, unlike through
    // FeatureList.
    EXPECT_EQ(FailureOf([&] { (*list)["Shown c"]; }), "Could not get feature 'Shown c'!");
}

// Display names are looked up in an index built once per list; the list's changes reach it.
TEST_F(NodeMapList, DisplayNameLookupsFollowChangesOfTheList)
{
    FeatureList& pub = *list;
    // This first display-name lookup builds the index, so the insert below checks that the index
    // is kept current.
    EXPECT_FALSE(pub.HasFeature("Added later")); // builds the index
    FeatureInternal added;
    added.AddChunkInteger("Extra", 5);
    FeatureInternal::DataOf(added).storedValues->displayName = "Added later";
    list->InsertFeature("Extra", added);
    EXPECT_TRUE(pub.HasFeature("Added later"));
    EXPECT_EQ(std::string(pub["Added later"].GetName().c_str()), "Extra");

    FeatureListInternal other;
    other.InsertFeature("Only", added);
    // After the assignment, the index answers only from the new features.
    pub = other; // replaces every feature
    EXPECT_FALSE(pub.HasFeature("Shown c"));
    EXPECT_EQ(std::string(pub.find("Added later").GetName().c_str()), "Only");
}

// A display-name search on a list whose camera went away fails as the walk over the features
// always did, also once the index exists; an exact name still resolves.
TEST_F(NodeMapList, DisplayNameSearchFailsOnceTheCameraIsGone)
{
    FeatureList& pub = *list;
    EXPECT_TRUE(pub.HasFeature("Shown c"));
    EXPECT_FALSE(pub.HasFeature("Nope"));
    // With the connector offline, every display-name lookup fails, whether or not the name exists,
    // while an exact name still answers.
    connector->online = false;
    EXPECT_NE(FailureOf([&] { pub.HasFeature("Nope"); }), "<no failure>");
    EXPECT_NE(FailureOf([&] { pub.HasFeature("Shown c"); }), "<no failure>");
    EXPECT_TRUE(pub.HasFeature("ItemC"));
    connector->online = true;
    EXPECT_TRUE(pub.HasFeature("Shown c"));
}

TEST_F(NodeMapList, UnknownNamesFailOrAnswerFalse)
{
    FeatureList& pub = *list;
    EXPECT_EQ(FailureOf([&] { pub["Nope"]; }), "Could not get feature 'Nope'!");
    EXPECT_FALSE(pub.HasFeature("Nope"));
    // An empty name is simply not found; it raises no exception.
    EXPECT_FALSE(pub.HasFeature(""));
    EXPECT_FALSE(pub.IsWritable("Nope"));
    EXPECT_TRUE(pub.find("") == pub.end());
}

TEST_F(NodeMapList, IteratorsAtTheEndStayThereAndCannotBeDereferenced)
{
    const std::string invalid = "Iterator is not connected to a valid feature";
    FeatureListIterator end = list->end();
    EXPECT_EQ(FailureOf([&] { *end; }), invalid);
    // Incrementing an end iterator leaves it at the end; a default iterator and an empty list's
    // end both compare equal to any end.
    ++end;
    EXPECT_TRUE(end == list->end());

    FeatureListIterator unconnected;
    EXPECT_TRUE(unconnected == list->end());
    EXPECT_EQ(FailureOf([&] { *unconnected; }), invalid);
    unconnected++;
    EXPECT_TRUE(unconnected == list->end());

    FeatureList other;
    EXPECT_TRUE(other.begin() == other.end());
    EXPECT_TRUE(other.end() == list->end());

    FeatureListIterator it = list->begin();
    const std::string first = it.GetName().c_str();
    // Post-increment returns the old position and moves only the original iterator.
    const FeatureListIterator old = it++;
    EXPECT_EQ(std::string(old.GetName().c_str()), first);
    EXPECT_NE(std::string(it.GetName().c_str()), first);
}

TEST_F(NodeMapList, InsertingAPresentNameKeepsTheFeature)
{
    FeatureInternal replacement;
    replacement.AddChunkInteger("ItemA", 99);
    // Neither InsertFeature nor InsertChunkInteger replaces a name already present, so the node's
    // value 1 stays.
    list->InsertFeature("ItemA", replacement);
    list->InsertChunkInteger("ItemA", 98);
    EXPECT_EQ((*list)["ItemA"].GetInt(), 1);
    list->InsertChunkInteger("ItemD", 98);
    EXPECT_EQ((*list)["ItemD"].GetInt(), 98);
}

TEST_F(NodeMapList, AssignmentCopiesBindingsAndSelfAssignmentKeepsTheList)
{
    FeatureList& pub = *list;
    const uint64_t size = pub.GetSize();
    // Self-assignment keeps both the size and the bound values.
    pub = pub;
    EXPECT_EQ(pub.GetSize(), size);
    EXPECT_EQ(pub["ItemA"].GetInt(), 1);

    FeatureList copy;
    copy = pub;
    EXPECT_EQ(copy.GetSize(), size);
    // The copy shares bindings to the same nodes, so a write through it shows in the source.
    copy["ItemA"].SetInt(5); // shares the binding
    EXPECT_EQ(pub["ItemA"].GetInt(), 5);
}

} // namespace
