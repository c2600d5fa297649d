/*
 * ConverterSettings is a handle over a heap ConverterSettingsData, which holds the settings as
 * node texts and numbers alongside a shared image processor and its mutex. The setters validate or
 * clamp their input and store it. ImageConverter::Convert forwards to
 * ConverterSettingsData::Convert, which, under the mutex, writes every setting into the
 * processor's nodes, loads the colour matrix and then requests the transformed image. Copies share
 * the processor and mutex but keep separate settings, which is why each conversion rewrites all
 * the nodes before transforming.
 */
#include "vireon/ConverterSettings.h"

#include <algorithm>
#include <string>

#include "core/TraceMessage.h"
#include "core/TraceValue.h"
#include "image/ConversionModes.h"
#include "image/ConverterSettingsData.h"
#include "image/ImageConverter.h"
#include "vireon/ZylException.h"

// ---------------------------------------------------------------- ConverterSettingsData

ConverterSettingsData::ConverterSettingsData()
    : processorMutex(std::make_shared<Mutex>()), processor(std::make_shared<TARVEX2::ImageProcessor>()) {}

// If copying throws, *this is left untouched; afterwards *this shares the other's processor and
// mutex.
ConverterSettingsData& ConverterSettingsData::operator=(const ConverterSettingsData& other) {
    ConverterSettingsData copy(other);
    Swap(copy);
    return *this;
}

void ConverterSettingsData::Swap(ConverterSettingsData& other) {
    // The matrix alone may fail (it allocates); it goes first so that a failure changes nothing.
    std::swap(matrix, other.matrix);
    processor.swap(other.processor);
    processorMutex.swap(other.processorMutex);
    targetFormat.swap(other.targetFormat);
    sharpeningMode.swap(other.sharpeningMode);
    demosaicingMethod.swap(other.demosaicingMethod);
    std::swap(sharpeningFactor, other.sharpeningFactor);
    std::swap(sharpeningSensitivityThreshold, other.sharpeningSensitivityThreshold);
}

// Fills the array row by row from the key: key 5 goes to cells[1][2]. The caller must hold
// processorMutex.
void ConverterSettingsData::UpdateColorMatrix() const {
    double cells[3][3];
    for (int key = Vireon::ColorMatrix::Gain00; key <= Vireon::ColorMatrix::Gain22; ++key) {
        cells[key / 3][key % 3] = matrix.GetValue(static_cast<Vireon::ColorMatrix::Gain>(key));
    }
    processor->SetColorMatrix(cells);
}

ProcessorImage ConverterSettingsData::Convert(const TARVEX2::Image& image) const {
    try {
        // The lock spans both the node writes and the transform, so another copy cannot change the
        // nodes in between.
        ScopedLock<Mutex> turn(*processorMutex);
        processor->GetNode("DemosaicingMethod")->SetValue(demosaicingMethod.c_str());
        TARVEX2::Node* mode = processor->GetNode("SharpeningMode");
        // The sharpening mode, factor and threshold are written only while the mode node is
        // writable; otherwise the processor keeps whatever it had.
        if (mode->IsWriteable()) {
            mode->SetValue(sharpeningMode.c_str());
            processor->GetNode("SharpeningFactor")->SetInt(sharpeningFactor);
            processor->GetNode("SharpeningSensitivityThreshold")->SetInt(sharpeningSensitivityThreshold);
        }
        UpdateColorMatrix();
        // An empty targetFormat keeps the source image's own pixel format.
        const TARVEX2::String target =
            targetFormat.empty() ? image.GetPixelformat() : TARVEX2::String(targetFormat.c_str());
        // The new image is owned by ProcessorImage and given back with Release.
        return ProcessorImage(processor->CreateTransformedImage(&image, target));
    } catch (...) {
        if (TraceActive()) {
            TraceMessage(3, "Could not convert " + TracePointer(&image) + " with the provided settings.",
                         TracePointer(processor.get()), "ConverterSettingsData::Convert", this);
        }
        return nullptr;
    }
}

// Forwards to the settings record, so that copies of one settings object convert under the same
// shared mutex.
ProcessorImage ImageConverter::Convert(const TARVEX2::Image& image) const { return data->Convert(image); }

// ---------------------------------------------------------------- ConverterSettings

