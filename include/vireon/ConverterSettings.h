#pragma once

#include <cstdint>

#include "vireon/ColorMatrix.h"
#include "vireon/VireonExport.h"
#include "vireon/ZylString.h"

class ConverterSettingsData;

namespace Vireon {

// How Image::Convert(settings) converts: target pixel format, demosaicing, sharpening and
// colour matrix. Each settings object drives an image processor of its own, which its
// copies share; conversions through copies of one settings object take turns on it.
class VIREON_API ConverterSettings {
public:
    enum Demosaicing : std::int32_t { Bilinear3x3 = 0, Harlok5x5 = 1, NearestNeighbor = 2 };
    enum Sharpening : std::int32_t { Off = 0, Global = 1, Adaptive = 2, ActiveNoiseReduction = 3 };

    ConverterSettings();
    ConverterSettings(const ConverterSettings& other);

    virtual ~ConverterSettings();
    virtual ConverterSettings& operator=(const ConverterSettings& other);
    // Target pixel format name; empty converts to the source image's own format.
    virtual ConverterSettings& SetDebayerFormat(const ZylString& pixelFormat);
    virtual ZylString GetDebayerFormat() const;
    // A value outside the enumeration raises FeatureAccessException.
    virtual ConverterSettings& SetSharpeningMode(Sharpening mode);
    virtual Sharpening GetSharpeningMode() const;
    // A value outside the enumeration raises FeatureAccessException.
    virtual ConverterSettings& SetDemosaicingMethod(Demosaicing method);
    virtual Demosaicing GetDemosaicingMethod() const;
    // Clamped to 1..5.
    virtual ConverterSettings& SetSharpeningFactor(std::uint32_t factor);
    virtual std::uint32_t GetSharpeningFactor() const;
    // Clamped to 1..5.
    virtual ConverterSettings& SetSharpeningSensitivityThreshold(std::uint32_t threshold);
    virtual std::uint32_t GetSharpeningSensitivityThreshold() const;
    virtual ConverterSettings& SetColorTransformationMatrix(const ColorMatrix& matrix);
    // The stored matrix itself: changes through the reference apply to the next conversion.
    virtual ColorMatrix& GetColorTransformationMatrix() const;

protected:
    ConverterSettingsData* data;
};

}  // namespace Vireon
