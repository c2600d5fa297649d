// Data streams arrive in the next increment; until then every stream call raises.
#include "stream/StreamSet.h"
#include "tarvex2/Exceptions.h"
#include "tarvex2/FirmwareUpdate.h"

namespace TARVEX2 {

using namespace Exceptions;

namespace detail {

// This DataStreamListImpl has only its facade, so the list holds no streams.
class DataStreamListImpl {
public:
    DataStreamListImpl() : facade_(this) {}
    DataStreamList* Facade() { return &facade_; }

private:
    DataStreamList facade_;
};

// State keeps only the list, so List is the one StreamSet call here that returns anything from the
// state.
struct StreamSet::State {
    DataStreamListImpl list;
};

// The device pointer is ignored and no stream object is built.
StreamSet::StreamSet(DeviceImpl*) : state_(std::make_unique<State>()) {}
StreamSet::~StreamSet() = default;
DataStreamList* StreamSet::List() { return state_->list.Facade(); }
// AnyGrabbing is always false and the camera-side calls return without doing anything, so the
// device's acquisition nodes run with no effect on streams. PayloadSize reports 0 bytes.
bool StreamSet::AnyGrabbing() const { return false; }
void StreamSet::CloseAll() {}
void StreamSet::DeviceLost() {}
void StreamSet::Shutdown() {}
uint64_t StreamSet::PayloadSize() const { return 0; }
void StreamSet::AcquisitionStart() {}
void StreamSet::AcquisitionStop() {}
void StreamSet::SoftwareTrigger() {}

// Empty BufferImpl and FirmwareUpdateImpl types give Buffer and GenericFirmwareUpdate something to
// allocate in their constructors and delete in their destructors.
class BufferImpl {};
class FirmwareUpdateImpl {};

} // namespace detail

// Every call routed through Missing throws NotImplementedException naming that call. Because it is
// [[noreturn]], the non-void functions below may end without a return statement.
[[noreturn]] static void Missing(const char* call) { throw NotImplementedException("not available yet", call); }

// Refresh does nothing and size stays 0, yet At throws NotImplementedException rather than
// OutOfRangeException for every index.
void DataStreamList::Refresh() {}
std::size_t DataStreamList::size() const { return 0; }
DataStream* DataStreamList::At(std::size_t) const { Missing("DataStreamList::At"); }

DataStream::~DataStream() = default;
String DataStream::GetID() const { Missing("DataStream::GetID"); }
// Queries with a natural empty answer return it: not open, not grabbing, no filled buffer. Close,
// KillWait and the event calls do nothing. Cleanup and polling paths therefore run without
// exceptions, while calls that need a real stream throw.
bool DataStream::IsOpen() const { return false; }
void DataStream::Open() { Missing("DataStream::Open"); }
void DataStream::Close() {}
Device* DataStream::GetParent() const { Missing("DataStream::GetParent"); }
BufferList* DataStream::GetBufferList() { Missing("DataStream::GetBufferList"); }
void DataStream::StartAcquisitionContinuous() { Missing("DataStream::StartAcquisitionContinuous"); }
void DataStream::StartAcquisition(uint64_t) { Missing("DataStream::StartAcquisition"); }
void DataStream::StopAcquisition() { Missing("DataStream::StopAcquisition"); }
bool DataStream::GetIsGrabbing() const { return false; }
uint32_t DataStream::GetSegmentCount() const { Missing("DataStream::GetSegmentCount"); }
void DataStream::GetSegmentInfo(uint32_t, SegmentInfo*) const { Missing("DataStream::GetSegmentInfo"); }
uint64_t DataStream::GetPayloadSize() const { Missing("DataStream::GetPayloadSize"); }
NodeMap* DataStream::GetNodeList() { Missing("DataStream::GetNodeList"); }
void DataStream::RegisterNewBufferEvent(int) {}
void DataStream::UnregisterNewBufferEvent() {}
// GetFilledBuffer returns null at once, whatever the timeout.
Buffer* DataStream::GetFilledBuffer(uint64_t) { return nullptr; }
void DataStream::KillWait() {}

void BufferList::Add(Buffer*) { Missing("BufferList::Add"); }
void BufferList::RevokeBuffer(Buffer*) { Missing("BufferList::RevokeBuffer"); }
void BufferList::DiscardAllBuffers() { Missing("BufferList::DiscardAllBuffers"); }
void BufferList::FlushAllToInputQueue() { Missing("BufferList::FlushAllToInputQueue"); }
void BufferList::clear() { Missing("BufferList::clear"); }
// The buffer list reports no buffers and zero queued or awaiting counts, while every call that
// would change the list throws.
std::size_t BufferList::size() const { return 0; }
Buffer* BufferList::At(std::size_t) const { Missing("BufferList::At"); }
uint64_t BufferList::GetQueuedCount() const { return 0; }
uint64_t BufferList::GetAwaitDeliveryCount() const { return 0; }

// Both constructors ignore their arguments, so GetUserPointer returns null even when a user
// pointer was passed in.
Buffer::Buffer(void*, uint64_t, void*) : impl_(new detail::BufferImpl) {}
Buffer::Buffer() : impl_(new detail::BufferImpl) {}
Buffer::~Buffer() { delete impl_; }
// AddSegment drops the segment without checking its arguments, and GetSegmentCount stays 0.
void Buffer::AddSegment(uint32_t, void*, uint64_t) {}
uint32_t Buffer::GetSegmentCount() const { return 0; }
// QueueBuffer and every getter that describes a fill or an image throw, since no buffer is ever
// filled.
void Buffer::QueueBuffer() { Missing("Buffer::QueueBuffer"); }
void* Buffer::GetMemPtr(uint32_t) const { Missing("Buffer::GetMemPtr"); }
uint64_t Buffer::GetMemSize(uint32_t) const { Missing("Buffer::GetMemSize"); }
void* Buffer::GetUserPointer() const { return nullptr; }
bool Buffer::GetIsIncomplete() const { Missing("Buffer::GetIsIncomplete"); }
uint64_t Buffer::GetFrameID() const { Missing("Buffer::GetFrameID"); }
uint64_t Buffer::GetTimestamp() const { Missing("Buffer::GetTimestamp"); }
uint64_t Buffer::GetSizeFilled() const { Missing("Buffer::GetSizeFilled"); }
String Buffer::GetPayloadType() const { Missing("Buffer::GetPayloadType"); }
uint32_t Buffer::GetImageCount() const { Missing("Buffer::GetImageCount"); }
bool Buffer::GetContainsChunk() const { Missing("Buffer::GetContainsChunk"); }
NodeMap* Buffer::GetChunkNodeList() { Missing("Buffer::GetChunkNodeList"); }
void* Buffer::GetImageData(uint32_t) const { Missing("Buffer::GetImageData"); }
uint64_t Buffer::GetWidth(uint32_t) const { Missing("Buffer::GetWidth"); }
uint64_t Buffer::GetHeight(uint32_t) const { Missing("Buffer::GetHeight"); }
uint64_t Buffer::GetXOffset(uint32_t) const { Missing("Buffer::GetXOffset"); }
uint64_t Buffer::GetYOffset(uint32_t) const { Missing("Buffer::GetYOffset"); }
uint64_t Buffer::GetXPadding(uint32_t) const { Missing("Buffer::GetXPadding"); }
uint64_t Buffer::GetYPadding(uint32_t) const { Missing("Buffer::GetYPadding"); }
String Buffer::GetPixelFormat(uint32_t) const { Missing("Buffer::GetPixelFormat"); }
uint64_t Buffer::GetPixelFormatValue(uint32_t) const { Missing("Buffer::GetPixelFormatValue"); }
uint64_t Buffer::GetImageLength(uint32_t) const { Missing("Buffer::GetImageLength"); }
uint64_t Buffer::GetImageOffset(uint32_t) const { Missing("Buffer::GetImageOffset"); }
uint32_t Buffer::GetSegmentIndex(uint32_t) const { Missing("Buffer::GetSegmentIndex"); }
String Buffer::GetImageType(uint32_t) const { Missing("Buffer::GetImageType"); }
uint64_t Buffer::GetGroupID(uint32_t) const { Missing("Buffer::GetGroupID"); }
uint64_t Buffer::GetSourceID(uint32_t) const { Missing("Buffer::GetSourceID"); }
uint64_t Buffer::GetRegionID(uint32_t) const { Missing("Buffer::GetRegionID"); }

// The progress callbacks of a firmware update do nothing, so a subclass overriding only some of
// them still links.
GenericFirmwareUpdateProgress::~GenericFirmwareUpdateProgress() = default;
void GenericFirmwareUpdateProgress::CurrentUpdateStep(String) {}
void GenericFirmwareUpdateProgress::UpdateProgress(double) {}
void GenericFirmwareUpdateProgress::EstimatedTotalUpdateDuration(uint32_t) {}

// The device is ignored. Construction and destruction succeed, but every update operation throws
// through Missing.
GenericFirmwareUpdate::GenericFirmwareUpdate(Device*) : impl_(new detail::FirmwareUpdateImpl) {}
GenericFirmwareUpdate::~GenericFirmwareUpdate() { delete impl_; }
void GenericFirmwareUpdate::EnableUpdateMode(bool) { Missing("GenericFirmwareUpdate::EnableUpdateMode"); }
void GenericFirmwareUpdate::DisableUpdateMode() { Missing("GenericFirmwareUpdate::DisableUpdateMode"); }
bool GenericFirmwareUpdate::IsLegacyUpdateDevice() { Missing("GenericFirmwareUpdate::IsLegacyUpdateDevice"); }
void GenericFirmwareUpdate::SetUpdateContainer(const String&) { Missing("GenericFirmwareUpdate::SetUpdateContainer"); }
uint32_t GenericFirmwareUpdate::GetUpdateCount() { Missing("GenericFirmwareUpdate::GetUpdateCount"); }
uint32_t GenericFirmwareUpdate::GetUpdateInfoCount(uint32_t) { Missing("GenericFirmwareUpdate::GetUpdateInfoCount"); }
String GenericFirmwareUpdate::GetUpdateInfoKey(uint32_t, uint32_t) { Missing("GenericFirmwareUpdate::GetUpdateInfoKey"); }
String GenericFirmwareUpdate::GetUpdateInfoValue(uint32_t, uint32_t) { Missing("GenericFirmwareUpdate::GetUpdateInfoValue"); }
String GenericFirmwareUpdate::GetDeviceFirmwareVersion(uint32_t) { Missing("GenericFirmwareUpdate::GetDeviceFirmwareVersion"); }
void GenericFirmwareUpdate::StartUpdate(uint32_t, GenericFirmwareUpdateProgress*) { Missing("GenericFirmwareUpdate::StartUpdate"); }

} // namespace TARVEX2
