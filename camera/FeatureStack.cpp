/*
 * Builds a FeatureStack as an ordered list of typed write records in a FeatureStackData that the
 * stack owns, deep-copies on copy and assignment, and deletes with itself. Each Add appends one
 * entry tagged with its interface type name and returns the stack for chaining. FeatureStackAccess
 * hands the record to the camera side.
 */
#include "vireon/FeatureStack.h"

#include "camera/FeatureStackData.h"
#include "vireon/ZylString.h"

namespace Vireon {

namespace {

FeatureStackEntry Entry(const ZylString& name, const char* interfaceType) {
    FeatureStackEntry entry;
    // The name is copied into a std::string, so the entry does not depend on the ZylString
    // outliving it.
    entry.name = name.c_str();
    entry.interfaceType = interfaceType;
    return entry;
}

}  // namespace

FeatureStack::FeatureStack() : data(new FeatureStackData()) {}

FeatureStack::FeatureStack(const FeatureStack& other) : data(new FeatureStackData(*other.data)) {}

// Assigns into the existing record instead of allocating a new one, so this stack keeps its own
// data pointer; self-assignment is skipped.
const FeatureStack& FeatureStack::operator=(const FeatureStack& other) {
    if (this != &other) {
        *data = *other.data;
    }
    return *this;
}

FeatureStack::~FeatureStack() { delete data; }

FeatureStack& FeatureStack::Add(const ZylString& name) {
    data->entries.push_back(Entry(name, "ICommand"));
    return *this;
}

FeatureStack& FeatureStack::Add(const ZylString& name, const ZylString& value) {
    FeatureStackEntry entry = Entry(name, "IString");
    entry.stringValue = value.c_str();
    data->entries.push_back(entry);
    return *this;
}

FeatureStack& FeatureStack::Add(const ZylString& name, const char* value) {
    // A null pointer is written as an empty string rather than dereferenced.
    return Add(name, ZylString(value != nullptr ? value : ""));
}

FeatureStack& FeatureStack::Add(const ZylString& name, bool value) {
    FeatureStackEntry entry = Entry(name, "IBoolean");
    entry.boolValue = value;
    data->entries.push_back(entry);
    return *this;
}

FeatureStack& FeatureStack::Add(const ZylString& name, double value) {
    FeatureStackEntry entry = Entry(name, "IFloat");
    entry.doubleValue = value;
    data->entries.push_back(entry);
    return *this;
}

FeatureStack& FeatureStack::Add(const ZylString& name, std::int64_t value) {
    FeatureStackEntry entry = Entry(name, "IInteger");
    entry.intValue = value;
    data->entries.push_back(entry);
    return *this;
}

FeatureStack& FeatureStack::Add(const ZylString& name, int value) {
    // Widened to int64 so that it takes the IInteger path: 7 is stored as intValue 7.
    return Add(name, static_cast<std::int64_t>(value));
}

FeatureStack& FeatureStack::AddAboveInt64(const ZylString& name, std::uint64_t value) {
    FeatureStackEntry entry = Entry(name, "IInteger");
    // intValue stays 0 here; the writer checks aboveInt64 first and assigns the unsigned value to
    // the feature instead of calling SetInt.
    entry.aboveInt64 = value;
    data->entries.push_back(entry);
    return *this;
}

FeatureStack& FeatureStack::Clear() {
    data->entries.clear();
    return *this;
}

FeatureStack& FeatureStack::SetReplaceMode(bool replace) {
    data->replaceMode = replace;
    return *this;
}

}  // namespace Vireon

const FeatureStackData& FeatureStackAccess::Of(const Vireon::FeatureStack& stack) { return *stack.data; }
