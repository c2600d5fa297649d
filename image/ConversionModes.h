#pragma once

// The entry texts of the image processor's "DemosaicingMethod" and "SharpeningMode" nodes
// that the values of ConverterSettings stand for, both ways.

#include <cstdint>
#include <string>

#include "vireon/ConverterSettings.h"

// Null for a value outside the enumeration.
const char* DemosaicingText(std::int64_t value);
const char* SharpeningText(std::int64_t value);

// The value of a text that DemosaicingText or SharpeningText gave.
Vireon::ConverterSettings::Demosaicing DemosaicingFromText(const std::string& text);
Vireon::ConverterSettings::Sharpening SharpeningFromText(const std::string& text);
