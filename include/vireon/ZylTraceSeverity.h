#pragma once

namespace Vireon {

/// Least severe level that reaches the log file and the trace callback (ZylTrace::SetSeverity).
/// Every trace line has a level, the [0] to [4] of its log-file line: [0] objects made and gone,
/// [1] queries, [2] actions (and ZylTrace::Info), [3] warnings (ZylTrace::Warning), [4] errors
/// (ZylTrace::Error). The value of a severity is not the level it starts at.
enum class ZylTraceSeverity : int {
    Debug = 0,    ///< lets through [0] to [4]: every line
    Info = 1,     ///< lets through [2] to [4]: actions, warnings and errors
    Warning = 2,  ///< lets through [3] and [4]: warnings and errors
    Error = 3,    ///< lets through [4] only: errors
};

}  // namespace Vireon
