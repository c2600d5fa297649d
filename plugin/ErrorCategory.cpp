/*
 * Defines the plug-in's std::error_category, which maps small integer codes to fixed texts, and
 * takes the not-connected text from code 1 so that every caller shares one string.
 */
#include "plugin/ErrorCategory.h"

namespace solvane::plugins::kestrovan {
namespace {

class CustomErrorCategory final : public std::error_category {
public:
    const char* name() const noexcept override { return "Solvane.quendrel"; }

    std::string message(int code) const override {
        // Any code outside 0 to 6, negatives included, falls to the default text.
        switch (code) {
        case 0: return "success";
        case 1: return "the device is not connected";
        case 2: return "no data was read yet";
        case 3: return "the required set of the GenICam features is not available";
        case 4: return "no camera matching the given name found";
        case 5: return "camera device can not be opened";
        case 6: return "camera configuration failed";
        default: return "an unknown error occurred";
        }
    }
};

}  // namespace

const std::error_category& customErrorCategory() noexcept {
    // The function-local static gives one category object for the program, so error codes compare
    // equal by this category's address.
    static const CustomErrorCategory category;
    return category;
}

std::string notConnectedText() { return customErrorCategory().message(1); }

}  // namespace solvane::plugins::kestrovan
