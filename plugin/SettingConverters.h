#pragma once

#include <optional>
#include <string>

#include <solvane/model/Attribute.h>

#include "vireon/DoubleFeature.h"
#include "vireon/enums/EnumerationFeatures.h"

#include "plugin/PixelFormats.h"

namespace solvane::plugins::kestrovan {

// "PixelFormat": published and written as the pixel format naming convention name; the camera
// feature is driven through its integer code.
struct PixelFormatConverter {
    using Value = std::string;
    using Feature = Vireon::CPixelFormat;
    static const solvane::model::Attribute& valueAttribute() noexcept;
    // The name of the camera's current format, or why it has none.
    static Lookup<std::string> read(const Feature& feature);
    // Writes the format of that name; the text of why not when the name has no code, in which
    // case the camera is not touched.
    static std::optional<std::string> write(Feature& feature, const std::string& name);
};

// "ExposureTime": the camera's floating-point value, unchanged both ways.
struct ExposureTimeConverter {
    using Value = double;
    using Feature = Vireon::DoubleFeature;
    static const solvane::model::Attribute& valueAttribute() noexcept;
    static Lookup<double> read(const Feature& feature);
    static std::optional<std::string> write(Feature& feature, double value);
};

}  // namespace solvane::plugins::kestrovan
