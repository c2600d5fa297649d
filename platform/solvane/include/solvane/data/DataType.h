#pragma once

#include <solvane/Export.h>

#include <cstdint>
#include <string_view>

namespace solvane::data {

// The type of a platform value. The constants live in SolvanePlugin.
class SOLVANE_PLUGIN_API DataType {
public:
    static const DataType kBoolean;
    static const DataType kInteger; // signed or unsigned 64-bit
    static const DataType kFloatingPoint; // double
    static const DataType kString;
    static const DataType kTimeStamp; // system-clock time point
    static const DataType kQuality;
    static const DataType kImage;

    constexpr DataType() noexcept = default;
    constexpr DataType(std::uint8_t id, std::string_view name) noexcept : id_(id), name_(name) {}

    std::uint8_t id() const noexcept { return id_; }
    // "boolean", "integer", "floatingPoint", "string", "timeStamp", "quality", "image"; "none" when unset.
    std::string_view name() const noexcept { return name_; }

    friend bool operator==(const DataType& a, const DataType& b) noexcept { return a.id_ == b.id_; }

private:
    std::uint8_t id_ = 0;
    std::string_view name_ = "none";
};

} // namespace solvane::data
