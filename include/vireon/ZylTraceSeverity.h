#pragma once

namespace Vireon {

// Least severe level that reaches the log file and the trace callback.
enum class ZylTraceSeverity : int {
    Debug = 0,
    Info = 1,
    Warning = 2,
    Error = 3,
};

}  // namespace Vireon
