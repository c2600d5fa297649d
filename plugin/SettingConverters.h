#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "vireon/DoubleFeature.h"
#include "vireon/enums/EnumerationFeatures.h"

namespace solvane::plugins::kestrovan {

// A value read from or meant for the camera, or the text of why there is none.
template <class T>
struct Converted {
    std::variant<T, std::string> result;
    bool ok() const { return result.index() == 0; }
};

// "PixelFormat": published and written as the pixel format naming convention name; the camera
// feature is driven through its integer code.
struct PixelFormatConverter {
    using Value = std::string;
    using Feature = Vireon::CPixelFormat;
    static Converted<std::string> read(Feature& feature);
    // An error text when the name has no code; the camera is then not touched.
    static std::optional<std::string> write(Feature& feature, const std::string& name);
};

// "ExposureTime": the camera's floating-point value, unchanged both ways.
struct ExposureTimeConverter {
    using Value = double;
    using Feature = Vireon::DoubleFeature;
    static Converted<double> read(Feature& feature);
    static std::optional<std::string> write(Feature& feature, double value);
};

}  // namespace solvane::plugins::kestrovan
