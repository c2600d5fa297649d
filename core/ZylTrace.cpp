/*
 * Connects the public trace API to the process-wide MurmelKitBridge and to TraceMessage. Log file,
 * log callback and severity settings go straight to the bridge. Info, Warning and Error lines go
 * through TraceUser, which tags them with the "user" module at levels 2, 3 and 4, the same numbers
 * SeverityLevel gives those severities. Its special members are defaulted and every method is
 * const.
 */
#include "vireon/ZylTrace.h"

#include <string>

#include "core/LibraryVersion.h"
#include "core/TraceCallback.h"
#include "core/TraceMessage.h"
#include "vireon/ZylException.h"

namespace {

constexpr const char* kUserModule = "user";

// Maps a severity to the numeric level the bridge takes: Debug 0, Info 2, Warning 3, Error 4. A
// value outside the four enumerators falls through to 5.
std::int32_t SeverityLevel(Vireon::ZylTraceSeverity severity) {
    switch (severity) {
        case Vireon::ZylTraceSeverity::Debug:
            return 0;
        case Vireon::ZylTraceSeverity::Info:
            return 2;
        case Vireon::ZylTraceSeverity::Warning:
            return 3;
        case Vireon::ZylTraceSeverity::Error:
            return 4;
    }
    return 5;
}

void TraceUser(int level, const Vireon::ZylString& message, const Vireon::ZylString& context,
               const Vireon::ZylString& method, const void* object) {
    TraceMessage(level, message.c_str(), context.c_str(), method.c_str(), object, kUserModule);
}

}  // namespace

namespace Vireon {

ZylTrace::ZylTrace() = default;
ZylTrace::ZylTrace(const ZylTrace&) = default;
ZylTrace& ZylTrace::operator=(const ZylTrace&) = default;
ZylTrace::~ZylTrace() = default;

// On failure the path is appended to the exception text. On success it then traces the library
// version at level 2, tagged with this object's address.
void ZylTrace::EnableLogfile(const ZylString& path) const {
    if (!MurmelKitBridge::GetInstance().EnableLogfile(path.c_str())) {
        throw FileAccessException((std::string("Can't log to file:") + path.c_str()).c_str());
    }
    TraceMessage(2, kLibraryVersion, "Version", "Vireon::ZylTrace::EnableLogfile", this);
}

void ZylTrace::DisableLogfile() const { MurmelKitBridge::GetInstance().DisableLogfile(); }

void ZylTrace::EnableLogCallback(ZylTraceCallback& callback) const {
    MurmelKitBridge::GetInstance().EnableLogCallback(&callback, &TraceCallback);
}

void ZylTrace::DisableLogCallback() const { MurmelKitBridge::GetInstance().DisableLogCallback(); }

void ZylTrace::SetSeverity(ZylTraceSeverity severity) const {
    MurmelKitBridge::GetInstance().SetSeverity(SeverityLevel(severity));
}

// The short forms fill in a fixed context "user id", a method name "function" and a null object.
void ZylTrace::Info(const ZylString& message) const { TraceUser(2, message, "user id", "function", nullptr); }

void ZylTrace::Warning(const ZylString& message) const {
    TraceUser(3, message, "user id", "function", nullptr);
}

void ZylTrace::Error(const ZylString& message) const {
    TraceUser(4, message, "user id", "function", nullptr);
}

void ZylTrace::Info(const ZylString& message, const ZylString& context, const ZylString& method,
                    const void* object) const {
    TraceUser(2, message, context, method, object);
}

void ZylTrace::Warning(const ZylString& message, const ZylString& context, const ZylString& method,
                       const void* object) const {
    TraceUser(3, message, context, method, object);
}

void ZylTrace::Error(const ZylString& message, const ZylString& context, const ZylString& method,
                     const void* object) const {
    TraceUser(4, message, context, method, object);
}

}  // namespace Vireon
