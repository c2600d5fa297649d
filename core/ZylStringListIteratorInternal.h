#pragma once

#include <cstdint>
#include <vector>

#include "vireon/ZylStringListIterator.h"

// Iterators that a list attaches to its storage before handing out public copies of them.
class ZylStringListIteratorInternal : public Vireon::ZylStringListIterator {
public:
    // Attaches to strings; the index is capped at its size.
    virtual void Connect(std::vector<Vireon::ZylString>* strings, std::uint64_t index);
};

class ZylStringListConstIteratorInternal : public Vireon::ZylStringListConstIterator {
public:
    virtual void Connect(const std::vector<Vireon::ZylString>* strings, std::uint64_t index);
};
