#pragma once

// The settings of one conversion: a copy of the caller's settings, so that the
// conversion sees them as they were when it started.

#include "image/CTarvex2Image.h"
#include "vireon/ConverterSettings.h"

class ImageConverter : public Vireon::ConverterSettings {
public:
    explicit ImageConverter(const Vireon::ConverterSettings& settings) : Vireon::ConverterSettings(settings) {}

    ProcessorImage Convert(const TARVEX2::Image& image) const;
};
