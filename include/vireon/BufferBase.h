#pragma once

#include <cstdint>
#include <memory>

#include "vireon/VireonExport.h"

class BufferBaseShared;
class BufferBaseInternal;

namespace Vireon {

// Memory of the application that a camera streams into (user buffer mode).
//
// Describe the memory as one block for the whole payload (RegisterMemory) or as one block
// per segment of the data stream (RegisterSegment), add the buffer to a camera
// (CamBase::AddUserBuffer) and switch the camera to user buffer mode. A block that is too
// small for the stream is not used.
//
// The memory stays the application's: the library never allocates or frees it. Keep it
// alive, unchanged in place, until the buffer is revoked (RevokeUserBuffer, UnregisterMemory
// or destroying the added BufferBase) and every Image received into it is gone.
//
// Copies share one description: an image received through a copy reports the BufferBase
// that first made the description (Image::_GetUserBuffer). A BufferBase object is not
// meant to be used from several threads at once.
class VIREON_API BufferBase {
public:
    BufferBase();
    BufferBase(const BufferBase& other);
    BufferBase& operator=(const BufferBase& other);

    virtual ~BufferBase();
    // One block for the whole payload; replaces every earlier registration.
    virtual void RegisterMemory(void* memory, std::uint64_t size);
    // One block for the segment `segmentId`; forgets a block registered by RegisterMemory.
    virtual void RegisterSegment(void* memory, std::uint64_t size, std::uint32_t segmentId);
    // Takes the buffer away from its camera and forgets every registered block.
    virtual void UnregisterMemory();

private:
    friend class ::BufferBaseInternal;
    // Lets go of the state: revokes this object from the camera the state is added to.
    void Release();

    std::shared_ptr<BufferBaseShared> shared;
};

}  // namespace Vireon
