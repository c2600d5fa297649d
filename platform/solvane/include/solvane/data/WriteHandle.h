#pragma once

#include <solvane/Export.h>
#include <solvane/data/DataType.h>
#include <solvane/data/Value.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <system_error>
#include <type_traits>

namespace solvane::data {

// How the platform writes an attribute: every written value of the handle's type goes to a
// callback (on the writing platform thread), or the handle carries an error code.
class SOLVANE_PLUGIN_API WriteHandle {
public:
    // A handle that carries an error code.
    explicit WriteHandle(std::error_code error);

    // T is bool, std::int64_t, double or std::string.
    template <typename T>
    static WriteHandle make(std::function<void(const T& value)> callback)
    {
        static_assert(std::is_same_v<T, bool> || std::is_same_v<T, std::int64_t> || std::is_same_v<T, double> ||
                          std::is_same_v<T, std::string>,
                      "write handles take bool, std::int64_t, double or std::string");
        return WriteHandle(typeFor<T>(), Value(T{}).index(), [cb = std::move(callback)](const Value& value) {
            cb(std::get<T>(value));
        });
    }

    std::error_code error() const noexcept { return error_; }
    // The type of values the handle takes (none for a handle with an error).
    DataType dataType() const noexcept { return dataType_; }

    // Delivers the value. Returns the handle's own error, std::errc::invalid_argument for a
    // value of another type, std::errc::io_error when the callback raised; else success.
    std::error_code write(const Value& value) const noexcept;

private:
    using Deliver = std::function<void(const Value& value)>;
    WriteHandle(DataType dataType, std::size_t valueIndex, Deliver deliver);

    template <typename T>
    static DataType typeFor()
    {
        if constexpr (std::is_same_v<T, bool>) {
            return DataType::kBoolean;
        } else if constexpr (std::is_same_v<T, std::int64_t>) {
            return DataType::kInteger;
        } else if constexpr (std::is_same_v<T, double>) {
            return DataType::kFloatingPoint;
        } else {
            return DataType::kString;
        }
    }

    std::error_code error_;
    DataType dataType_;
    std::size_t valueIndex_ = 0;
    Deliver deliver_;
};

} // namespace solvane::data
