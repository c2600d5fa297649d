#pragma once

// Finds elements of a sequence by a name that each element carries.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace TARVEX2::detail {

// Positions in a sequence by the name of the element there (`NameOf` gives it as a string_view).
// It holds only positions and part of each name's hash, open-addressed: an index of a million names
// keeps no copy of them and allocates nothing per element, and a probe reads an element's name only
// where the hash matches. The caller keeps it beside the sequence, changes both together and passes
// the sequence in.
template <class NameOf>
class PositionIndex {
public:
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

    // The position of the element of that name, or npos.
    template <class Sequence>
    std::size_t Find(std::string_view name, const Sequence& sequence) const
    {
        if (slots_.empty())
            return npos;
        const Slot& slot = slots_[SlotOf(name, Hash(name), sequence)];
        return slot.position == kFree ? npos : slot.position;
    }

    // Records the sequence's last element, whose name Find did not find. Raises std::length_error
    // past 2^32 - 2 elements.
    template <class Sequence>
    void AddLast(const Sequence& sequence)
    {
        if (sequence.size() >= kFree)
            throw std::length_error("more names than an index holds");
        if (sequence.size() * 2 > slots_.size())
            Grow(sequence.size());
        const std::string_view name = NameOf()(sequence.back());
        const uint32_t hash = Hash(name);
        slots_[SlotOf(name, hash, sequence)] = Slot{static_cast<uint32_t>(sequence.size() - 1), hash};
    }

    // Makes room for `count` elements in all.
    void Reserve(std::size_t count)
    {
        if (count * 2 > slots_.size())
            Grow(count);
    }

private:
    static constexpr uint32_t kFree = UINT32_MAX;
    struct Slot {
        uint32_t position = kFree;
        uint32_t hash = 0;
    };

    static uint32_t Hash(std::string_view name)
    {
        const std::size_t hash = std::hash<std::string_view>()(name);
        return static_cast<uint32_t>(hash ^ (hash >> 32));
    }

    // Where `name` sits, or the free slot that ends its probe.
    template <class Sequence>
    std::size_t SlotOf(std::string_view name, uint32_t hash, const Sequence& sequence) const
    {
        const std::size_t mask = slots_.size() - 1;
        std::size_t at = hash & mask;
        while (slots_[at].position != kFree &&
               (slots_[at].hash != hash || NameOf()(sequence[slots_[at].position]) != name))
            at = (at + 1) & mask;
        return at;
    }

    // At least twice `count` slots, a power of two, so that at most half of them are taken.
    void Grow(std::size_t count)
    {
        std::size_t size = std::max<std::size_t>(16, slots_.size());
        while (size < count * 2)
            size *= 2;
        std::vector<Slot> old(size);
        old.swap(slots_);
        const std::size_t mask = slots_.size() - 1;
        for (const Slot& slot : old) {
            if (slot.position == kFree)
                continue;
            std::size_t at = slot.hash & mask;
            while (slots_[at].position != kFree)
                at = (at + 1) & mask;
            slots_[at] = slot;
        }
    }

    std::vector<Slot> slots_;
};

} // namespace TARVEX2::detail
