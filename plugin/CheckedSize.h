#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>

namespace solvane::plugins::kestrovan {

// The product of sizes and lengths, or none when it does not fit in 64 bits.
inline std::optional<std::uint64_t> checkedProduct(std::initializer_list<std::uint64_t> factors) {
    std::uint64_t product = 1;
    for (const std::uint64_t factor : factors) {
        if (__builtin_mul_overflow(product, factor, &product)) {
            return std::nullopt;
        }
    }
    return product;
}

template <class... Factors>
std::optional<std::uint64_t> checkedProduct(Factors... factors) {
    return checkedProduct({static_cast<std::uint64_t>(factors)...});
}

}  // namespace solvane::plugins::kestrovan
