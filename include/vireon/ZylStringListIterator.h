#pragma once

#include "vireon/VireonExport.h"
#include "vireon/ZylString.h"

class ZylStringListIteratorData;

namespace Vireon {

/// Position in a ZylStringList: the list's storage and an index, not an element, so it stays usable
/// while the list grows; every dereference checks the index. It must not outlive its list.
///
/// No locks: use an iterator on the thread that uses its list.
class VIREON_API ZylStringListIterator {
public:
    /// Attached to no list, at index 0.
    ZylStringListIterator();
    /// The same list and index as the other.
    ZylStringListIterator(const ZylStringListIterator& other);
    virtual ~ZylStringListIterator();

    /// Equal when the indices are equal; the lists are not compared.
    virtual bool operator==(const ZylStringListIterator& other) const;
    /// Equal when the indices are equal; the lists are not compared.
    virtual bool operator==(const ZylStringListIterator& other);
    /// The negation of operator==.
    virtual bool operator!=(const ZylStringListIterator& other) const;
    /// The negation of operator==.
    virtual bool operator!=(const ZylStringListIterator& other);
    // Not virtual, and symmetric: without them C++20 finds a comparison of two non-const iterators
    // ambiguous with its reversed form (clang's -Wambiguous-reversed-operator).
    /// The same comparison, for a non-const iterator.
    bool operator==(ZylStringListIterator& other)
    {
        return this->operator==(static_cast<const ZylStringListIterator&>(other));
    }
    /// The same comparison, for a temporary iterator.
    bool operator==(ZylStringListIterator&& other)
    {
        return this->operator==(static_cast<const ZylStringListIterator&>(other));
    }
    /// The negation of operator==, for a non-const iterator.
    bool operator!=(ZylStringListIterator& other)
    {
        return this->operator!=(static_cast<const ZylStringListIterator&>(other));
    }
    /// The negation of operator==, for a temporary iterator.
    bool operator!=(ZylStringListIterator&& other)
    {
        return this->operator!=(static_cast<const ZylStringListIterator&>(other));
    }

    /// Takes the other's list and index.
    const ZylStringListIterator& operator=(const ZylStringListIterator& other);
    /// The string at the index. Raises ZylException "Iterator is not connected to a valid string"
    /// when the index is not below the list's size or the iterator has no list.
    ZylString& operator*();
    /// Steps to the next string; at end() it stays there.
    ZylStringListIterator& operator++();
    /// Steps to the next string and returns the old position.
    ZylStringListIterator operator++(int);

protected:
    ZylStringListIteratorData* data;
};

/// Read-only position in a ZylStringList; behaves as ZylStringListIterator.
class VIREON_API ZylStringListConstIterator {
public:
    /// Attached to no list, at index 0.
    ZylStringListConstIterator();
    /// The same list and index as the other.
    ZylStringListConstIterator(const ZylStringListConstIterator& other);
    virtual ~ZylStringListConstIterator();

    /// Equal when the indices are equal; the lists are not compared.
    virtual bool operator==(const ZylStringListConstIterator& other) const;
    /// Equal when the indices are equal; the lists are not compared.
    virtual bool operator==(const ZylStringListConstIterator& other);
    /// The negation of operator==.
    virtual bool operator!=(const ZylStringListConstIterator& other) const;
    /// The negation of operator==.
    virtual bool operator!=(const ZylStringListConstIterator& other);
    // Not virtual, and symmetric: without them C++20 finds a comparison of two non-const iterators
    // ambiguous with its reversed form (clang's -Wambiguous-reversed-operator).
    /// The same comparison, for a non-const iterator.
    bool operator==(ZylStringListConstIterator& other)
    {
        return this->operator==(static_cast<const ZylStringListConstIterator&>(other));
    }
    /// The same comparison, for a temporary iterator.
    bool operator==(ZylStringListConstIterator&& other)
    {
        return this->operator==(static_cast<const ZylStringListConstIterator&>(other));
    }
    /// The negation of operator==, for a non-const iterator.
    bool operator!=(ZylStringListConstIterator& other)
    {
        return this->operator!=(static_cast<const ZylStringListConstIterator&>(other));
    }
    /// The negation of operator==, for a temporary iterator.
    bool operator!=(ZylStringListConstIterator&& other)
    {
        return this->operator!=(static_cast<const ZylStringListConstIterator&>(other));
    }

    /// Takes the other's list and index.
    const ZylStringListConstIterator& operator=(const ZylStringListConstIterator& other);
    /// The string at the index. Raises ZylException "Iterator is not connected to a valid string"
    /// when the index is not below the list's size or the iterator has no list.
    const ZylString& operator*() const;
    /// Steps to the next string; at end() it stays there.
    ZylStringListConstIterator& operator++();
    /// Steps to the next string and returns the old position.
    ZylStringListConstIterator operator++(int);

protected:
    ZylStringListIteratorData* data;
};

}  // namespace Vireon
