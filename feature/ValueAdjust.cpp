#include "feature/ValueAdjust.h"

#include <cmath>
#include <limits>
#include <string>

#include "camera/CameraConnector.h"
#include "core/BestEffort.h"
#include "core/TraceMessage.h"
#include "core/TraceValue.h"
#include "feature/ConsumerNodes.h"
#include "feature/FeatureData.h"

ValueAdjust::ValueAdjust(FeatureData* data_) : data(data_) {}

bool ValueAdjust::ShouldAdjust() const
{
    const std::shared_ptr<CameraConnector> connector = data->camera.lock();
    return connector && connector->adjustFeatureValueMode;
}

int64_t ValueAdjust::TruncateToInt(double value)
{
    // 2^63 is exactly representable; everything at or beyond it saturates.
    constexpr double limit = 9223372036854775808.0;
    if (value >= limit) {
        return std::numeric_limits<int64_t>::max();
    }
    if (value <= -limit) {
        return std::numeric_limits<int64_t>::min();
    }
    return static_cast<int64_t>(value);
}

int64_t ValueAdjust::Adjust(int64_t value)
{
    // A range that cannot be read leaves the value as it is: the write tells whether it is taken.
    return BestEffortOr(value, [&] {
        if (!ShouldAdjust()) {
            return value;
        }
        const std::string type = NodeText(data->node->GetInterface());
        if (type == "IInteger") {
            return AdjustInt(value);
        }
        if (type == "IFloat") {
            const double adjusted = AdjustDouble(static_cast<double>(value));
            if (std::isnan(adjusted)) {
                return value;
            }
            return TruncateToInt(adjusted);
        }
        return value;
    });
}

double ValueAdjust::Adjust(double value)
{
    // A range that cannot be read leaves the value as it is: the write tells whether it is taken.
    return BestEffortOr(value, [&] {
        if (!ShouldAdjust()) {
            return value;
        }
        const std::string type = NodeText(data->node->GetInterface());
        if (type == "IInteger") {
            // NaN has no integer form; the node refuses it.
            if (std::isnan(value)) {
                return value;
            }
            return static_cast<double>(AdjustInt(TruncateToInt(value)));
        }
        if (type == "IFloat") {
            return AdjustDouble(value);
        }
        return value;
    });
}

int64_t ValueAdjust::AdjustInt(int64_t value)
{
    TARVEX2::Node* node = data->node;
    const int64_t minimum = node->GetIntMin();
    const int64_t maximum = node->GetIntMax();
    const int64_t increment = node->GetIntInc();

    // Unsigned arithmetic: distances from the minimum fit even when the range spans more than the
    // signed maximum.
    const uint64_t step = increment < 2 ? 1 : static_cast<uint64_t>(increment);
    const auto below = [&](int64_t at) {  // the largest grid point not above `at` (>= minimum)
        const uint64_t remainder = (static_cast<uint64_t>(at) - static_cast<uint64_t>(minimum)) % step;
        return static_cast<int64_t>(static_cast<uint64_t>(at) - remainder);
    };
    int64_t result = value;
    if (value < minimum || maximum < minimum) {
        result = minimum;
    } else if (value > maximum) {
        // The maximum itself only when it is on the grid: the node refuses a value off it.
        result = below(maximum);
    } else {
        const int64_t lower = below(value);
        if (lower == value) {
            return value;
        }
        const int64_t highest = below(maximum);
        if (node->GetInt() < value && lower < highest) {
            result = static_cast<int64_t>(static_cast<uint64_t>(lower) + step);
        } else {
            result = lower;
        }
    }
    if (result == value) {
        return value;
    }
    if (TraceActive()) {
        TraceMessage(2, " adjusted value to " + std::to_string(result), data->label, "ValueAdjust::AdjustInt", this);
    }
    return result;
}

double ValueAdjust::AdjustDouble(double value)
{
    TARVEX2::Node* node = data->node;
    const double minimum = node->GetDoubleMin();
    const double maximum = node->GetDoubleMax();

    double result = value;
    if (minimum > value) {
        result = minimum;
    } else if (value > maximum) {
        result = maximum;
    }
    if (result == value) {
        return value;
    }
    if (TraceActive()) {
        TraceMessage(2, "adjusted value to " + TraceNumber(result), data->label, "ValueAdjust::AdjustDouble", this);
    }
    return result;
}
