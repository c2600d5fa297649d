#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "tarvex2/DataStream.h"
#include "tarvex2/sim.h"

namespace TARVEX2::detail {

class DataStreamImpl;
class DeviceImpl;
struct FrameSettings;

// The data streams of one device (the standard camera has one) and the camera side of them.
class StreamSet {
public:
    explicit StreamSet(DeviceImpl* device);
    ~StreamSet();

    DataStreamList* List();
    DataStreamImpl& Stream();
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

    std::vector<uint32_t> Layout() const;
    void SetLayout(const std::vector<uint32_t>& imagesPerSegment);
    // Bytes that "PayloadSize" reports beyond the segments of the layout.
    void SetPayloadPadding(uint64_t bytes);
    Sim::FrameSource Source() const;
    void SetSource(Sim::FrameSource source);
    // Reads the camera's nodes (takes the device's node lock).
    FrameSettings ReadSettings() const;
    uint64_t DeviceClock() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace TARVEX2::detail
