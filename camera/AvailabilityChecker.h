#pragma once

// The connected-and-online check that camera files and the firmware update share. Unlike the
// camera object's check, update mode is no reason to refuse: files work during an update.

#include <memory>

class CameraConnector;

class AvailabilityChecker {
public:
    explicit AvailabilityChecker(std::shared_ptr<CameraConnector> connector);
    virtual ~AvailabilityChecker() = default;

    // NotConnectedException "No device connected!" or NoAccessException "Device is offline!",
    // each after a level-4 trace line under `methodName` and `object`; in a child of fork,
    // NoAccessException with the fork text. Takes no lock, so it
    // can be repeated while the state lock is held.
    virtual void CheckAccess(const char* methodName, const void* object) const;
    // CheckAccess without the online check.
    virtual void CheckConnected(const char* methodName, const void* object) const;
    // CheckAccess, then NoAccessException "Device is not in update mode!" outside update mode.
    virtual void CheckAccessForUpdate(const char* methodName, const void* object) const;

private:
    std::shared_ptr<CameraConnector> connector;
};
