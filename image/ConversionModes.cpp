/*
 * Translates the demosaicing and sharpening values of ConverterSettings into the texts that the
 * processor's nodes take, and back. Each value is its position in its array, so the array order
 * has to follow the enumeration. The reverse maps are built once, on first use.
 */
#include "image/ConversionModes.h"

#include <iterator>
#include <unordered_map>

namespace {

constexpr const char* kDemosaicing[] = {"Bilinear3x3", "Harlok5x5", "NearestNeighbor"};
constexpr const char* kSharpening[] = {"Off", "Global", "Adaptive", "ActiveNoiseReduction"};

// Rejects negative values and values at or past N; for example, SharpeningText(3) gives
// "ActiveNoiseReduction" and SharpeningText(4) gives null.
template <std::size_t N>
const char* TextAt(const char* const (&texts)[N], std::int64_t value) {
    return value >= 0 && value < static_cast<std::int64_t>(N) ? texts[value] : nullptr;
}

// Inverts an array into text → index.
template <std::size_t N>
std::unordered_map<std::string, std::int32_t> ValuesOf(const char* const (&texts)[N]) {
    std::unordered_map<std::string, std::int32_t> values;
    for (std::size_t i = 0; i < N; ++i) {
        values.emplace(texts[i], static_cast<std::int32_t>(i));
    }
    return values;
}

}  // namespace

const char* DemosaicingText(std::int64_t value) { return TextAt(kDemosaicing, value); }

const char* SharpeningText(std::int64_t value) { return TextAt(kSharpening, value); }

Vireon::ConverterSettings::Demosaicing DemosaicingFromText(const std::string& text) {
    // Never freed, as all state that library calls reach (docs/camera.md, "At process exit").
    static const auto* const values = new std::unordered_map<std::string, std::int32_t>(ValuesOf(kDemosaicing));
    // at throws std::out_of_range for any text not in the array, the empty string included. The
    // function-local static is initialised once, and that initialisation is thread-safe.
    return static_cast<Vireon::ConverterSettings::Demosaicing>(values->at(text));
}

Vireon::ConverterSettings::Sharpening SharpeningFromText(const std::string& text) {
    // Never freed, as all state that library calls reach (docs/camera.md, "At process exit").
    static const auto* const values = new std::unordered_map<std::string, std::int32_t>(ValuesOf(kSharpening));
    return static_cast<Vireon::ConverterSettings::Sharpening>(values->at(text));
}
