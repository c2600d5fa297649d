#pragma once

#include <solvane/Export.h>
#include <solvane/data/DataType.h>
#include <solvane/data/Image.h>
#include <solvane/data/Quality.h>
#include <solvane/data/TimeStamp.h>

#include <cstdint>
#include <string>
#include <variant>

namespace solvane::data {

// A value as read handles give it out and write handles take it.
using Value = std::variant<std::monostate, bool, std::int64_t, std::uint64_t, double, std::string, TimeStamp,
                           Quality, Image>;

// The data type of a value's alternative (kInteger for both integer alternatives).
SOLVANE_PLUGIN_API DataType dataTypeOf(const Value& value) noexcept;
// Human-readable text: numbers and times through the platform's formatting, images as
// "image WxH space S depth D (N bytes)", no value as "(none)".
SOLVANE_PLUGIN_API std::string toText(const Value& value);

} // namespace solvane::data
