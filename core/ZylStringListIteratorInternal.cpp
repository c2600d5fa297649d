/*
 * Attaches the mutable and the const string-list iterators to a vector and a starting index, both
 * writing into the same shared data record.
 */
#include "core/ZylStringListIteratorInternal.h"

#include <algorithm>

#include "core/ZylStringListData.h"

void ZylStringListIteratorInternal::Connect(std::vector<Vireon::ZylString>* strings, std::uint64_t index) {
    data->strings = strings;
    // The index is clamped: index 7 on three strings becomes 3, one past the last; a null vector
    // forces 0.
    data->index = std::min<std::uint64_t>(index, strings == nullptr ? 0 : strings->size());
}

void ZylStringListConstIteratorInternal::Connect(const std::vector<Vireon::ZylString>* strings,
                                                 std::uint64_t index) {
    // Both iterators share one record; the const iterator only ever reads through it.
    data->strings = const_cast<std::vector<Vireon::ZylString>*>(strings);
    data->index = std::min<std::uint64_t>(index, strings == nullptr ? 0 : strings->size());
}
