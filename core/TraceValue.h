#pragma once

// The one way values are written inside trace texts. Integers use std::to_string (decimal).

#include <string>

// "1" or "0".
std::string TraceBool(bool value);
// General notation, at most six significant digits, no trailing zeros ("2.5", "1e+20").
std::string TraceNumber(double value);
// Hexadecimal address ("0x7f0012345678"; null is "0x0").
std::string TracePointer(const void* address);
