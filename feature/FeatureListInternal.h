#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "feature/FeatureListData.h"
#include "vireon/FeatureList.h"

namespace TARVEX2 { class Node; class NodeMap; }
class CameraConnector;

// The library's side of a FeatureList: filling it from node maps, inserting
// single features, exact lookup, and snapshots into stored features.
class FeatureListInternal : public Vireon::FeatureList {
public:
    virtual void Connect(TARVEX2::NodeMap* nodeMap, std::weak_ptr<CameraConnector> camera);
    virtual FeatureInternal ConnectFeature(TARVEX2::Node* node, std::weak_ptr<CameraConnector> camera);
    virtual void CopyFeatures(TARVEX2::NodeMap* nodeMap, const std::string& label);
    virtual FeatureInternal CopyAsStored(TARVEX2::Node* node, const std::string& label);
    virtual void CopyList(const std::shared_ptr<FeatureListInternal>& source);
    virtual void InsertFeature(const std::string& name, const Vireon::Feature& feature);
    virtual void InsertChunkInteger(const char* name, int64_t value);
    virtual void InsertChunkEnumeration(const char* name, const char* text, int64_t value);
    virtual void InsertFeature(const char* name, const Vireon::Feature& feature);
    // Exact names only; display names are for the public lookups.
    virtual FeatureInternal& operator[](const std::string& name);
    // As operator[], but null for a missing name, which it neither traces nor raises.
    FeatureInternal* Find(const std::string& name);
    virtual void CopyFeature(const Vireon::Feature& source, const std::string& name);
    virtual void CopyFeature(TARVEX2::Node* node, const std::string& name, const std::string& label);
    virtual void CopyFeatureEntries(const Vireon::Feature& source, FeatureInternal& target);
    virtual void CopyFeatureEntries(TARVEX2::Node* node, const std::string& label, FeatureInternal& target);
    virtual void CopyFeatureSelection(const Vireon::Feature& source, FeatureInternal& target);
    virtual void CopyFeatureSelection(TARVEX2::Node* node, FeatureInternal& target);
    virtual void CopyFeatureValues(const Vireon::Feature& source, FeatureInternal& target);
    virtual void CopyFeatureValues(TARVEX2::Node* node, FeatureInternal& target);

    FeatureMap& Features() { return data->features; }
    const FeatureMap& Features() const { return data->features; }
    const std::string& Label() const { return data->label; }

private:
    // A stored feature of this list under the name, or null.
    FeatureInternal* StoredFeature(const std::string& name);
};
