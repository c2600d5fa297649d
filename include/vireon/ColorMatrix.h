#pragma once

#include <cstdint>
#include <map>

#include "vireon/VireonExport.h"

namespace Vireon {

// A 3x3 colour transformation matrix for conversions to colour formats: output red is
// Gain00 * red + Gain01 * green + Gain02 * blue, and so on row by row. New matrices are
// the identity.
class VIREON_API ColorMatrix {
public:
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

    ColorMatrix();
    ColorMatrix(const ColorMatrix& other);

    virtual ~ColorMatrix();
    virtual ColorMatrix& operator=(const ColorMatrix& other);
    // A key outside Gain00..Gain22 raises FeatureAccessException.
    virtual double GetValue(Gain key) const;
    virtual ColorMatrix& SetValue(Gain key, double value);

private:
    std::map<Gain, double>* cells;
};

}  // namespace Vireon
