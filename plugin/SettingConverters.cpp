/*
 * Provides the two converters that a SettingHandler instance uses to move one value between the
 * platform's attribute and a camera feature. Pixel formats travel as names and are driven through
 * integer codes. Exposure time passes through as a double.
 */
#include "plugin/SettingConverters.h"

#include <cstdint>

#include "plugin/Registration.h"

namespace solvane::plugins::kestrovan {

const solvane::model::Attribute& PixelFormatConverter::valueAttribute() noexcept { return kStringValueAttribute; }

Lookup<std::string> PixelFormatConverter::read(const Feature& feature) {
    // The camera's value is 64 bits wide; formats are 32-bit codes.
    const auto code = static_cast<std::int32_t>(static_cast<std::uint32_t>(feature.GetInt()));
    Lookup<std::string_view> name = pixelFormatFromCode(code);
    // A code without a name becomes a miss that carries the lookup's error text.
    if (!name) {
        return Lookup<std::string>::miss(name.error());
    }
    return Lookup<std::string>::hit(std::string(name.value()));
}

std::optional<std::string> PixelFormatConverter::write(Feature& feature, const std::string& name) {
    const Lookup<std::int32_t> code = pixelFormatToCode(name);
    if (!code) {
        return code.error();
    }
    // Widening back to 64 bits keeps the sign of the code.
    feature.SetInt(static_cast<std::int64_t>(code.value()));
    return std::nullopt;
}

const solvane::model::Attribute& ExposureTimeConverter::valueAttribute() noexcept {
    return kFloatingPointValueAttribute;
}

// Reading never misses. A failure of Get() leaves as an exception for the caller to publish.
Lookup<double> ExposureTimeConverter::read(const Feature& feature) { return Lookup<double>::hit(feature.Get()); }

std::optional<std::string> ExposureTimeConverter::write(Feature& feature, double value) {
    feature.Set(value);
    return std::nullopt;
}

}  // namespace solvane::plugins::kestrovan
