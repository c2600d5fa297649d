#pragma once

#include <cstdint>

class FeatureData;

// Moves a value into the bound node's range (integers also onto its increment)
// before it is written, when the camera's adjust feature value mode is on.
// Never raises: whatever goes wrong leaves the value as the caller passed it.
class ValueAdjust {
public:
    explicit ValueAdjust(FeatureData* data);
    virtual ~ValueAdjust() = default;

    int64_t Adjust(int64_t value);
    double Adjust(double value);

    int64_t AdjustInt(int64_t value);
    double AdjustDouble(double value);

    // Truncation toward zero that saturates at the 64-bit limits instead of
    // being undefined for values outside them; NaN must be handled by the caller.
    static int64_t TruncateToInt(double value);

private:
    bool ShouldAdjust() const;

    FeatureData* data;
};
