#pragma once

#include <string>
#include <system_error>

namespace solvane::plugins::kestrovan {

// The plug-in's error texts; code 1 is the text every published state starts with and every
// requested disconnect publishes.
const std::error_category& customErrorCategory() noexcept;

// Message of code 1: "the device is not connected".
std::string notConnectedText();

}  // namespace solvane::plugins::kestrovan
