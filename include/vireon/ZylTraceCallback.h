#pragma once

#include "vireon/VireonExport.h"
#include "vireon/ZylString.h"

namespace Vireon {

// Derive and register with ZylTrace::EnableLogCallback to receive every trace line. The object must
// stay alive until ZylTrace::DisableLogCallback returns. LogCallback may run on any thread.
class VIREON_API ZylTraceCallback {
public:
    ZylTraceCallback();
    ZylTraceCallback(const ZylTraceCallback& other);
    ZylTraceCallback& operator=(const ZylTraceCallback& other);
    virtual ~ZylTraceCallback();

    virtual void LogCallback(ZylString line);
};

}  // namespace Vireon
