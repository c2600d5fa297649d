#include "plugin/WorkerError.h"

#include <exception>

#include "plugin/ErrorCategory.h"
#include "vireon/ZylException.h"

namespace solvane::plugins::kestrovan {

std::string describeCurrentException() noexcept try {
    try {
        throw;
    } catch (const Vireon::ZylException& e) {
        return e.GetDescription();
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return customErrorCategory().message(-1);
    }
} catch (...) {
    // No text could be made (out of memory): the caller publishes an empty one.
    return {};
}

void throwDeviceOffline() { throw Vireon::NoAccessException("Device is offline!"); }

}  // namespace solvane::plugins::kestrovan
