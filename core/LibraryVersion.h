#pragma once

// The library's version as three numbers joined by ".".
inline constexpr const char* kLibraryVersion = "1.6.0";
