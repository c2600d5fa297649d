#pragma once

#include <cstdint>
#include <type_traits>

namespace Vireon {

/// The integer types that the integer writes (CamBase::SetFeature, Feature::operator=,
/// IntegerFeature::operator=, FeatureStack::Add) take through their templates: every integer type
/// that is not int after promotion (unsigned, long, long long, the unsigned 64-bit types,
/// char32_t). bool stays a boolean write; the types that promote to int (the char types, short)
/// keep the int overload.
template <class T>
using EnableIfWideInteger =
    typename std::enable_if<std::is_integral<T>::value && !std::is_same<T, bool>::value &&
                                sizeof(T) <= sizeof(std::int64_t) && !std::is_same<decltype(+T()), int>::value,
                            int>::type;

/// Whether an integer value has a signed 64-bit form, the value type of integer features.
template <class T>
constexpr bool FitsInt64(T value)
{
    return std::is_signed<T>::value || static_cast<std::uint64_t>(value) <= static_cast<std::uint64_t>(INT64_MAX);
}

}  // namespace Vireon
