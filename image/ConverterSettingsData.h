#pragma once

// Private record of ConverterSettings: the settings and the image processor that they
// drive, shared by every copy of one settings object.

#include <cstdint>
#include <memory>
#include <string>

#include "core/Locks.h"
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

    // A conversion writes the processor's nodes and then transforms; copies of one
    // settings object take turns so that each converts with its own settings. It guards the
    // processor's own state, which no annotation reaches (clang takes none on a shared_ptr's pointee).
    std::shared_ptr<Mutex> processorMutex;
    std::shared_ptr<TARVEX2::ImageProcessor> processor;
    Vireon::ColorMatrix matrix;
    std::string targetFormat;
    std::string sharpeningMode = "ActiveNoiseReduction";
    std::string demosaicingMethod = "Harlok5x5";
    std::uint32_t sharpeningFactor = 2;
    std::uint32_t sharpeningSensitivityThreshold = 3;

private:
    void UpdateColorMatrix() const VIREON_REQUIRES(*processorMutex);
};
