/*
 * Fills and queries the library side of a feature list directly on the FeatureMap of the shared
 * data record. Connect walks a camera's node map and adds one live feature per implemented node,
 * and the Insert methods add single features. Every insertion keeps an existing entry of the same
 * name, so the first feature under a name wins. Find and operator[] match exact keys only, and
 * StoredFeature further limits the result to features that carry stored values.
 */
#include "feature/FeatureListInternal.h"

#include <string>

#include "camera/CameraConnector.h"
#include "core/TraceMessage.h"
#include "core/TraceValue.h"
#include "feature/ConsumerNodes.h"
#include "feature/FeatureData.h"
#include "vireon/ZylException.h"

void FeatureListInternal::Connect(TARVEX2::NodeMap* nodeMap, std::weak_ptr<CameraConnector> camera)
{
    data->displayNames.Invalidate(); // first: a failing walk leaves the features it inserted
    // Unimplemented nodes are skipped, and a name already present keeps its feature, so a second
    // Connect adds only new names.
    ForEachNode(nodeMap, [&](TARVEX2::Node* node) {
        if (!node->GetImplemented()) {
            return;
        }
        const std::string name = NodeText(node->GetName());
        if (data->features.count(name) == 0) {
            data->features.emplace(name, ConnectFeature(node, camera));
        }
    });
    // The label is taken only while the camera is still alive; otherwise the former label stays.
    if (const std::shared_ptr<CameraConnector> connector = camera.lock()) {
        data->label = connector->Label();
    }
}

FeatureInternal FeatureListInternal::ConnectFeature(TARVEX2::Node* node, std::weak_ptr<CameraConnector> camera)
{
    FeatureInternal feature;
    feature.Connect(node, std::move(camera));
    return feature;
}

void FeatureListInternal::InsertFeature(const std::string& name, const Vireon::Feature& feature)
{
    if (data->features.count(name) == 0) {
        data->features.emplace(name, feature);
        // Invalidated only when something was inserted; a duplicate name leaves both map and index
        // unchanged.
        data->displayNames.Invalidate();
    }
}

void FeatureListInternal::InsertChunkInteger(const char* name, int64_t value)
{
    if (data->features.count(name) == 0) {
        FeatureInternal feature;
        feature.AddChunkInteger(name, value);
        data->features.emplace(name, feature);
        data->displayNames.Invalidate();
    }
}

void FeatureListInternal::InsertChunkEnumeration(const char* name, const char* text, int64_t value)
{
    if (data->features.count(name) == 0) {
        FeatureInternal feature;
        feature.AddChunkEnumeration(name, text, value);
        data->features.emplace(name, feature);
        data->displayNames.Invalidate();
    }
}

void FeatureListInternal::InsertFeature(const char* name, const Vireon::Feature& feature)
{
    InsertFeature(std::string(name), feature);
}

FeatureInternal* FeatureListInternal::Find(const std::string& name)
{
    const auto found = data->features.find(name);
    if (found == data->features.end()) {
        return nullptr;
    }
    if (TraceActive()) {
        TraceMessage(1, "Called with " + name, data->label, "FeatureListInternal::operator []", this);
    }
    return &found->second;
}

FeatureInternal& FeatureListInternal::operator[](const std::string& name)
{
    // Success is traced once inside Find; only the failure path adds its own level 4 trace before
    // raising.
    if (FeatureInternal* const found = Find(name)) {
        return *found;
    }
    const std::string message = "Could not get feature '" + name + "'!";
    if (TraceActive()) {
        TraceMessage(4, message, data->label, "FeatureListInternal::operator []", this);
    }
    throw Vireon::FeatureAccessException(message.c_str());
}

FeatureInternal* FeatureListInternal::StoredFeature(const std::string& name)
{
    const auto found = data->features.find(name);
    // A feature without stored values counts as absent, so the snapshot steps that use this lookup
    // leave it alone.
    if (found == data->features.end() || !FeatureInternal::DataOf(found->second).storedValues) {
        return nullptr;
    }
    return &found->second;
}
