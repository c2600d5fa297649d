#pragma once

// One announced stream buffer. Shared by the connector's buffer table, the image queue
// and every image made from it; goes back to the stream when the last image lets go.

#include <boost/thread/mutex.hpp>
#include <cstdint>
#include <memory>

#include "camera/PageMemory.h"
#include "core/Locks.h"
#include "core/ThreadAnnotations.h"

namespace TARVEX2 {
class Buffer;
}

class BufferBaseShared;
class CTarvex2Loader;

class BufferConnector {
public:
    using Mutex = BasicMutex<boost::mutex>;

    // A buffer of `size` bytes over `memory`, or over memory of its own when null.
    BufferConnector(std::uint64_t size, void* memory);
    // A buffer over the segments of a user buffer.
    explicit BufferConnector(const std::shared_ptr<BufferBaseShared>& state);
    BufferConnector(const BufferConnector&) = delete;
    BufferConnector& operator=(const BufferConnector&) = delete;

    virtual ~BufferConnector();

    // Hands the buffer back to the stream if it is still active; errors are dropped.
    void RequeueBuffer() VIREON_REQUIRES(holdMutex);

    // Every image on the buffer, and the connector while it hands out the buffer's images,
    // holds it. The last Unhold hands it back to the stream; in a child of fork none does. Counting holders
    // under `holdMutex` (instead of reading shared_ptr use counts) makes exactly one releaser see the last hold,
    // and no holder ever destroys the buffer while `holdMutex` is locked.
    void Hold();
    void Unhold();

    std::shared_ptr<CTarvex2Loader> loader;
    PageMemory ownedMemory;
    TARVEX2::Buffer* buffer = nullptr;
    bool active VIREON_GUARDED_BY(holdMutex) = true;
    std::uint32_t imageIndex = 0;
    std::uint32_t imageCount = 0;
    bool contiguousMemory = false;
    std::shared_ptr<BufferBaseShared> userState;
    Mutex holdMutex;
    std::uint32_t holders VIREON_GUARDED_BY(holdMutex) = 0;
};
