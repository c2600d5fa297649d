#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "vireon/Feature.h"

namespace TARVEX2 { class Node; }
class CameraConnector;
class ChunkValue;
class FeatureData;
class FeatureListInternal;

// The library's side of a Feature: binds it to a node or turns it into stored values.
class FeatureInternal : public Vireon::Feature {
public:
    FeatureInternal() = default;
    FeatureInternal(const FeatureInternal&) = default;
    // Assignment of features copies values (Feature::operator=); lists never need it.
    FeatureInternal& operator=(const FeatureInternal&) = delete;
    // Lists hold features by value; their copies share everything a copied Feature shares.
    explicit FeatureInternal(const Vireon::Feature& other) : Vireon::Feature(other) {}

    virtual void Connect(TARVEX2::Node* node, std::weak_ptr<CameraConnector> camera);
    virtual void Copy(const Vireon::Feature& source);
    virtual void Copy(TARVEX2::Node* node, const std::string& label);
    virtual void AddChunkInteger(const char* name, int64_t value);
    virtual void AddChunkEnumeration(const char* name, const char* text, int64_t value);
    virtual void AddChunkSelector(const char* name, const char* text, int64_t value);
    virtual void SetSelectedValue(const char* entryName, const char* featureName, const ChunkValue& value);
    virtual void AddSelectedFeature(const std::string& name, const Vireon::Feature& feature);
    virtual void AddEnumEntry(const std::string& name, const Vireon::Feature& feature);
    virtual FeatureListInternal* GetEnumEntries();

    // The record of any feature; internal code reaches other features' state through it.
    static FeatureData& DataOf(const Vireon::Feature& feature) { return *feature.data; }
};
