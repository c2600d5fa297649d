#pragma once

#include <cstdint>

#include "vireon/ColorMatrix.h"
#include "vireon/VireonExport.h"
#include "vireon/ZylString.h"

class ConverterSettingsData;

namespace Vireon {

/// How Image::Convert(settings) converts: target pixel format, demosaicing, sharpening and
/// colour matrix. Each settings object drives an image processor of its own, which its
/// copies share; conversions through copies of one settings object take turns on it.
///
/// Threads: do not change a settings object on one thread while another converts with it.
class VIREON_API ConverterSettings {
public:
    /// Demosaicing method for Bayer sources.
    enum Demosaicing : std::int32_t { Bilinear3x3 = 0, Harlok5x5 = 1, NearestNeighbor = 2 };
    /// Sharpening applied after demosaicing.
    enum Sharpening : std::int32_t { Off = 0, Global = 1, Adaptive = 2, ActiveNoiseReduction = 3 };

    /// Default settings with an image processor of their own: demosaicing Harlok5x5, sharpening
    /// ActiveNoiseReduction with factor 2 and sensitivity threshold 3, the identity colour matrix and
    /// no debayer format. These change pixels only once a target format is set (SetDebayerFormat):
    /// without one, Image::Convert(settings) gives the source's pixels unchanged, in its own format.
    /// Image::Convert by pixel-format name demosaics with Bilinear3x3 and no sharpening: these
    /// settings give its result with SetDemosaicingMethod(Bilinear3x3), SetSharpeningMode(Off) and
    /// the target format. Raises when the consumer library cannot create the processor.
    ConverterSettings();
    /// Copies the settings and shares the other's processor.
    ConverterSettings(const ConverterSettings& other);

    virtual ~ConverterSettings();
    /// Copies the other's settings.
    virtual ConverterSettings& operator=(const ConverterSettings& other);
    /// Target pixel format name; empty (the default) keeps the source image's format and pixels, the
    /// other settings unused. Not checked here: an unknown name fails at conversion.
    virtual ConverterSettings& SetDebayerFormat(const ZylString& pixelFormat);
    /// The target pixel format name.
    virtual ZylString GetDebayerFormat() const;
    /// Sets the sharpening mode. A value outside the enumeration raises FeatureAccessException
    /// "SharpeningMode '<value>' is invalid." and changes nothing.
    virtual ConverterSettings& SetSharpeningMode(Sharpening mode);
    /// The sharpening mode.
    virtual Sharpening GetSharpeningMode() const;
    /// Sets the demosaicing method. A value outside the enumeration raises FeatureAccessException
    /// "DemosaicingMethod '<value>' is invalid." and changes nothing.
    virtual ConverterSettings& SetDemosaicingMethod(Demosaicing method);
    /// The demosaicing method.
    virtual Demosaicing GetDemosaicingMethod() const;
    /// Sets the sharpening factor, clamped to 1..5.
    virtual ConverterSettings& SetSharpeningFactor(std::uint32_t factor);
    /// The sharpening factor.
    virtual std::uint32_t GetSharpeningFactor() const;
    /// Sets the sharpening sensitivity threshold, clamped to 1..5.
    virtual ConverterSettings& SetSharpeningSensitivityThreshold(std::uint32_t threshold);
    /// The sharpening sensitivity threshold.
    virtual std::uint32_t GetSharpeningSensitivityThreshold() const;
    /// Copies the nine values of the matrix into the settings.
    virtual ConverterSettings& SetColorTransformationMatrix(const ColorMatrix& matrix);
    /// The stored matrix itself: changes through the reference apply to the next conversion.
    virtual ColorMatrix& GetColorTransformationMatrix() const;

protected:
    ConverterSettingsData* data;
};

}  // namespace Vireon
