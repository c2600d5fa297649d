/*
 * Defines the std::error_category behind WriteRefusal, so that a refusal travels as a
 * std::error_code with a readable message and compares equal to a generic std::errc condition.
 */
#include <solvane/host/WriteRefusal.h>

#include <string>

namespace solvane::host {

namespace {

class WriteRefusalCategory final : public std::error_category {
public:
    const char* name() const noexcept override { return "solvane-host write"; }

    std::string message(int value) const override
    {
        switch (static_cast<WriteRefusal>(value)) {
        case WriteRefusal::kNotWritable:
            return "the element cannot be written";
        case WriteRefusal::kTakesBoolean:
            return "the element takes a boolean: true, false, 1 or 0";
        case WriteRefusal::kTakesWholeNumber:
            return "the element takes a whole number";
        case WriteRefusal::kTakesNumber:
            return "the element takes a number";
        case WriteRefusal::kBeyondRange:
            return "the number is beyond the element's range";
        case WriteRefusal::kRefusedByElement:
            return "the element refused the value";
        }
        // Reached for an int that is none of the enumerators.
        return "the write was refused";
    }

    std::error_condition default_error_condition(int value) const noexcept override
    {
        switch (static_cast<WriteRefusal>(value)) {
        case WriteRefusal::kNotWritable:
            return std::errc::operation_not_permitted;
        case WriteRefusal::kRefusedByElement:
            return std::errc::io_error;
        default:
            // Type and range refusals fall here and compare equal to std::errc::invalid_argument.
            return std::errc::invalid_argument;
        }
    }
};

} // namespace

const std::error_category& writeRefusalCategory() noexcept
{
    // error_category equality compares object addresses, so every code must point at this one
    // function-local instance.
    static const WriteRefusalCategory category;
    return category;
}

std::error_code make_error_code(WriteRefusal refusal) noexcept
{
    // Carries the enumerator's integer value; message() and default_error_condition() cast it
    // back.
    return {static_cast<int>(refusal), writeRefusalCategory()};
}

} // namespace solvane::host
