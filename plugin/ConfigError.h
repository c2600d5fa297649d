#pragma once

#include <string>
#include <string_view>

#include <solvane/utils/json/Decoder.h>

namespace solvane::plugins::kestrovan {

// A configuration error of the plug-in's own keys: the decoder's exception at the location of
// the offending value or object when it is known, else a plain runtime error with the same text.
[[noreturn]] void throwConfigError(const std::string& message, const solvane::utils::json::decoder::Location& location);

// Names from the configuration reach the library and the error texts as C strings, which a NUL
// character would end early: such a text is a configuration error "<what> must not contain a
// NUL character" at the value's location.
// The platform's unknown-parameter error ("unknown parameter "<key>"" at the member's key), with
// the keys that the element takes after it: ": a Trigger takes "selector", "source" and "delay"".
[[noreturn]] void throwUnknownParameter(const solvane::utils::json::decoder::Member& member, std::string_view takes);

void rejectNulCharacter(std::string_view text, std::string_view what,
                        const solvane::utils::json::decoder::Location& location);

}  // namespace solvane::plugins::kestrovan
