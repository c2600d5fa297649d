#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "feature/ChunkValue.h"
#include "vireon/ZylString.h"

namespace TARVEX2 { class Node; }
namespace Vireon { class Feature; }

// The stored description and values of a feature that answers without a node.
class ChunkData {
public:
    // value set of each selected feature (inner key) at each selector entry (outer key)
    using EntryValues = std::map<std::string, std::map<std::string, ChunkValue>>;

    // Compact form for values the library decodes itself.
    ChunkData(const char* interfaceType, const char* name, const char* text, int64_t value);
    explicit ChunkData(const Vireon::Feature& feature);
    explicit ChunkData(TARVEX2::Node* node);
    // Copies everything but entryValues, which the snapshot fills anew.
    ChunkData(const ChunkData& other);
    ChunkData& operator=(const ChunkData&) = delete;
    virtual ~ChunkData() = default;

    Vireon::ZylString interfaceType;
    Vireon::ZylString toolTip;
    Vireon::ZylString description;
    Vireon::ZylString name;
    Vireon::ZylString displayName;
    Vireon::ZylString visibility;
    bool readable = true;
    bool writable = false;
    Vireon::ZylString representation;
    Vireon::ZylString unit;
    bool available = true;
    ChunkValue value;
    EntryValues entryValues;
    uint64_t registerLength = 0;
    uint64_t registerAddress = 0;
};
