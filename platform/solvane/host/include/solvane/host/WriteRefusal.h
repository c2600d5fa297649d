#pragma once

#include <system_error>
#include <type_traits>

namespace solvane::host {

// Why the host refused a write. The message of each is what solvane-host answers to the write
// line, in words of the element's own: what it takes, or that it cannot be written. Each also
// compares equal to the general condition it belongs to: std::errc::invalid_argument for a value
// the element does not take, operation_not_permitted for an element that cannot be written and
// io_error for a write that the element's handle raised in.
enum class WriteRefusal {
    kNotWritable = 1, // no write handle, or one that carries an error
    kTakesBoolean, // not "true", "false", "1" or "0"
    kTakesWholeNumber,
    kTakesNumber,
    kBeyondRange, // a number beyond what the element's type holds
    kRefusedByElement, // the element's write raised
};

const std::error_category& writeRefusalCategory() noexcept;
std::error_code make_error_code(WriteRefusal refusal) noexcept;

} // namespace solvane::host

template <>
struct std::is_error_code_enum<solvane::host::WriteRefusal> : std::true_type {
};
