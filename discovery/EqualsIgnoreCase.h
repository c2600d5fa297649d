#pragma once

#include <string_view>

// Same length and the same bytes once ASCII letters are lowered; every other byte must be equal.
bool EqualsIgnoreCase(std::string_view left, std::string_view right);
