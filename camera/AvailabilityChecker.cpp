#include "camera/AvailabilityChecker.h"

#include <string>

#include "camera/CameraConnector.h"
#include "camera/TraceLine.h"
#include "core/lifecycle/ForkGate.h"
#include "vireon/ZylException.h"

AvailabilityChecker::AvailabilityChecker(std::shared_ptr<CameraConnector> connection)
    : connection(std::move(connection)) {}

void AvailabilityChecker::CheckAccess(const char* methodName, const void* object) const {
    ForkGate::Check();
    if (!connection || !connection->connected) {
        RaiseTraced<Vireon::NotConnectedException>("No device connected!",
                                                   connection ? connection->Label() : std::string(), methodName,
                                                   object);
    }
    if (!connection->online) {
        RaiseTraced<Vireon::NoAccessException>("Device is offline!", connection->Label(), methodName, object);
    }
}

void AvailabilityChecker::CheckAccessForUpdate(const char* methodName, const void* object) const {
    CheckAccess(methodName, object);
    if (!connection->updateMode) {
        RaiseTraced<Vireon::NoAccessException>("Device is not in update mode!", connection->Label(), methodName,
                                               object);
    }
}
