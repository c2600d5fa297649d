#pragma once

#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace solvane::plugins::kestrovan {

// The one-value mailbox between the platform threads that write a Setting and the worker that
// applies it. No lock: the newest value replaces an older one that the worker has not taken.
template <class T>
class PendingValue;

// Text mailbox. A slot is owned by a writer from setting its mask bit until it publishes the
// slot's number, by the worker from taking the number until it clears the bit. Three slots
// leave a single writer a free slot even while one slot is pending and the worker owns another,
// so the newest write of one thread is never lost; overlapping writers may discard a value.
template <>
class PendingValue<std::string> {
public:
    static constexpr std::uint8_t kSlotCount = 3;
    static constexpr std::uint8_t kNone = 0xFF;

    PendingValue() = default;
    PendingValue(const PendingValue&) = delete;
    PendingValue& operator=(const PendingValue&) = delete;

    ~PendingValue() {
        const std::uint8_t mask = mask_.load();
        for (std::uint8_t slot = 0; slot < kSlotCount; ++slot) {
            if ((mask & bitOf(slot)) != 0) {
                text(slot).~basic_string();
            }
        }
    }

    // Any thread. Returns false when the value was discarded (no free slot, or the copy failed).
    bool store(std::string_view value) noexcept {
        const std::optional<std::uint8_t> slot = fillFreeSlot(value);
        if (!slot) {
            return false;
        }
        const std::uint8_t previous = pending_.exchange(*slot);
        if (previous < kSlotCount) {
            release(previous);
        }
        return true;
    }

    // Worker thread: puts back a value it took, unless a newer one has been written meanwhile.
    void restore(std::string_view value) noexcept {
        const std::optional<std::uint8_t> slot = fillFreeSlot(value);
        if (!slot) {
            return;
        }
        std::uint8_t expected = kNone;
        if (!pending_.compare_exchange_strong(expected, *slot)) {
            release(*slot);
        }
    }

    // Worker thread: the slot of the newest value, owned until the lease is destroyed.
    class Lease {
    public:
        Lease(PendingValue& owner, std::uint8_t slot) noexcept : owner_(&owner), slot_(slot) {}
        Lease(Lease&& other) noexcept : owner_(std::exchange(other.owner_, nullptr)), slot_(other.slot_) {}
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        Lease& operator=(Lease&&) = delete;
        ~Lease() {
            if (owner_ != nullptr) {
                owner_->release(slot_);
            }
        }
        std::string& value() noexcept { return owner_->text(slot_); }

    private:
        PendingValue* owner_;
        std::uint8_t slot_;
    };

    std::optional<Lease> acquire() noexcept {
        const std::uint8_t slot = pending_.exchange(kNone);
        if (slot >= kSlotCount) {
            return std::nullopt;
        }
        return std::optional<Lease>{std::in_place, *this, slot};
    }

    // Worker thread: the newest value, if one is pending.
    std::optional<std::string> take() {
        std::optional<Lease> lease = acquire();
        if (!lease) {
            return std::nullopt;
        }
        return std::optional<std::string>{std::move(lease->value())};
    }

private:
    static constexpr std::uint8_t bitOf(std::uint8_t slot) { return static_cast<std::uint8_t>(1U << slot); }

    std::optional<std::uint8_t> claimSlot() noexcept {
        std::uint8_t mask = mask_.load();
        for (;;) {
            const auto slot = static_cast<std::uint8_t>(std::countr_one(mask));
            if (slot >= kSlotCount) {
                return std::nullopt;
            }
            if (mask_.compare_exchange_weak(mask, static_cast<std::uint8_t>(mask | bitOf(slot)))) {
                return slot;
            }
        }
    }

    // A claimed slot holding a copy of the value; none when no slot is free or the copy fails.
    std::optional<std::uint8_t> fillFreeSlot(std::string_view value) noexcept {
        const std::optional<std::uint8_t> slot = claimSlot();
        if (!slot) {
            return std::nullopt;
        }
        try {
            new (&storage_[*slot]) std::string(value);
        } catch (...) {
            mask_.fetch_and(static_cast<std::uint8_t>(~bitOf(*slot)));
            return std::nullopt;
        }
        return slot;
    }

    void release(std::uint8_t slot) noexcept {
        text(slot).~basic_string();
        mask_.fetch_and(static_cast<std::uint8_t>(~bitOf(slot)));
    }

    std::string& text(std::uint8_t slot) noexcept {
        return *std::launder(reinterpret_cast<std::string*>(&storage_[slot]));
    }

    struct alignas(std::string) Slot {
        unsigned char bytes[sizeof(std::string)];
    };
    std::array<Slot, kSlotCount> storage_{};
    std::atomic<std::uint8_t> mask_{0};
    std::atomic<std::uint8_t> pending_{kNone};
};

// Floating-point mailbox: one 64-bit word; a NaN pattern of its own means "none".
template <>
class PendingValue<double> {
public:
    static constexpr std::uint64_t kNone = 0xFFF7256E798672C1ULL;
    static constexpr std::uint64_t kSignBit = 0x8000000000000000ULL;

    // Any thread. The "none" pattern itself is stored with its sign flipped (still a NaN).
    void store(double value) noexcept { word_.store(bitsOf(value)); }

    // Worker thread: puts back a value it took, unless a newer one has been written meanwhile.
    void restore(double value) noexcept {
        std::uint64_t expected = kNone;
        word_.compare_exchange_strong(expected, bitsOf(value));
    }

    // Worker thread.
    std::optional<double> take() noexcept {
        const std::uint64_t bits = word_.exchange(kNone);
        if (bits == kNone) {
            return std::nullopt;
        }
        return std::bit_cast<double>(bits);
    }

private:
    static std::uint64_t bitsOf(double value) noexcept {
        const std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
        return bits == kNone ? bits ^ kSignBit : bits;
    }

    std::atomic<std::uint64_t> word_{kNone};
};

}  // namespace solvane::plugins::kestrovan
