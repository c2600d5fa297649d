#pragma once

#include "vireon/VireonExport.h"
#include "vireon/ZylString.h"
#include "vireon/ZylTraceCallback.h"
#include "vireon/ZylTraceSeverity.h"

namespace Vireon {

/// Switches the trace log file, the trace callback and the severity, and writes the application's own
/// lines. Without the trace library every operation does nothing, except EnableLogfile, which raises.
///
/// Holds no state (the settings belong to the trace library, process-wide); every operation may be
/// called from any thread.
class VIREON_API ZylTrace {
public:
    ZylTrace();
    ZylTrace(const ZylTrace& other);
    ZylTrace& operator=(const ZylTrace& other);
    virtual ~ZylTrace();

    /// Starts writing trace lines to the file at path.
    /// Raises FileAccessException "Can't log to file:<path>" when the file cannot be started or the
    /// trace library is absent.
    void EnableLogfile(const ZylString& path) const;
    /// Stops the log file.
    void DisableLogfile() const;
    /// Hands every trace line to the callback, which must stay alive until DisableLogCallback returns;
    /// LogCallback may run on any thread of the library.
    void EnableLogCallback(ZylTraceCallback& callback) const;
    /// Stops handing lines to the callback.
    void DisableLogCallback() const;
    /// Sets the least severe level that reaches the log file and the callback.
    void SetSeverity(ZylTraceSeverity severity) const;

    /// Writes an application line "user; user id; function; <message>" at info level.
    void Info(const ZylString& message) const;
    /// Writes an application line "user; user id; function; <message>" at warning level.
    void Warning(const ZylString& message) const;
    /// Writes an application line "user; user id; function; <message>" at error level.
    void Error(const ZylString& message) const;
    /// Writes an application line "user; <context>; <method>; <message>" for the object at info level.
    void Info(const ZylString& message, const ZylString& context, const ZylString& method,
              const void* object) const;
    /// Writes an application line "user; <context>; <method>; <message>" for the object at warning level.
    void Warning(const ZylString& message, const ZylString& context, const ZylString& method,
                 const void* object) const;
    /// Writes an application line "user; <context>; <method>; <message>" for the object at error level.
    void Error(const ZylString& message, const ZylString& context, const ZylString& method,
               const void* object) const;
};

}  // namespace Vireon
