#pragma once

#include <cstdint>
#include <map>

#include "vireon/VireonExport.h"

namespace Vireon {

/// A 3x3 colour transformation matrix for conversions to colour formats: output red is
/// Gain00 * red + Gain01 * green + Gain02 * blue, and so on row by row. New matrices are
/// the identity. A plain value; one matrix may be used by one thread at a time.
class VIREON_API ColorMatrix {
public:
    /// A cell of the matrix: Gain<row><column>.
    enum Gain : std::int32_t {
        Gain00 = 0,
        Gain01 = 1,
        Gain02 = 2,
        Gain10 = 3,
        Gain11 = 4,
        Gain12 = 5,
        Gain20 = 6,
        Gain21 = 7,
        Gain22 = 8
    };

    /// The identity matrix.
    ColorMatrix();
    ColorMatrix(const ColorMatrix& other);

    virtual ~ColorMatrix();
    /// Copies the other's nine values.
    virtual ColorMatrix& operator=(const ColorMatrix& other);
    /// The value of a cell. A key outside Gain00..Gain22 raises FeatureAccessException
    /// "ConverterGain '<key>' is invalid.".
    virtual double GetValue(Gain key) const;
    /// Sets the value of a cell. A key outside Gain00..Gain22 raises FeatureAccessException.
    virtual ColorMatrix& SetValue(Gain key, double value);

private:
    std::map<Gain, double>* cells;
};

}  // namespace Vireon
