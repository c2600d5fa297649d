#include "plugin/WorkerError.h"

#include "core/ExceptionText.h"
#include "plugin/ErrorCategory.h"
#include "vireon/ZylException.h"

namespace solvane::plugins::kestrovan {

std::string describeCurrentException() noexcept try {
    return CurrentExceptionText(customErrorCategory().message(-1));
} catch (...) {
    // No text could be made (out of memory): the caller publishes an empty one.
    return {};
}

void throwDeviceOffline() { throw Vireon::NoAccessException("Device is offline!"); }

}  // namespace solvane::plugins::kestrovan
