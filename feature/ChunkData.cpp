/*
 * Builds the stored description and value set of a feature from one of three sources: literal
 * values the library decodes itself, a Vireon feature, or a consumer-library node. The feature and
 * node constructors follow the same order. Descriptive texts and access flags come first; then,
 * only when the source is readable, the values that its interface type uses. Fields a type does
 * not use keep the defaults declared in the class. The copy constructor takes every field except
 * the per-entry values.
 */
#include "feature/ChunkData.h"

#include <limits>
#include <string>

#include "feature/ConsumerNodes.h"
#include "vireon/Feature.h"

namespace {

// Compares the type exactly against each listed interface name; an empty list gives false.
bool IsOneOf(const std::string& type, std::initializer_list<const char*> types)
{
    for (const char* t : types) {
        if (type == t) {
            return true;
        }
    }
    return false;
}

} // namespace

// In the compact form all three flags are set, so the flags permit both reading and writing this
// stored value.
ChunkData::ChunkData(const char* interfaceType_, const char* name_, const char* text, int64_t intValue)
    : interfaceType(interfaceType_), name(name_), readable(true), writable(true), available(true)
{
    // The limits always contain the value, whatever its sign and size.
    value.intValue = intValue;
    value.intMin = std::numeric_limits<int64_t>::min();
    value.intMax = std::numeric_limits<int64_t>::max();
    // The conversion rounds integers whose magnitude exceeds 2^53; for example 2^53+1 becomes
    // 2^53.
    value.doubleValue = static_cast<double>(intValue);
    value.doubleMin = std::numeric_limits<double>::lowest();
    value.doubleMax = std::numeric_limits<double>::max();
    value.text = Vireon::ZylString(text);
}

ChunkData::ChunkData(const Vireon::Feature& feature)
{
    interfaceType = feature.GetInterface();
    toolTip = feature.GetToolTip();
    description = feature.GetDescription();
    name = feature.GetName();
    displayName = feature.GetDisplayName();
    visibility = feature.GetVisibility();
    readable = feature.IsReadable();
    writable = feature.IsWritable();
    const std::string type = ZylText(interfaceType);
    // Only numeric interfaces are asked for a representation and a unit; other types leave both
    // empty.
    if (IsOneOf(type, {"IInteger", "IFloat"})) {
        representation = feature.GetRepresentation();
        unit = feature.GetUnit();
    }
    available = feature.IsAvailable();
    // An unreadable feature keeps the default value set (value 0 within 0 to 1, increment 1), so
    // readers of stored values must check readable.
    if (!readable) {
        return;
    }
    // Enumerations and booleans also carry an integer and a double form alongside their text.
    if (IsOneOf(type, {"IInteger", "IFloat", "IEnumeration", "IBoolean"})) {
        value.intValue = feature.GetInt();
        value.doubleValue = feature.GetDouble();
    }
    if (IsOneOf(type, {"IInteger", "IFloat"})) {
        value.intMin = feature.GetIntMin();
        value.intMax = feature.GetIntMax();
        value.doubleMin = feature.GetDoubleMin();
        value.doubleMax = feature.GetDoubleMax();
        value.intInc = feature.GetIntInc();
        value.doubleInc = feature.GetDoubleInc();
    }
    if (type == "IFloat") {
        value.precision = feature.GetDoublePrecision();
    }
    if (type == "IBoolean") {
        value.boolValue = feature.GetBool();
    }
    if (type == "IRegister") {
        registerLength = feature.GetRegisterLength();
        registerAddress = feature.GetRegisterAddress();
    }
    if (type == "IString") {
        value.maxStringLength = feature.GetMaxStringLength();
    }
    // IRegister is not in this list, so a register's stored text stays empty.
    if (IsOneOf(type, {"IString", "IInteger", "IFloat", "IEnumeration", "IBoolean", "ICommand"})) {
        value.text = feature.GetString();
    }
}

ChunkData::ChunkData(TARVEX2::Node* node)
{
    interfaceType = NodeZylText(node->GetInterface());
    toolTip = NodeZylText(node->GetToolTip());
    description = NodeZylText(node->GetDescription());
    name = NodeZylText(node->GetName());
    displayName = NodeZylText(node->GetDisplayName());
    visibility = NodeZylText(node->GetVisibility());
    readable = node->IsReadable();
    writable = node->IsWriteable();
    const std::string type = ZylText(interfaceType);
    if (IsOneOf(type, {"IInteger", "IFloat"})) {
        representation = NodeZylText(node->GetRepresentation());
        // A node without a unit leaves unit empty instead of being asked for one.
        if (node->HasUnit()) {
            unit = NodeZylText(node->GetUnit());
        }
    }
    available = node->GetAvailable();
    if (!readable) {
        return;
    }
    if (IsOneOf(type, {"IInteger", "IFloat", "IEnumeration", "IBoolean"})) {
        value.intValue = node->GetInt();
        value.doubleValue = node->GetDouble();
    }
    if (IsOneOf(type, {"IInteger", "IFloat"})) {
        value.intMin = node->GetIntMin();
        value.intMax = node->GetIntMax();
        value.doubleMin = node->GetDoubleMin();
        value.doubleMax = node->GetDoubleMax();
        // Without an increment, the defaults of 1 and 1.0 stay.
        if (node->HasInc()) {
            value.intInc = node->GetIntInc();
            value.doubleInc = node->GetDoubleInc();
        }
    }
    if (type == "IFloat") {
        value.precision = node->GetDoublePrecision();
    }
    if (type == "IBoolean") {
        value.boolValue = node->GetBool();
    }
    if (type == "IRegister") {
        registerLength = node->getLength();
        registerAddress = node->getAddress();
    }
    if (type == "IString") {
        value.maxStringLength = node->GetMaxStringLength();
    }
    if (IsOneOf(type, {"IString", "IInteger", "IFloat", "IEnumeration", "IBoolean", "ICommand"})) {
        value.text = NodeZylText(node->GetString());
    }
}

// Members are listed in declaration order, which is the order they are initialized in; entryValues
// is not listed and so starts as an empty map.
ChunkData::ChunkData(const ChunkData& other)
    : interfaceType(other.interfaceType),
      toolTip(other.toolTip),
      description(other.description),
      name(other.name),
      displayName(other.displayName),
      visibility(other.visibility),
      readable(other.readable),
      writable(other.writable),
      representation(other.representation),
      unit(other.unit),
      available(other.available),
      value(other.value),
      registerLength(other.registerLength),
      registerAddress(other.registerAddress)
{
}
