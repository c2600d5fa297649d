/*
 * Iterates a vector of camera descriptions that it does not own, by position. Each iterator owns
 * its private record, made in every constructor and deleted in the destructor; copies share the
 * vector pointer and position but keep their own empty description, which dereferencing returns
 * when the iterator is unattached or past the end.
 */
#include "discovery/CamInfoListData.h"
#include "vireon/CamInfoList.h"

namespace Vireon {

CamInfoListIterator::CamInfoListIterator() : data(new CamInfoListIteratorData) {}

// A new record of its own, so the two destructors never delete the same one; only pointer and
// position are shared.
CamInfoListIterator::CamInfoListIterator(const CamInfoListIterator& other) : data(new CamInfoListIteratorData) {
    data->infos = other.data->infos;
    data->position = other.data->position;
}

CamInfoListIterator& CamInfoListIterator::operator=(const CamInfoListIterator& other) {
    data->infos = other.data->infos;
    data->position = other.data->position;
    return *this;
}

CamInfoListIterator::~CamInfoListIterator() { delete data; }

// Only positions are compared, not the vectors: an iterator at position 3 equals an end iterator
// of any list with 3 descriptions.
bool CamInfoListIterator::operator==(const CamInfoListIterator& other) const {
    return data->position == other.data->position;
}

bool CamInfoListIterator::operator!=(const CamInfoListIterator& other) const { return !(*this == other); }

// Out of range yields the record's own empty description, so a write through it never touches the
// list.
CamInfo& CamInfoListIterator::operator*() const {
    if (data->infos == nullptr || data->position >= data->infos->size()) {
        return data->empty;
    }
    return (*data->infos)[data->position];
}

// Stops at the size: with 2 descriptions, position 2 stays 2, so stepping past end still equals
// end.
CamInfoListIterator& CamInfoListIterator::operator++() {
    if (data->infos != nullptr && data->position < data->infos->size()) {
        ++data->position;
    }
    return *this;
}

CamInfoListIterator CamInfoListIterator::operator++(int) {
    CamInfoListIterator before(*this);
    ++*this;
    return before;
}

}  // namespace Vireon
