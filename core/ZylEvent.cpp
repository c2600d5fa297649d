/*
 * Implements the public event as the owner of a heap EventData, copying only the fields a caller
 * can read, so each copy keeps its own queue key.
 */
#include "vireon/ZylEvent.h"

#include "core/EventData.h"

namespace {

// Copies what a public event shows; the queue key stays with the target.
void CopyPublicFields(const EventData& from, EventData& to) {
    to.valid = from.valid;
    to.name = from.name;
    to.id = from.id;
    to.deviceTimestamp = from.deviceTimestamp;
    to.hostTimestamp = from.hostTimestamp;
    to.cameraId = from.cameraId;
}

}  // namespace

namespace Vireon {

ZylEvent::ZylEvent() : data(new EventData) {}

ZylEvent::ZylEvent(const ZylEvent& other) : data(new EventData) { CopyPublicFields(*other.data, *data); }

// Copies into the existing EventData rather than replacing it, so the target keeps its own queue
// key across assignment.
const ZylEvent& ZylEvent::operator=(const ZylEvent& other) {
    CopyPublicFields(*other.data, *data);
    return *this;
}

ZylEvent::~ZylEvent() { delete data; }

bool ZylEvent::IsEmpty() const { return !data->valid; }

ZylString ZylEvent::GetName() const { return ZylString(data->name.c_str()); }

std::uint64_t ZylEvent::GetTimestamp() const {
    // A zero device timestamp counts as absent: device 0 and host 5000 give 5000.
    return data->deviceTimestamp != 0 ? data->deviceTimestamp : data->hostTimestamp;
}

std::uint64_t ZylEvent::GetId() const { return data->id; }

ZylString ZylEvent::GetCameraId() const { return ZylString(data->cameraId.c_str()); }

}  // namespace Vireon
