#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace Vireon {
class ZylString;
}

namespace solvane::plugins::kestrovan {

// The value of a lookup, or the finished text that the caller publishes on a miss.
template <class T>
class Lookup {
public:
    static Lookup hit(T value) { return Lookup(std::in_place_index<0>, std::move(value)); }
    static Lookup miss(std::string error) { return Lookup(std::in_place_index<1>, std::move(error)); }

    bool found() const noexcept { return result_.index() == 0; }
    explicit operator bool() const noexcept { return found(); }
    const T& value() const { return std::get<0>(result_); }
    const std::string& error() const { return std::get<1>(result_); }

private:
    template <std::size_t I, class V>
    Lookup(std::in_place_index_t<I> index, V&& v) : result_(index, std::forward<V>(v)) {}

    std::variant<T, std::string> result_;
};

// Colour space and colour depth, as the numbers of the platform image's enumerations.
struct ImageLayout {
    std::int32_t colorSpace;
    std::int32_t colorDepth;
    friend bool operator==(const ImageLayout&, const ImageLayout&) = default;
};

struct PixelFormatCode {
    std::string_view name;
    std::int32_t code;
};

struct PixelFormatAlias {
    std::string_view cameraName;
    std::string_view name;
};

struct PixelFormatLayout {
    std::string_view name;
    ImageLayout layout;
};

// The constant lists the lookup tables are built from, in their order.
std::span<const PixelFormatCode> pixelFormatCodeList() noexcept;
std::span<const PixelFormatAlias> olderPixelFormatNames() noexcept;
std::span<const PixelFormatLayout> imageLayoutList() noexcept;

// Exact, case-sensitive lookups; a miss never throws and only a miss allocates.
Lookup<std::int32_t> pixelFormatToCode(std::string_view name);
Lookup<std::string_view> pixelFormatFromCode(std::int32_t code);
Lookup<std::string_view> pixelFormatFromCamera(const Vireon::ZylString& cameraFormat);
Lookup<ImageLayout> imageLayoutFromPixelFormat(std::string_view name);

}  // namespace solvane::plugins::kestrovan
