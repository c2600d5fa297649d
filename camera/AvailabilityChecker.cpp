/*
 * Guards camera file and update calls with a chain of checks: CheckAccessForUpdate runs
 * CheckAccess, which runs CheckConnected, each adding one condition and raising a traced exception
 * that names the caller's method and object.
 */
#include "camera/AvailabilityChecker.h"

#include <string>

#include "camera/CameraConnector.h"
#include "camera/TraceLine.h"
#include "core/lifecycle/ForkGate.h"
#include "vireon/ZylException.h"

AvailabilityChecker::AvailabilityChecker(std::shared_ptr<CameraConnector> connector)
    : connector(std::move(connector)) {}

void AvailabilityChecker::CheckConnected(const char* methodName, const void* object) const {
    ForkGate::Check();
    // A missing connector counts as not connected, and the trace then carries an empty label.
    if (!connector || !connector->connected) {
        RaiseTraced<Vireon::NotConnectedException>(
            "No device connected!", connector ? connector->Label() : std::string(), methodName, object);
    }
}

void AvailabilityChecker::CheckAccess(const char* methodName, const void* object) const {
    CheckConnected(methodName, object);
    // No null test here: CheckConnected has already raised for a missing connector.
    if (!connector->online) {
        RaiseTraced<Vireon::NoAccessException>("Device is offline!", connector->Label(), methodName, object);
    }
}

void AvailabilityChecker::CheckAccessForUpdate(const char* methodName, const void* object) const {
    CheckAccess(methodName, object);
    if (!connector->updateMode) {
        RaiseTraced<Vireon::NoAccessException>("Device is not in update mode!", connector->Label(),
                                               methodName, object);
    }
}
