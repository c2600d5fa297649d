#pragma once

// Finds elements of a sequence by a name that each element carries.

#include <algorithm>
#include <cstddef>
#include <functional>
#include <string_view>
#include <vector>

namespace TARVEX2::detail {

// Positions in a sequence by the name of the element there (`NameOf` gives it as a string_view).
// It holds only positions, open-addressed: an index of a million names keeps no copy of them and
// allocates nothing per element. The caller keeps it beside the sequence, changes both together
// and passes the sequence in.
template <class NameOf>
class PositionIndex {
public:
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

    // The position of the element of that name, or npos.
    template <class Sequence>
    std::size_t Find(std::string_view name, const Sequence& sequence) const
    {
        return slots_.empty() ? npos : slots_[Slot(name, sequence)];
    }

    // Records the sequence's last element, whose name Find did not find.
    template <class Sequence>
    void AddLast(const Sequence& sequence)
    {
        if (sequence.size() * 2 > slots_.size())
            Grow(sequence.size(), sequence);
        slots_[Slot(NameOf()(sequence.back()), sequence)] = sequence.size() - 1;
    }

    // Makes room for `count` elements in all.
    template <class Sequence>
    void Reserve(std::size_t count, const Sequence& sequence)
    {
        if (count * 2 > slots_.size())
            Grow(count, sequence);
    }

private:
    // Where `name` sits, or the free slot that ends its probe.
    template <class Sequence>
    std::size_t Slot(std::string_view name, const Sequence& sequence) const
    {
        const std::size_t mask = slots_.size() - 1;
        std::size_t slot = std::hash<std::string_view>()(name) & mask;
        while (slots_[slot] != npos && NameOf()(sequence[slots_[slot]]) != name)
            slot = (slot + 1) & mask;
        return slot;
    }

    // At least twice `count` slots, a power of two, so that at most half of them are taken.
    template <class Sequence>
    void Grow(std::size_t count, const Sequence& sequence)
    {
        std::size_t size = std::max<std::size_t>(16, slots_.size());
        while (size < count * 2)
            size *= 2;
        std::vector<std::size_t> old(size, npos);
        old.swap(slots_);
        for (std::size_t position : old)
            if (position != npos)
                slots_[Slot(NameOf()(sequence[position]), sequence)] = position;
    }

    std::vector<std::size_t> slots_; // a position, or npos where none
};

} // namespace TARVEX2::detail
