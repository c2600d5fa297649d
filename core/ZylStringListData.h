#pragma once

#include <cstdint>
#include <vector>

#include "vireon/ZylString.h"

// Private record of a ZylStringList.
class ZylStringListData {
public:
    virtual ~ZylStringListData() = default;

    std::vector<Vireon::ZylString> strings;
};

// Private record of both list iterators: the list's storage (none when not attached) and an index.
class ZylStringListIteratorData {
public:
    virtual ~ZylStringListIteratorData() = default;

    std::vector<Vireon::ZylString>* strings = nullptr;
    std::uint64_t index = 0;
};
