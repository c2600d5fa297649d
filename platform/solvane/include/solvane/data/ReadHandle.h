#pragma once

#include <solvane/Export.h>
#include <solvane/data/Value.h>
#include <solvane/memory/MemoryBlock.h>

#include <chrono>
#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <type_traits>
#include <typeinfo>

namespace solvane::data {

// How the platform reads an attribute: a field of a memory block's record, a shared text, or
// an error code that says why there is nothing to read.
class SOLVANE_PLUGIN_API ReadHandle {
public:
    // A handle that carries an error code.
    explicit ReadHandle(std::error_code error);

    // The field of the block's records. A handle on an empty block, or a field of another record
    // type than the block holds (when its handler names the type), carries
    // std::errc::invalid_argument.
    template <typename Record, typename Field>
    static ReadHandle field(const memory::MemoryBlock& block, Field Record::*member)
    {
        static_assert(isReadableField<Field>(), "field type has no platform value");
        return ReadHandle(block.reader(), typeid(Record), [member](const void* record) -> Value {
            return toValue(static_cast<const Record*>(record)->*member);
        });
    }

    // A text kept alive by the handle (e.g. through an aliasing pointer to its owner).
    static ReadHandle text(std::shared_ptr<const std::string> text);

    std::error_code error() const noexcept { return error_; }

    // The current value; std::monostate when the handle carries an error.
    Value read() const;
    // toText(read()), or "error: <message>" for a handle with an error.
    std::string readText() const;
    // Changes whenever the value may have changed (block commits); 0 for fixed values.
    std::uint64_t version() const;

private:
    using Extract = std::function<Value(const void* record)>;
    ReadHandle(memory::MemoryBlock::Reader reader, const std::type_info& recordType, Extract extract);

    template <typename Field>
    static constexpr bool isReadableField()
    {
        return std::is_same_v<Field, bool> || std::is_integral_v<Field> || std::is_floating_point_v<Field> ||
               std::is_same_v<Field, std::string> || std::is_same_v<Field, TimeStamp> ||
               std::is_same_v<Field, Quality> || std::is_same_v<Field, Image>;
    }
    template <typename Field>
    static Value toValue(const Field& field)
    {
        if constexpr (std::is_same_v<Field, bool>) {
            return field;
        } else if constexpr (std::is_integral_v<Field> && std::is_signed_v<Field>) {
            return static_cast<std::int64_t>(field);
        } else if constexpr (std::is_integral_v<Field>) {
            return static_cast<std::uint64_t>(field);
        } else if constexpr (std::is_floating_point_v<Field>) {
            return static_cast<double>(field);
        } else {
            return field;
        }
    }

    std::error_code error_;
    memory::MemoryBlock::Reader reader_;
    Extract extract_;
    std::shared_ptr<const std::string> text_;
};

} // namespace solvane::data
