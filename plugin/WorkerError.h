#pragma once

#include <functional>
#include <string>

namespace solvane::plugins::kestrovan {

// The text a disconnect publishes for the exception being handled: a vireon_core exception's
// description, a standard exception's message, or "an unknown error occurred" for anything else.
// Call only inside a catch block. Never raises: without memory for the text it gives an empty one.
std::string describeCurrentException() noexcept;

// Asked after a camera call failed: whether the camera's device went away meanwhile, so that the
// failure is its removal and not the call's own. Worker thread.
using DeviceGoneCheck = std::function<bool()>;

// Raises the library's exception for a removed device ("Device is offline!").
[[noreturn]] void throwDeviceOffline();

}  // namespace solvane::plugins::kestrovan
