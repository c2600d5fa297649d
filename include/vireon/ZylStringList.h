#pragma once

#include <cstdint>

#include "vireon/VireonExport.h"
#include "vireon/ZylString.h"
#include "vireon/ZylStringListIterator.h"

class ZylStringListData;

namespace Vireon {

// List of strings in insertion order; copies are deep.
class VIREON_API ZylStringList {
public:
    ZylStringList();
    ZylStringList(const ZylStringList& other);
    virtual ~ZylStringList();

    virtual ZylStringList& operator=(const ZylStringList& other);
    // Raises NoAccessException when index is not below size().
    virtual ZylString& operator[](std::uint64_t index);
    virtual std::uint64_t size() const;
    virtual ZylStringListConstIterator begin() const;
    virtual ZylStringListIterator begin();
    virtual ZylStringListConstIterator end() const;
    virtual ZylStringListIterator end();
    // First string equal to text (byte-wise), or end().
    virtual ZylStringListConstIterator find(const ZylString& text) const;
    virtual ZylStringListIterator find(const ZylString& text);

    void clear();
    void push_back(const ZylString& text);
    // Raises NoAccessException on an empty list.
    void pop_back();

private:
    ZylStringListData* data;
};

}  // namespace Vireon
