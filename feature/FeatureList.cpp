/*
 * Implements the public feature list over a FeatureListData record held through `data`, which each
 * constructor allocates and the destructor deletes. Every lookup goes through find, which turns a
 * name into a map key with KeyOf, so a feature can be reached by its exact name or by a display
 * name. operator[], HasFeature, IsReadable and IsWritable compare that result with end. Iterators
 * carry the map and a key rather than a map position, and the empty key stands for the end, so a
 * name that resolves to nothing yields an iterator equal to end.
 */
#include "vireon/FeatureList.h"

#include <string>

#include "feature/FeatureListData.h"
#include "feature/FeatureListIteratorInternal.h"
#include "core/TraceMessage.h"
#include "core/TraceValue.h"
#include "vireon/ZylException.h"

using Vireon::Feature;
using Vireon::FeatureList;
using Vireon::FeatureListIterator;
using Vireon::ZylString;

namespace {

void Trace(const FeatureList* self, int level, const char* method, const std::string& text)
{
    if (TraceActive()) {
        TraceMessage(level, text, "", std::string("Vireon::FeatureList::") + method, self);
    }
}

} // namespace

FeatureList::FeatureList()
{
    Trace(this, 0, "FeatureList", "Called");
    data = new FeatureListData();
}

FeatureList::FeatureList(const FeatureList& other)
{
    Trace(this, 0, "FeatureList", "Called");
    data = new FeatureListData();
    // Each source entry is copied under its own key; the source keys are unique, so no emplace is
    // refused.
    for (const auto& [name, feature] : other.data->features) {
        data->features.emplace(name, feature);
    }
}

FeatureList::~FeatureList()
{
    Trace(this, 0, "~FeatureList", "Called");
    delete data;
}

const FeatureList& FeatureList::operator=(const FeatureList& other)
{
    if (this == &other) {
        return *this;
    }
    // Build first: a failure leaves the former features in place.
    FeatureMap copies;
    for (const auto& [name, feature] : other.data->features) {
        copies.emplace(name, feature);
    }
    // The swap happens only after every copy succeeded; the former entries then go away with
    // `copies` at the end of the scope.
    data->features.swap(copies);
    // The index resolves display names against the entries, so it must be dropped whenever the
    // whole map is replaced.
    data->displayNames.Invalidate();
    return *this;
}

Feature& FeatureList::operator[](const ZylString& name)
{
    FeatureListIterator position = find(name);
    // find gives end for a missing name, so this test decides between returning the feature and
    // raising FeatureAccessException after a level 4 trace.
    if (position != end()) {
        Trace(this, 1, "operator []", std::string("Called with ") + name.c_str());
        return *position;
    }
    const std::string message = std::string("Could not get feature '") + name.c_str() + "'!";
    Trace(this, 4, "operator []", message);
    throw FeatureAccessException(message.c_str());
}

bool FeatureList::HasFeature(const ZylString& name) const
{
    const bool result = find(name) != end();
    if (TraceActive()) {
        Trace(this, 1, "HasFeature", "returns " + TraceBool(result));
    }
    return result;
}

bool FeatureList::IsReadable(const ZylString& name) const
{
    const FeatureListIterator position = find(name);
    // A missing feature gives false instead of raising, because the short-circuit skips the
    // dereference.
    const bool result = position != end() && (*position).IsReadable();
    if (TraceActive()) {
        Trace(this, 1, "IsReadable", "returns " + TraceBool(result));
    }
    return result;
}

bool FeatureList::IsWritable(const ZylString& name) const
{
    const FeatureListIterator position = find(name);
    const bool result = position != end() && (*position).IsWritable();
    if (TraceActive()) {
        Trace(this, 1, "IsWritable", "returns " + TraceBool(result));
    }
    return result;
}

uint64_t FeatureList::GetSize() const
{
    const uint64_t size = data->features.size();
    if (TraceActive()) {
        Trace(this, 1, "GetSize", "returns " + std::to_string(size));
    }
    return size;
}

FeatureListIterator FeatureList::begin() const
{
    Trace(this, 1, "begin", "Called");
    FeatureListIteratorInternal position;
    // Takes the map's first key in its own hash order; an empty map gives the empty key, so begin
    // equals end and a loop over the list runs zero times.
    position.Connect(&data->features, data->features.empty() ? std::string() : data->features.begin()->first);
    return position;
}

FeatureListIterator FeatureList::end() const
{
    Trace(this, 1, "end", "Called");
    FeatureListIteratorInternal position;
    // Iterator equality compares keys only, so this end equals the end of any list and any failed
    // find.
    position.Connect(&data->features, std::string());
    return position;
}

FeatureListIterator FeatureList::find(const ZylString& name) const
{
    Trace(this, 1, "find", "Called");
    FeatureListIteratorInternal position;
    // KeyOf gives the exact name, else the key of a feature with that display name, else empty;
    // Connect also turns any key not in the map into the end.
    position.Connect(&data->features, data->KeyOf(name.c_str()));
    return position;
}
