#pragma once

#include <cstddef>

namespace TARVEX2 {

// Iterator over the object lists of the consumer library (systems, interfaces, devices, data
// streams, buffers). operator* gives a reference, operator-> and get() a pointer. It holds a
// position, so it stays usable while the list is refreshed (it then sees the new content).
template <class List, class T>
class ListIterator {
public:
    ListIterator() = default;
    ListIterator(const List* list, std::size_t index) : list_(list), index_(index) {}

    T& operator*() const { return *list_->At(index_); }
    T* operator->() const { return list_->At(index_); }
    T* get() const { return list_->At(index_); }
    ListIterator& operator++() { ++index_; return *this; }
    ListIterator operator++(int) { ListIterator copy = *this; ++index_; return copy; }
    bool operator==(const ListIterator& other) const
    {
        return list_ == other.list_ && Clamped() == other.Clamped();
    }
    bool operator!=(const ListIterator& other) const { return !(*this == other); }

private:
    // Past-the-end positions compare equal even after the list shrank.
    std::size_t Clamped() const
    {
        const std::size_t n = list_ ? list_->size() : 0;
        return index_ < n ? index_ : n;
    }
    const List* list_ = nullptr;
    std::size_t index_ = 0;
};

} // namespace TARVEX2
