#pragma once

// Private record of a CamFile: the camera's file names as last read, the camera connector
// and the availability check.

#include <boost/thread/lock_guard.hpp>
#include <boost/thread/mutex.hpp>
#include <memory>
#include <vector>

#include "camera/AvailabilityChecker.h"
#include "camera/CameraConnector.h"
#include "camera/TraceLine.h"
#include "vireon/ZylException.h"
#include "vireon/ZylString.h"

namespace TARVEX2 {
class Device;
}

class CamFileData {
public:
    explicit CamFileData(std::shared_ptr<CameraConnector> connector);
    // Copies the names under the camera's state lock, which every change of them holds.
    CamFileData(const CamFileData& other);
    CamFileData& operator=(const CamFileData&) = delete;

    virtual ~CamFileData();
    // Reads the names from "FileSelector"; a consumer-library failure ends the list early
    // with a level-3 line.
    virtual void UpdateFileList(TARVEX2::Device* device) VIREON_REQUIRES(connector->stateMutex);
    // A copy of the names, under the camera's state lock.
    std::vector<Vireon::ZylString> FileNames() const;

    // Runs `work(device)` holding the camera's state lock for its whole run. The availability
    // check runs before the lock and again under it: a disconnect in between is an error,
    // never a cleared device.
    template <class Work>
    auto WithDevice(const char* method, const void* object, Work work) const {
        checker->CheckAccess(method, object);
        ScopedLock<OwnedMutex> lock(connector->stateMutex);
        checker->CheckAccess(method, object);
        TARVEX2::Device* device = connector->FileAccessDevice();
        if (device == nullptr) {
            RaiseTraced<Vireon::NoAccessException>("Device is offline!", connector->Label(), method, object);
        }
        return RunHolding(work, device);
    }

    std::string Label() const { return connector->Label(); }

    std::vector<Vireon::ZylString> fileNames VIREON_GUARDED_BY(connector->stateMutex);
    std::shared_ptr<CameraConnector> connector;
    std::shared_ptr<AvailabilityChecker> checker;

private:
    // Runs `work` under the state lock that WithDevice holds. Not checked by the thread-safety
    // analysis, which cannot match the lock that `work` requires, named in its caller's terms, with
    // this object's.
    template <class Work>
    static auto RunHolding(Work& work, TARVEX2::Device* device) VIREON_NO_THREAD_SAFETY_ANALYSIS {
        return work(device);
    }
};
