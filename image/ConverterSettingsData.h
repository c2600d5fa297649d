#pragma once

// Private record of ConverterSettings: the settings and the image processor that they
// drive, shared by every copy of one settings object.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "image/CTarvex2Image.h"
#include "vireon/ColorMatrix.h"

class ConverterSettingsData {
public:
    // Creates a processor of its own; the consumer library's failure to do so passes out.
    ConverterSettingsData();
    // Copies the settings and shares the other's processor.
    ConverterSettingsData(const ConverterSettingsData& other) = default;
    // Copy first, then swap: safe when assigned to itself.
    ConverterSettingsData& operator=(const ConverterSettingsData& other);
    void Swap(ConverterSettingsData& other);

    virtual ~ConverterSettingsData() = default;
    // `image` converted with every setting applied to the processor; null, with a level-3
    // trace line, when the processor refuses.
    virtual ProcessorImage Convert(const TARVEX2::Image& image) const;

    std::shared_ptr<TARVEX2::ImageProcessor> processor;
    // A conversion writes the processor's nodes and then transforms; copies of one
    // settings object take turns so that each converts with its own settings.
    std::shared_ptr<std::mutex> processorMutex;
    Vireon::ColorMatrix matrix;
    std::string targetFormat;
    std::string sharpeningMode = "ActiveNoiseReduction";
    std::string demosaicingMethod = "Harlok5x5";
    std::uint32_t sharpeningFactor = 2;
    std::uint32_t sharpeningSensitivityThreshold = 3;

private:
    void UpdateColorMatrix() const;
};