namespace Vireon {

namespace {

// The range that StoreClamped holds the sharpening factor and the threshold to.
constexpr std::uint32_t kLowest = 1;
constexpr std::uint32_t kHighest = 5;

// Stores `given` clamped to 1..5 and traces when that changed it.
void StoreClamped(std::uint32_t& field, std::uint32_t given, const char* name, const char* method,
                  const void* object) {
    // For example, 0 is stored as 1 and 9 as 5; either change is traced at level 2 when tracing is
    // on.
    field = std::clamp(given, kLowest, kHighest);
    if (field != given && TraceActive()) {
        TraceMessage(2,
                     std::string(" ") + name + " " + std::to_string(given) + " adjusted value to " +
                         std::to_string(field),
                     "ImageConverterSettings", method, object);
    }
}

}  // namespace

// A fresh record creates a processor of its own; the copy constructor below copies the settings
// and shares the other's processor.
ConverterSettings::ConverterSettings() : data(new ConverterSettingsData()) {}

ConverterSettings::ConverterSettings(const ConverterSettings& other) : data(new ConverterSettingsData(*other.data)) {}

ConverterSettings::~ConverterSettings() { delete data; }

// Copy-and-swap in the record: afterwards this object shares the other's processor and mutex.
ConverterSettings& ConverterSettings::operator=(const ConverterSettings& other) {
    *data = *other.data;
    return *this;
}

ConverterSettings& ConverterSettings::SetDebayerFormat(const ZylString& pixelFormat) {
    // The text is stored unchecked; an unknown format shows up only as a null conversion result.
    data->targetFormat = pixelFormat.c_str();
    return *this;
}

ZylString ConverterSettings::GetDebayerFormat() const { return ZylString(data->targetFormat.c_str()); }

ConverterSettings& ConverterSettings::SetSharpeningMode(Sharpening mode) {
    // Null for a value outside the enumeration; raising before the store keeps the old mode.
    const char* text = SharpeningText(mode);
    if (text == nullptr) {
        RaiseTraced<FeatureAccessException>("SharpeningMode '" + std::to_string(static_cast<std::int64_t>(mode)) +
                                                "' is invalid.",
                                            "", "Vireon::ConverterSettings::SetSharpeningMode", this);
    }
    data->sharpeningMode = text;
    return *this;
}

ConverterSettings::Sharpening ConverterSettings::GetSharpeningMode() const {
    // The stored text always comes from SharpeningText or from the default, so the reverse lookup
    // finds it.
    return SharpeningFromText(data->sharpeningMode);
}

ConverterSettings& ConverterSettings::SetDemosaicingMethod(Demosaicing method) {
    const char* text = DemosaicingText(method);
    if (text == nullptr) {
        RaiseTraced<FeatureAccessException>("DemosaicingMethod '" +
                                                std::to_string(static_cast<std::int64_t>(method)) + "' is invalid.",
                                            "", "Vireon::ConverterSettings::SetDemosaicingMethod", this);
    }
    data->demosaicingMethod = text;
    return *this;
}

ConverterSettings::Demosaicing ConverterSettings::GetDemosaicingMethod() const {
    // Stored texts come from DemosaicingText or from the default "Harlok5x5", so the lookup finds
    // them.
    return DemosaicingFromText(data->demosaicingMethod);
}

ConverterSettings& ConverterSettings::SetSharpeningFactor(std::uint32_t factor) {
    // Values outside 1..5 are clamped, not refused.
    StoreClamped(data->sharpeningFactor, factor, "SharpeningFactor", "Vireon::ConverterSettings::SetSharpeningFactor",
                 this);
    return *this;
}

std::uint32_t ConverterSettings::GetSharpeningFactor() const { return data->sharpeningFactor; }

ConverterSettings& ConverterSettings::SetSharpeningSensitivityThreshold(std::uint32_t threshold) {
    StoreClamped(data->sharpeningSensitivityThreshold, threshold, "SharpeningSensitivityThreshold",
                 "Vireon::ConverterSettings::SetSharpeningSensitivityThreshold", this);
    return *this;
}

std::uint32_t ConverterSettings::GetSharpeningSensitivityThreshold() const {
    return data->sharpeningSensitivityThreshold;
}

ConverterSettings& ConverterSettings::SetColorTransformationMatrix(const ColorMatrix& matrix) {
    // Copies the cells into the record's own matrix; they reach the processor only at the next
    // Convert.
    data->matrix = matrix;
    return *this;
}

// A const method that returns a mutable reference, since data is a pointer. Edits made through it
// apply from the next conversion on.
ColorMatrix& ConverterSettings::GetColorTransformationMatrix() const { return data->matrix; }

}  // namespace Vireon
