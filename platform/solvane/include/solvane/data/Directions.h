#pragma once

#include <solvane/utils/tools/Flags.h>

#include <cstdint>

namespace solvane::data {

// Which way values flow through a data point or an event, seen from the platform:
// kRead = the platform reads (1), kWrite = the platform writes (2).
enum class Direction : std::uint8_t { kRead = 1, kWrite = 2 };
using Directions = utils::tools::Flags<Direction>;

inline constexpr Directions kReadWrite = Directions::fromBits(3);

} // namespace solvane::data
