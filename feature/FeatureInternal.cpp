/*
 * Implements FeatureInternal on the shared FeatureData record. Connect binds the feature to a live
 * node and camera. The Copy overloads and the AddChunk methods turn it into a stored feature by
 * clearing the node and creating ChunkData. The list methods fill the entries and
 * selected-features lists. Lists are created lazily through EnsureList, and because it goes
 * through Publish, callers that race all end up sharing one list.
 */
#include "feature/FeatureInternal.h"

#include <memory>
#include <string>

#include "camera/CameraConnector.h"
#include "feature/ChunkData.h"
#include "feature/ConsumerNodes.h"
#include "feature/FeatureData.h"
#include "feature/FeatureListInternal.h"

namespace {

// Reads the published list first so an existing list costs no allocation. If two callers both see
// null, Publish keeps the first list, returns it to both, and the second one's new list is
// dropped.
std::shared_ptr<FeatureListInternal> EnsureList(FeatureData& data, FeatureData::List which)
{
    std::shared_ptr<FeatureListInternal> list = data.Published(which);
    return list ? list : data.Publish(which, std::make_shared<FeatureListInternal>());
}

} // namespace

void FeatureInternal::Connect(TARVEX2::Node* node, std::weak_ptr<CameraConnector> camera)
{
    data->node = node;
    data->camera = std::move(camera);
    const std::shared_ptr<CameraConnector> connector = data->camera.lock();
    // The label is left empty when the camera is already gone.
    data->label = connector ? connector->Label() : std::string();
    // node must be non-null, because it is dereferenced without a check.
    data->name = NodeText(node->GetName());
}

void FeatureInternal::Copy(const Vireon::Feature& source)
{
    // Clearing the node first makes the feature a stored one before its lists and values are set.
    data->node = nullptr;
    const Vireon::ZylString type = source.GetInterface();
    // Only integer or enumeration selectors get both lists here, created empty; AddEnumEntry and
    // AddSelectedFeature fill them later.
    if ((type == "IInteger" || type == "IEnumeration") && source.IsSelector()) {
        EnsureList(*data, FeatureData::List::Entries);
        EnsureList(*data, FeatureData::List::SelectedFeatures);
    }
    const FeatureData& other = DataOf(source);
    if (other.storedValues) {
        // A separate ChunkData is made so the copy's values are not shared with the source. When
        // the source has none, the existing storedValues stay.
        data->storedValues = std::make_shared<ChunkData>(*other.storedValues);
    }
    data->label = other.label;
    data->name = source.GetName().c_str();
}

void FeatureInternal::Copy(TARVEX2::Node* node, const std::string& label)
{
    data->node = nullptr;
    const std::string type = NodeText(node->GetInterface());
    if ((type == "IInteger" || type == "IEnumeration") && node->IsSelector()) {
        EnsureList(*data, FeatureData::List::Entries);
        EnsureList(*data, FeatureData::List::SelectedFeatures);
    }
    // The ChunkData is built from the node, and the name is then read back from it.
    data->storedValues = std::make_shared<ChunkData>(node);
    data->label = label;
    data->name = data->storedValues->name.c_str();
}

void FeatureInternal::AddChunkInteger(const char* name, int64_t value)
{
    data->node = nullptr;
    // The text is the decimal form of value, so 42 is stored with the text "42".
    data->storedValues = std::make_shared<ChunkData>("IInteger", name, std::to_string(value).c_str(), value);
    data->label.clear();
}

void FeatureInternal::AddChunkEnumeration(const char* name, const char* text, int64_t value)
{
    data->node = nullptr;
    // An enumeration gets only the entries list. AddChunkSelector adds the selected-features list
    // on top of it.
    EnsureList(*data, FeatureData::List::Entries);
    data->storedValues = std::make_shared<ChunkData>("IEnumeration", name, text, value);
    data->label.clear();
}

void FeatureInternal::AddChunkSelector(const char* name, const char* text, int64_t value)
{
    AddChunkEnumeration(name, text, value);
    EnsureList(*data, FeatureData::List::SelectedFeatures);
}

void FeatureInternal::SetSelectedValue(const char* entryName, const char* featureName, const ChunkValue& value)
{
    // only features made stored carry a table; others have nowhere to record it
    if (data->storedValues) {
        // The value is indexed by entry name, then by feature name.
        data->storedValues->entryValues[entryName][featureName] = value;
    }
}

void FeatureInternal::AddSelectedFeature(const std::string& name, const Vireon::Feature& feature)
{
    EnsureList(*data, FeatureData::List::SelectedFeatures)->InsertFeature(name, feature);
}

void FeatureInternal::AddEnumEntry(const std::string& name, const Vireon::Feature& feature)
{
    EnsureList(*data, FeatureData::List::Entries)->InsertFeature(name, feature);
}

FeatureListInternal* FeatureInternal::GetEnumEntries()
{
    // Returns null if no entries list was ever published. The record keeps ownership of the list.
    return data->Published(FeatureData::List::Entries).get();
}
