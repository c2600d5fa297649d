#pragma once

#include "vireon/VireonExport.h"
#include "vireon/ZylString.h"

class ZylStringListIteratorData;

namespace Vireon {

// Position in a ZylStringList: the list's storage and an index, not an element, so it stays usable
// while the list grows; every dereference checks the index. It must not outlive its list.
class VIREON_API ZylStringListIterator {
public:
    ZylStringListIterator();
    ZylStringListIterator(const ZylStringListIterator& other);
    virtual ~ZylStringListIterator();

    // Equal when the indices are equal; the lists are not compared.
    virtual bool operator==(const ZylStringListIterator& other) const;
    virtual bool operator==(const ZylStringListIterator& other);
    virtual bool operator!=(const ZylStringListIterator& other) const;
    virtual bool operator!=(const ZylStringListIterator& other);

    const ZylStringListIterator& operator=(const ZylStringListIterator& other);
    ZylString& operator*();
    ZylStringListIterator& operator++();
    ZylStringListIterator operator++(int);

protected:
    ZylStringListIteratorData* data;
};

class VIREON_API ZylStringListConstIterator {
public:
    ZylStringListConstIterator();
    ZylStringListConstIterator(const ZylStringListConstIterator& other);
    virtual ~ZylStringListConstIterator();

    virtual bool operator==(const ZylStringListConstIterator& other) const;
    virtual bool operator==(const ZylStringListConstIterator& other);
    virtual bool operator!=(const ZylStringListConstIterator& other) const;
    virtual bool operator!=(const ZylStringListConstIterator& other);

    const ZylStringListConstIterator& operator=(const ZylStringListConstIterator& other);
    const ZylString& operator*() const;
    ZylStringListConstIterator& operator++();
    ZylStringListConstIterator operator++(int);

protected:
    ZylStringListIteratorData* data;
};

}  // namespace Vireon
