#pragma once

#include "vireon/VireonExport.h"
#include "vireon/ZylString.h"

namespace Vireon {

/// Receives trace lines: derive, override LogCallback and register with ZylTrace::EnableLogCallback.
/// The object must stay alive until ZylTrace::DisableLogCallback returns.
class VIREON_API ZylTraceCallback {
public:
    ZylTraceCallback();
    ZylTraceCallback(const ZylTraceCallback& other);
    ZylTraceCallback& operator=(const ZylTraceCallback& other);
    virtual ~ZylTraceCallback();

    /// Called with each trace line ("<module>; <context>; <method>; <text>"), on any thread of the
    /// library, possibly on several at once. A ZylException it raises is caught and traced.
    /// The default does nothing.
    virtual void LogCallback(ZylString line);
};

}  // namespace Vireon
