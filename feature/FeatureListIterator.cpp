/*
 * Implements the public iterator over a feature list as a map pointer plus a key, kept in a
 * FeatureListIteratorData record, with the empty key standing for the end. Dereferencing and
 * stepping look the key up in the map again each time. FeatureListIteratorInternal::Connect sets a
 * position and turns any key not in the map into the end. Copies duplicate the record, so two
 * iterators never share one.
 */
#include "vireon/FeatureListIterator.h"

#include <string>

#include "feature/FeatureListIteratorData.h"
#include "feature/FeatureListIteratorInternal.h"
#include "core/TraceMessage.h"
#include "core/TraceValue.h"
#include "vireon/Feature.h"
#include "vireon/ZylException.h"

using Vireon::Feature;
using Vireon::FeatureListIterator;
using Vireon::ZylString;

namespace {

void Trace(const FeatureListIterator* self, int level, const std::string& context, const char* method,
           const std::string& text)
{
    if (TraceActive()) {
        TraceMessage(level, text, context, std::string("Vireon::FeatureListIterator::") + method, self);
    }
}

} // namespace

FeatureListIterator::FeatureListIterator()
{
    Trace(this, 1, "", "FeatureListIterator", "Called");
    data = new FeatureListIteratorData();
}

FeatureListIterator::FeatureListIterator(const FeatureListIterator& other)
{
    Trace(this, 1, "", "FeatureListIterator", "Called");
    data = new FeatureListIteratorData(*other.data);
}

FeatureListIterator::~FeatureListIterator()
{
    Trace(this, 1, "", "~FeatureListIterator", "Called");
    delete data;
}

const FeatureListIterator& FeatureListIterator::operator=(const FeatureListIterator& other)
{
    // Copies into the record this iterator already owns, so nothing is allocated and
    // self-assignment is harmless.
    data->features = other.data->features;
    data->key = other.data->key;
    return *this;
}

bool FeatureListIterator::operator==(const FeatureListIterator& other)
{
    return static_cast<const FeatureListIterator&>(*this) == other;
}

bool FeatureListIterator::operator==(const FeatureListIterator& other) const
{
    Trace(this, 1, data->key, "operator ==", "Called");
    // Only keys are compared, not maps: two end iterators are equal even when they come from
    // different lists.
    return data->key == other.data->key;
}

bool FeatureListIterator::operator!=(const FeatureListIterator& other) const
{
    Trace(this, 1, data->key, "operator !=", "Called");
    return !(*this == other);
}

bool FeatureListIterator::operator!=(const FeatureListIterator& other)
{
    return static_cast<const FeatureListIterator&>(*this) != other;
}

ZylString FeatureListIterator::GetName() const
{
    Trace(this, 1, data->key, "GetName", "Called");
    return ZylString(data->key.c_str());
}

Feature& FeatureListIterator::operator*() const
{
    Trace(this, 1, data->key, "operator *", "Called");
    // A null map, the empty end key or a key no longer in the map all reach the throw below.
    if (data->features && !data->key.empty()) {
        const auto found = data->features->find(data->key);
        if (found != data->features->end()) {
            return found->second;
        }
    }
    const char* message = "Iterator is not connected to a valid feature";
    Trace(this, 4, data->key, "operator *", message);
    throw FeatureAccessException(message);
}

FeatureListIterator& FeatureListIterator::operator++()
{
    Trace(this, 1, data->key, "operator ++", "Called");
    std::string next;
    if (data->features && !data->key.empty()) {
        auto found = data->features->find(data->key);
        // Moves to the following entry in the map's own order; from the last entry, or from a key
        // missing in the map, `next` stays empty and the iterator becomes the end.
        if (found != data->features->end() && ++found != data->features->end()) {
            next = found->first;
        }
    }
    data->key = next;
    return *this;
}

FeatureListIterator FeatureListIterator::operator++(int)
{
    Trace(this, 1, data->key, "operator ++", "Called");
    // The copy holds its own record, so incrementing *this leaves the returned position unchanged.
    FeatureListIterator previous(*this);
    ++*this;
    return previous;
}

void FeatureListIteratorInternal::Connect(FeatureMap* features, const std::string& key)
{
    data->features = features;
    // Example: the key "Gain" is kept only if the map holds "Gain"; for any other text, and for
    // empty text, the iterator is the end.
    data->key = !key.empty() && features->count(key) != 0 ? key : std::string();
}
