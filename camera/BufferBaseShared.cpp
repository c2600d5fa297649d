/*
 * Each method holds userStateMutex for its whole body, so registering, announcing and revoking
 * threads see one consistent state. Registration fills the segment table and FitsStream checks it
 * against the stream's sizes. The links to the camera and the stream buffer are weak pointers
 * paired with raw keys for identity tests.
 */
#include "camera/BufferBaseShared.h"

#include "camera/BufferConnector.h"
#include "camera/CameraConnector.h"
#include "tarvex2/tarvex2.h"
#include "vireon/ZylException.h"

BufferBaseShared::BufferBaseShared(Vireon::BufferBase* owner) : owner(owner) {}

BufferBaseShared::~BufferBaseShared() = default;

void BufferBaseShared::RegisterMemory(void* memory, std::uint64_t size, std::uint32_t segmentId, bool single) {
    ScopedLock<Mutex> lock(userStateMutex);
    // Only a link to a camera that still lives blocks registration; an expired link does not.
    if (!camera.expired()) {
        throw Vireon::InvalidArgumentException("Can not register memory, buffer is already assigned to a camera!");
    }
    // Switching between whole-memory and per-segment registration drops the blocks of the other
    // form, so the table never mixes them.
    if (single != singleMemory) {
        singleMemory = single;
        segments.clear();
    }
    // Any stream buffer made from the old table stops being current, so IsCurrent turns false for
    // it.
    bufferConnector.reset();
    segments[segmentId] = Block{memory, size};
}

bool BufferBaseShared::FitsStream(TARVEX2::DataStream* stream, std::vector<std::uint64_t>& sizes,
                                  TARVEX2::SegmentInfo* info) {
    if (stream == nullptr || info == nullptr || sizes.empty()) {
        return false;
    }
    ScopedLock<Mutex> lock(userStateMutex);
    for (const auto& [id, block] : segments) {
        // In single form each block is checked against the last entry, the whole payload. In
        // segment form the id picks its entry, and ids past the stream's segment count are
        // skipped. Example: sizes {0, 0, 0} with a segment block under id 1 reads segment 1's size
        // into sizes[1].
        const std::size_t index = singleMemory ? sizes.size() - 1 : id;
        if (index >= sizes.size()) {
            continue;
        }
        // A zero entry is read from the stream once and stays in `sizes` for the caller's next
        // buffer.
        if (sizes[index] == 0) {
            stream->GetSegmentInfo(static_cast<std::uint32_t>(index), info);
            sizes[index] = info->GetSize();
        }
        if (block.size < sizes[index]) {
            return false;
        }
    }
    return true;
}

BufferBaseShared::SegmentTable BufferBaseShared::Segments() const {
    ScopedLock<Mutex> lock(userStateMutex);
    return segments;
}

bool BufferBaseShared::IsSingleMemory() const {
    ScopedLock<Mutex> lock(userStateMutex);
    return singleMemory;
}

void BufferBaseShared::ClearSegments() {
    ScopedLock<Mutex> lock(userStateMutex);
    bufferConnector.reset();
    segments.clear();
}

std::shared_ptr<CameraConnector> BufferBaseShared::Camera() const {
    ScopedLock<Mutex> lock(userStateMutex);
    return camera.lock();
}

bool BufferBaseShared::IsLinkedToOtherCamera(const CameraConnector* self) const {
    ScopedLock<Mutex> lock(userStateMutex);
    return !camera.expired() && cameraKey != self;
}

void BufferBaseShared::LinkCamera(const std::shared_ptr<CameraConnector>& newCamera) {
    ScopedLock<Mutex> lock(userStateMutex);
    camera = newCamera;
    cameraKey = newCamera.get();
    // lastCamera is cleared neither here nor by UnlinkCamera, so a later release can still wait on
    // it.
    lastCamera = newCamera;
}

std::shared_ptr<CameraConnector> BufferBaseShared::LastCamera() const {
    ScopedLock<Mutex> lock(userStateMutex);
    return lastCamera.lock();
}

void BufferBaseShared::UnlinkCamera(const CameraConnector* linked) {
    ScopedLock<Mutex> lock(userStateMutex);
    // A null argument or a camera already gone clears the link unconditionally; a link to a
    // different living camera is kept.
    if (linked == nullptr || camera.expired() || cameraKey == linked) {
        camera.reset();
        cameraKey = nullptr;
    }
}

std::shared_ptr<BufferConnector> BufferBaseShared::CurrentBufferConnector() const {
    ScopedLock<Mutex> lock(userStateMutex);
    return bufferConnector.lock();
}

void BufferBaseShared::SetBufferConnector(const std::shared_ptr<BufferConnector>& buffer) {
    ScopedLock<Mutex> lock(userStateMutex);
    bufferConnector = buffer;
    bufferKey = buffer.get();
}

void BufferBaseShared::ForgetBufferConnector() {
    ScopedLock<Mutex> lock(userStateMutex);
    bufferConnector.reset();
}

bool BufferBaseShared::IsCurrent(const BufferConnector* buffer) const {
    ScopedLock<Mutex> lock(userStateMutex);
    return !bufferConnector.expired() && bufferKey == buffer;
}

Vireon::BufferBase* BufferBaseShared::Owner() const {
    ScopedLock<Mutex> lock(userStateMutex);
    return owner;
}

void BufferBaseShared::ForgetOwner(const Vireon::BufferBase* leaving) {
    ScopedLock<Mutex> lock(userStateMutex);
    // Only the registered owner clears it, so a leaving copy does not stop images from naming the
    // original.
    if (owner == leaving) {
        owner = nullptr;
    }
}
