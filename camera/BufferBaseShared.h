#pragma once

// The description of user memory that every copy of one BufferBase shares, the camera it
// is added to and the stream buffer made from it. Its own mutex guards every field: the
// application registers memory, the camera announces and revokes, and images ask whether
// their buffer is still current, each from its own thread. Callers never hold it while
// calling into the camera.

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "core/Locks.h"

namespace TARVEX2 {
class DataStream;
class SegmentInfo;
}  // namespace TARVEX2

namespace Vireon {
class BufferBase;
}

class BufferConnector;
class CameraConnector;

class BufferBaseShared {
public:
    struct Block {
        void* memory = nullptr;
        std::uint64_t size = 0;
    };
    // By segment id, ascending: segments are announced in that order.
    using SegmentTable = std::map<std::uint32_t, Block>;

    explicit BufferBaseShared(Vireon::BufferBase* owner);
    BufferBaseShared(const BufferBaseShared&) = delete;
    BufferBaseShared& operator=(const BufferBaseShared&) = delete;

    virtual ~BufferBaseShared();
    // Raises InvalidArgumentException while the state is added to a living camera.
    virtual void RegisterMemory(void* memory, std::uint64_t size, std::uint32_t segmentId, bool single);
    // Whether every registered block holds its part of the stream's payload. `sizes` has one
    // entry per stream segment and a last one for the whole payload; 0 entries are read
    // from the stream on first use and shared by every buffer of one announce.
    virtual bool FitsStream(TARVEX2::DataStream* stream, std::vector<std::uint64_t>& sizes,
                            TARVEX2::SegmentInfo* info);

    SegmentTable Segments() const;
    bool IsSingleMemory() const;
    // Forgets every block and the stream buffer; the form stays.
    void ClearSegments();

    std::shared_ptr<CameraConnector> Camera() const;
    // Linked to a camera that still exists, other than `self`.
    bool IsLinkedToOtherCamera(const CameraConnector* self) const;
    void LinkCamera(const std::shared_ptr<CameraConnector>& camera);
    // Clears the link only when it still names `camera` (null: any camera).
    void UnlinkCamera(const CameraConnector* camera = nullptr);
    // The camera it was linked to last, also once a revoke unlinked it: a later revoke waits there
    // for the delivery of an image on this memory that is still under way.
    std::shared_ptr<CameraConnector> LastCamera() const;

    std::shared_ptr<BufferConnector> CurrentBufferConnector() const;
    void SetBufferConnector(const std::shared_ptr<BufferConnector>& buffer);
    void ForgetBufferConnector();
    // Whether `buffer` is still the stream buffer made from this state.
    bool IsCurrent(const BufferConnector* buffer) const;

    Vireon::BufferBase* Owner() const;
    // The owner lets go of this state: images stop reporting it.
    void ForgetOwner(const Vireon::BufferBase* owner);

private:
    mutable Mutex userStateMutex;
    SegmentTable segments VIREON_GUARDED_BY(userStateMutex);
    Vireon::BufferBase* owner VIREON_GUARDED_BY(userStateMutex);
    // The raw keys compare identities without making a shared pointer under the mutex,
    // whose release could destroy a camera or buffer (and with it this state) right here.
    std::weak_ptr<CameraConnector> camera VIREON_GUARDED_BY(userStateMutex);
    const CameraConnector* cameraKey VIREON_GUARDED_BY(userStateMutex) = nullptr;
    std::weak_ptr<CameraConnector> lastCamera VIREON_GUARDED_BY(userStateMutex);
    std::weak_ptr<BufferConnector> bufferConnector VIREON_GUARDED_BY(userStateMutex);
    const BufferConnector* bufferKey VIREON_GUARDED_BY(userStateMutex) = nullptr;
    bool singleMemory VIREON_GUARDED_BY(userStateMutex) = true;
};
