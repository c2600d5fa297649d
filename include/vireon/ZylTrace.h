#pragma once

#include "vireon/VireonExport.h"
#include "vireon/ZylString.h"
#include "vireon/ZylTraceCallback.h"
#include "vireon/ZylTraceSeverity.h"

namespace Vireon {

// Switches the trace log file, the trace callback and the severity, and writes the application's own
// lines. Without the trace library every operation does nothing, except EnableLogfile, which raises.
class VIREON_API ZylTrace {
public:
    ZylTrace();
    ZylTrace(const ZylTrace& other);
    ZylTrace& operator=(const ZylTrace& other);
    virtual ~ZylTrace();

    // Raises FileAccessException "Can't log to file:<path>" when the file cannot be started.
    void EnableLogfile(const ZylString& path) const;
    void DisableLogfile() const;
    void EnableLogCallback(ZylTraceCallback& callback) const;
    void DisableLogCallback() const;
    void SetSeverity(ZylTraceSeverity severity) const;

    void Info(const ZylString& message) const;
    void Warning(const ZylString& message) const;
    void Error(const ZylString& message) const;
    void Info(const ZylString& message, const ZylString& context, const ZylString& method,
              const void* object) const;
    void Warning(const ZylString& message, const ZylString& context, const ZylString& method,
                 const void* object) const;
    void Error(const ZylString& message, const ZylString& context, const ZylString& method,
               const void* object) const;
};

}  // namespace Vireon
