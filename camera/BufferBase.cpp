#include "vireon/BufferBase.h"

#include <string>

#include "camera/BufferBaseShared.h"
#include "camera/CameraConnector.h"
#include "camera/TraceLine.h"
#include "core/lifecycle/ForkGate.h"

namespace Vireon {

BufferBase::BufferBase() : shared(std::make_shared<BufferBaseShared>(this)) {}

BufferBase::BufferBase(const BufferBase& other) : shared(other.shared) {}

BufferBase& BufferBase::operator=(const BufferBase& other) {
    if (shared != other.shared) {
        std::shared_ptr<BufferBaseShared> next = other.shared;
        Release();
        shared = std::move(next);
    }
    return *this;
}

BufferBase::~BufferBase() {
    try {
        Release();
    } catch (...) {
        // The camera traces its own failures; a destructor ends quietly.
    }
}

// Letting go of a state is what destroying this object does to it: the camera forgets a
// registration made under this object's address, and images stop naming this object.
void BufferBase::Release() {
    if (ForkGate::InChild()) {
        return;  // the revoke would reach the parent's camera and stream
    }
    if (std::shared_ptr<CameraConnector> camera = shared->Camera()) {
        camera->RevokeUserBuffer(this);
    } else if (std::shared_ptr<CameraConnector> last = shared->LastCamera()) {
        // Revoked already, maybe by a revoke still under way: an image on the memory may still be
        // with the callback.
        last->AwaitDeliveriesOf(shared);
    }
    shared->ForgetOwner(this);
}

void BufferBase::RegisterMemory(void* memory, std::uint64_t size) {
    VIREON_TRACE(2, std::string(), "Vireon::BufferBase::RegisterMemory", this,
                 "Called with memory:" + TracePointer(memory) + " size: " + std::to_string(size));
    ForkGate::Check();
    shared->RegisterMemory(memory, size, 0, true);
}

void BufferBase::RegisterSegment(void* memory, std::uint64_t size, std::uint32_t segmentId) {
    VIREON_TRACE(2, std::string(), "Vireon::BufferBase::RegisterSegment", this,
                 "Called with memory:" + TracePointer(memory) + " size: " + std::to_string(size) +
                     " segment_id: " + std::to_string(segmentId));
    ForkGate::Check();
    shared->RegisterMemory(memory, size, segmentId, false);
}

void BufferBase::UnregisterMemory() {
    VIREON_TRACE(2, std::string(), "Vireon::BufferBase::UnregisterMemory", this, "Called");
    ForkGate::Check();
    if (std::shared_ptr<CameraConnector> camera = shared->Camera()) {
        // Every registration sharing this state, not only this object's: a copy that was
        // never added must still stop the camera writing into the memory.
        camera->RevokeUserBufferState(shared);
        shared->UnlinkCamera(camera.get());
    } else if (std::shared_ptr<CameraConnector> last = shared->LastCamera()) {
        last->AwaitDeliveriesOf(shared);
    }
    shared->ClearSegments();
}

}  // namespace Vireon
