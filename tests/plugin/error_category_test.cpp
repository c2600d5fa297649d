/*
 * Checks the error category's name, the message for each code from 0 to 7 and for -1, that
 * repeated calls return one object, and that notConnectedText matches the message for code 1.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "plugin/ErrorCategory.h"

namespace kestrovan = solvane::plugins::kestrovan;

TEST(ErrorCategory, NameAndMessages) {
    const std::error_category& category = kestrovan::customErrorCategory();
    EXPECT_STREQ(category.name(), "Solvane.quendrel");
    // Codes 7 and -1 both expect the unknown-error text, covering a value past each end of the
    // range.
    const std::pair<int, std::string> cases[] = {
        {0, "success"},
        {1, "the device is not connected"},
        {2, "no data was read yet"},
        {3, "the required set of the GenICam features is not available"},
        {4, "no camera matching the given name found"},
        {5, "camera device can not be opened"},
        {6, "camera configuration failed"},
        {7, "an unknown error occurred"},
        {-1, "an unknown error occurred"},
    };
    for (const auto& [code, text] : cases) EXPECT_EQ(category.message(code), text) << "code " << code;
}

TEST(ErrorCategory, OneInstance) {
    // Compares addresses because std::error_category equality is by object identity.
    EXPECT_EQ(&kestrovan::customErrorCategory(), &kestrovan::customErrorCategory());
    EXPECT_EQ(kestrovan::notConnectedText(), "the device is not connected");
}
