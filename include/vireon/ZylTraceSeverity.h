#pragma once

namespace Vireon {

/// Least severe level that reaches the log file and the trace callback (ZylTrace::SetSeverity).
enum class ZylTraceSeverity : int {
    Debug = 0,    ///< every line
    Info = 1,     ///< actions, warnings and errors
    Warning = 2,  ///< warnings and errors
    Error = 3,    ///< errors only
};

}  // namespace Vireon
