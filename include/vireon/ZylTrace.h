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
/// called from any thread, but not from inside ZylTraceCallback::LogCallback.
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
    /// Hands every trace line to the callback, replacing one registered before. LogCallback runs
    /// on the thread that writes the line (the application's or one of the library's), possibly
    /// while the library holds its locks: it must take the line and return, with no call into the
    /// library. The callback, and one it replaced, must stay alive until DisableLogCallback returns.
    void EnableLogCallback(ZylTraceCallback& callback) const;
    /// Refused at compile time: the callback is kept by reference, and a temporary would dangle.
    void EnableLogCallback(const ZylTraceCallback&& callback) const = delete;
    /// Stops handing lines to the callback and waits for calls running on other threads: once it
    /// returns, no call runs and none begins, so the callback object may go.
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
