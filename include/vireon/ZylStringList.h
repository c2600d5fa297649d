#pragma once

#include <cstdint>

#include "vireon/VireonExport.h"
#include "vireon/ZylString.h"
#include "vireon/ZylStringListIterator.h"

class ZylStringListData;

namespace Vireon {

/// List of strings in insertion order, with iterators in the manner of a standard container.
/// Copies are deep.
///
/// No locks: one list may be used by one thread at a time; separate lists are independent.
class VIREON_API ZylStringList {
public:
    /// An empty list.
    ZylStringList();
    /// A copy of every string of the other list, in order.
    ZylStringList(const ZylStringList& other);
    virtual ~ZylStringList();

    /// Replaces the content by copies of the other's strings.
    virtual ZylStringList& operator=(const ZylStringList& other);
    /// The string at the index. Raises NoAccessException when index is not below size().
    virtual ZylString& operator[](std::uint64_t index);
    /// The string at the index of a list held as const, such as the lists a camera hands out.
    /// Raises and traces as the form above. Not virtual: the virtual operations keep their order.
    const ZylString& operator[](std::uint64_t index) const;
    /// The number of strings.
    virtual std::uint64_t size() const;
    /// Iterator at the first string.
    virtual ZylStringListConstIterator begin() const;
    /// Iterator at the first string.
    virtual ZylStringListIterator begin();
    /// Iterator behind the last string.
    virtual ZylStringListConstIterator end() const;
    /// Iterator behind the last string.
    virtual ZylStringListIterator end();
    /// Iterator at the first string equal to text (byte-wise), or end().
    virtual ZylStringListConstIterator find(const ZylString& text) const;
    /// Iterator at the first string equal to text (byte-wise), or end().
    virtual ZylStringListIterator find(const ZylString& text);

    /// Removes every string.
    void clear();
    /// Appends a copy of the text.
    void push_back(const ZylString& text);
    /// Removes the last string. Raises NoAccessException on an empty list.
    void pop_back();

private:
    ZylStringListData* data;
};

}  // namespace Vireon
