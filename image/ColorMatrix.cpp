/*
 * A 3x3 colour matrix held in a heap map from Gain keys to cell values, starting as the identity.
 * Each copy gets a map of its own. GetValue and SetValue reject any key outside Gain00..Gain22
 * with a traced FeatureAccessException.
 */
#include "vireon/ColorMatrix.h"

#include <string>

#include "core/TraceMessage.h"
#include "vireon/ZylException.h"

namespace Vireon {

namespace {

// Accepts any value in the closed range Gain00..Gain22.
bool IsCell(ColorMatrix::Gain key) { return key >= ColorMatrix::Gain00 && key <= ColorMatrix::Gain22; }

[[noreturn]] void RaiseInvalidKey(ColorMatrix::Gain key, const char* method, const void* object) {
    RaiseTraced<FeatureAccessException>("ConverterGain '" + std::to_string(static_cast<std::int64_t>(key)) +
                                            "' is invalid.",
                                        "", method, object);
}

}  // namespace

ColorMatrix::ColorMatrix()
    : cells(new std::map<Gain, double>{{Gain00, 1.0}, {Gain01, 0.0}, {Gain02, 0.0},
                                       {Gain10, 0.0}, {Gain11, 1.0}, {Gain12, 0.0},
                                       {Gain20, 0.0}, {Gain21, 0.0}, {Gain22, 1.0}}) {}

ColorMatrix::ColorMatrix(const ColorMatrix& other) : cells(new std::map<Gain, double>(*other.cells)) {}

ColorMatrix::~ColorMatrix() { delete cells; }

// Copies the contents into the existing map, so the pointer stays the same and self-assignment
// works.
ColorMatrix& ColorMatrix::operator=(const ColorMatrix& other) {
    *cells = *other.cells;
    return *this;
}

double ColorMatrix::GetValue(Gain key) const {
    if (!IsCell(key)) {
        RaiseInvalidKey(key, "Vireon::ColorMatrix::GetValue", this);
    }
    // All nine keys are present from construction, and only checked keys are ever written, so at
    // finds the key.
    return cells->at(key);
}

ColorMatrix& ColorMatrix::SetValue(Gain key, double value) {
    if (!IsCell(key)) {
        RaiseInvalidKey(key, "Vireon::ColorMatrix::SetValue", this);
    }
    (*cells)[key] = value;
    return *this;
}

}  // namespace Vireon
