#pragma once

#include "vireon/VireonExport.h"
#include "vireon/ZylString.h"

namespace Vireon {

/// Receives trace lines: derive, override LogCallback and register with ZylTrace::EnableLogCallback.
/// The object must stay alive until ZylTrace::DisableLogCallback returns.
///
/// A trace callback is a logger: it runs while the library writes a line, possibly holding its
/// locks, so one that uses a camera or the camera list (drops, connects, refreshes) can hang.
class VIREON_API ZylTraceCallback {
public:
    ZylTraceCallback();
    ZylTraceCallback(const ZylTraceCallback& other);
    ZylTraceCallback& operator=(const ZylTraceCallback& other);
    virtual ~ZylTraceCallback();

    /// Called with each trace line ("<module>; <context>; <method>; <text>") on the thread that
    /// writes it (the application's or one of the library's), possibly on several threads at once
    /// and while the library holds its locks. Take the line and return, with no call into the
    /// library. Any exception it raises is caught and traced at level 4; that line is not handed
    /// back to it. The default does nothing.
    virtual void LogCallback(ZylString line);
};

}  // namespace Vireon
