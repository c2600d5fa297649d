#pragma once

#include <memory>
#include <mutex>

#include "tarvex2/DataStream.h"

namespace TARVEX2::detail {

class DeviceImpl;

// The data streams of one device.
class StreamSet {
public:
    explicit StreamSet(DeviceImpl* device);
    ~StreamSet();

    DataStreamList* List();
    bool AnyGrabbing() const;
    // Stops and closes every stream (device closed).
    void CloseAll();
    // The device is gone: streams stop grabbing; waiters wake.
    void DeviceLost();
    // Ends every thread (process exit).
    void Shutdown();

    // Camera side, called by the remote nodes (under the device's node lock).
    uint64_t PayloadSize() const;
    void AcquisitionStart();
    void AcquisitionStop();
    void SoftwareTrigger();

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace TARVEX2::detail
