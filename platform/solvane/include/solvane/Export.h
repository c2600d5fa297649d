#pragma once

// Both platform libraries are built with hidden visibility; their public classes are exported
// explicitly so that type information (exceptions, dynamic casts) is shared across modules.
#define SOLVANE_UTILS_API __attribute__((visibility("default")))
#define SOLVANE_PLUGIN_API __attribute__((visibility("default")))
