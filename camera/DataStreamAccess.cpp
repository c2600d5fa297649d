/*
 * Wraps two consumer-library calls: taking a device's first data stream, which is null when its
 * list is missing or empty, and waiting for a filled buffer.
 */
#include "camera/DataStreamAccess.h"

#include "tarvex2/tarvex2.h"

TARVEX2::DataStream* FirstDataStream(TARVEX2::Device* device) {
    TARVEX2::DataStreamList* streams = device->GetDataStreams();
    if (streams == nullptr || streams->size() == 0) {
        return nullptr;
    }
    return streams->begin().operator->();
}

TARVEX2::Buffer* WaitForFilledBuffer(TARVEX2::DataStream* stream, unsigned timeoutMs) {
    return stream->GetFilledBuffer(timeoutMs);
}
