// Consumer facades of data streams, buffer lists and buffers.
#include "core/Faults.h"
#include "stream/Stream.h"
#include "tarvex2/Exceptions.h"
#include "world/World.h"

namespace TARVEX2 {

using namespace Exceptions;
using detail::BufferImpl;
using detail::DataStreamImpl;

// ---------------------------------------------------------------- DataStreamList

void DataStreamList::Refresh()
{
    // Refresh only sets the flag. The stream list is fixed at construction, so refreshing makes
    // its streams visible rather than rebuilding anything.
    TARVEX2_ENTER("DataStreamList::Refresh", "");
    impl_->refreshed = true;
}

// Before the first Refresh, and again after StreamSet::CloseAll clears the flag, the list reports
// no streams.
std::size_t DataStreamList::size() const { return impl_->refreshed ? impl_->all.size() : 0; }

DataStream* DataStreamList::At(std::size_t index) const
{
    // Checking against size() rather than all.size() makes an unrefreshed list reject index 0 as
    // well.
    if (index >= size())
        throw OutOfRangeException("no data stream at " + std::to_string(index), "DataStreamList::At");
    return impl_->all[index]->Facade();
}

// ---------------------------------------------------------------- DataStream

#define DS_ENTER(op) TARVEX2_ENTER("DataStream::" op, impl_->Id())

DataStream::~DataStream() = default;
String DataStream::GetID() const { DS_ENTER("GetID"); return impl_->Id(); }
bool DataStream::IsOpen() const { DS_ENTER("IsOpen"); return impl_->IsOpen(); }
void DataStream::Open() { DS_ENTER("Open"); impl_->Open(); }
void DataStream::Close() { DS_ENTER("Close"); impl_->Close(); }
Device* DataStream::GetParent() const { DS_ENTER("GetParent"); return impl_->Device()->Facade(); }

BufferList* DataStream::GetBufferList()
{
    DS_ENTER("GetBufferList");
    return impl_->Buffers();
}

void DataStream::StartAcquisitionContinuous()
{
    DS_ENTER("StartAcquisitionContinuous");
    // A count of 0 asks Start for unlimited frames, as hostFramesLeft_ = 0 means unlimited.
    impl_->Start(0);
}

void DataStream::StartAcquisition(uint64_t frameCount)
{
    DS_ENTER("StartAcquisition");
    impl_->Start(frameCount);
}

void DataStream::StopAcquisition()
{
    DS_ENTER("StopAcquisition");
    impl_->Stop();
}

bool DataStream::GetIsGrabbing() const { DS_ENTER("GetIsGrabbing"); return impl_->Grabbing(); }

uint32_t DataStream::GetSegmentCount() const
{
    DS_ENTER("GetSegmentCount");
    // The count comes from the device's layout, not from any buffer. The layout starts as {1} and
    // SetLayout replaces an empty one with {1}, so this is at least 1.
    return static_cast<uint32_t>(impl_->Device()->streams->Layout().size());
}

void DataStream::GetSegmentInfo(uint32_t index, SegmentInfo* info) const
{
    DS_ENTER("GetSegmentInfo");
    if (!info)
        throw InvalidArgumentException("null segment info", "DataStream::GetSegmentInfo");
    // A fresh snapshot of the camera's nodes is read on every call, so the index is checked
    // against the layout current at that moment.
    const detail::FrameSettings s = impl_->Device()->streams->ReadSettings();
    if (index >= s.layout.size())
        throw OutOfRangeException("no segment " + std::to_string(index), "DataStream::GetSegmentInfo");
    detail::LayoutAccess::Describe(s, index, *info);
}

uint64_t DataStream::GetPayloadSize() const
{
    DS_ENTER("GetPayloadSize");
    return impl_->Device()->streams->PayloadSize();
}

NodeMap* DataStream::GetNodeList() { DS_ENTER("GetNodeList"); return impl_->module.Map(); }
// Both event calls ignore their arguments and record nothing.
void DataStream::RegisterNewBufferEvent(int) { DS_ENTER("RegisterNewBufferEvent"); }
void DataStream::UnregisterNewBufferEvent() { DS_ENTER("UnregisterNewBufferEvent"); }

Buffer* DataStream::GetFilledBuffer(uint64_t timeoutMs)
{
    DS_ENTER("GetFilledBuffer");
    // A null from WaitFilled passes through as a null Buffer. Otherwise the consumer gets the
    // Buffer facade that owns the filled impl.
    BufferImpl* buffer = impl_->WaitFilled(timeoutMs);
    return buffer ? buffer->owner : nullptr;
}

void DataStream::KillWait() { DS_ENTER("KillWait"); impl_->KillWait(); }

// ---------------------------------------------------------------- BufferList

#define BL_ENTER(op) TARVEX2_ENTER("BufferList::" op, impl_->Stream()->Id())

void BufferList::Add(Buffer* buffer)
{
    BL_ENTER("Add");
    if (!buffer)
        throw InvalidArgumentException("null buffer", "BufferList::Add");
    // The stream receives the impl, not the facade. BufferImpl::owner leads back to the facade
    // when GetFilledBuffer or At hand it out.
    impl_->Stream()->Announce(BufferImpl::Of(buffer));
}

void BufferList::RevokeBuffer(Buffer* buffer)
{
    BL_ENTER("RevokeBuffer");
    if (!buffer)
        throw InvalidArgumentException("null buffer", "BufferList::RevokeBuffer");
    impl_->Stream()->Revoke(BufferImpl::Of(buffer));
}

void BufferList::DiscardAllBuffers() { BL_ENTER("DiscardAllBuffers"); impl_->Stream()->Discard(); }
void BufferList::FlushAllToInputQueue() { BL_ENTER("FlushAllToInputQueue"); impl_->Stream()->Flush(); }
// clear revokes every announced buffer through the stream rather than only emptying a list.
void BufferList::clear() { BL_ENTER("clear"); impl_->Stream()->RevokeAll(); }
// size and At do without the entry macro.
std::size_t BufferList::size() const { return impl_->Stream()->AnnouncedCount(); }

Buffer* BufferList::At(std::size_t index) const
{
    // AnnouncedAt gives null for an index past the end, which is turned into OutOfRangeException
    // here.
    BufferImpl* b = impl_->Stream()->AnnouncedAt(index);
    if (!b)
        throw OutOfRangeException("no buffer at " + std::to_string(index), "BufferList::At");
    return b->owner;
}

uint64_t BufferList::GetQueuedCount() const { BL_ENTER("GetQueuedCount"); return impl_->Stream()->QueuedCount(); }
uint64_t BufferList::GetAwaitDeliveryCount() const
{
    BL_ENTER("GetAwaitDeliveryCount");
    return impl_->Stream()->AwaitingCount();
}

// ---------------------------------------------------------------- Buffer

#define BUF_ENTER(op) TARVEX2_ENTER("Buffer::" op, "")

// Memory and size are cleared together: a null pointer forces size 0, and size 0 forces a null
// pointer. For example, Buffer(p, 0, u) stores a null block of 0 bytes, so it counts as a buffer
// without a block and AddSegment accepts it.
Buffer::Buffer(void* memory, uint64_t size, void* userPointer)
    : impl_(new BufferImpl(this, size ? memory : nullptr, memory ? size : 0, userPointer))
{
}

Buffer::Buffer() : impl_(new BufferImpl(this, nullptr, 0, nullptr)) {}

Buffer::~Buffer()
{
    // A buffer deleted while announced leaves its stream first, so the stream never fills freed memory.
    if (DataStreamImpl* stream = impl_->stream.load())
        stream->RevokeIfAnnounced(impl_);
    // The impl is deleted only after the revoke, because RevokeIfAnnounced is handed this same
    // impl pointer.
    delete impl_;
}

// Segments go only to buffers built without a block, and only while the buffer is not announced.
// Adding one to a buffer that already has a block raises LogicalErrorException.
void Buffer::AddSegment(uint32_t segmentId, void* memory, uint64_t size)
{
    BUF_ENTER("AddSegment");
    if (!memory || size == 0)
        throw InvalidArgumentException("segment without memory", "Buffer::AddSegment");
    if (impl_->memory)
        throw LogicalErrorException("the buffer has one memory block already", "Buffer::AddSegment");
    if (impl_->stream.load())
        throw ResourceInUseException("the buffer is announced", "Buffer::AddSegment");
    // Each call appends; segment ids are not checked against those already present.
    impl_->segments.push_back(BufferImpl::Segment{segmentId, static_cast<unsigned char*>(memory), size});
}

uint32_t Buffer::GetSegmentCount() const { return impl_->SegmentCount(); }

void Buffer::QueueBuffer()
{
    BUF_ENTER("QueueBuffer");
    // The stream pointer is the buffer's only link to a stream. While it is null the buffer cannot
    // be queued.
    DataStreamImpl* stream = impl_->stream.load();
    if (!stream)
        throw NotFoundException("buffer is not announced to a stream", "Buffer::QueueBuffer");
    stream->Queue(impl_);
}

void* Buffer::GetMemPtr(uint32_t segment) const { BUF_ENTER("GetMemPtr"); return impl_->SegmentAt(segment).memory; }
uint64_t Buffer::GetMemSize(uint32_t segment) const { BUF_ENTER("GetMemSize"); return impl_->SegmentAt(segment).size; }
// GetUserPointer does without the entry macro and returns the pointer given at construction, which
// is null for the default constructor.
void* Buffer::GetUserPointer() const { return impl_->user; }
// These getters report the last fill only; the header notes that the consumer reads these fields
// once the buffer was handed out.
bool Buffer::GetIsIncomplete() const { BUF_ENTER("GetIsIncomplete"); return impl_->incomplete; }
uint64_t Buffer::GetFrameID() const { BUF_ENTER("GetFrameID"); return impl_->frameId; }
uint64_t Buffer::GetTimestamp() const { BUF_ENTER("GetTimestamp"); return impl_->timestamp; }
uint64_t Buffer::GetSizeFilled() const { BUF_ENTER("GetSizeFilled"); return impl_->sizeFilled; }
String Buffer::GetPayloadType() const { BUF_ENTER("GetPayloadType"); return impl_->payloadType; }
uint32_t Buffer::GetImageCount() const
{
    BUF_ENTER("GetImageCount");
    return static_cast<uint32_t>(impl_->images.size());
}
bool Buffer::GetContainsChunk() const { BUF_ENTER("GetContainsChunk"); return impl_->containsChunk; }

NodeMap* Buffer::GetChunkNodeList()
{
    BUF_ENTER("GetChunkNodeList");
    return impl_->Chunks().Map();
}

// The address is the start of the image's segment plus its offset in that segment. For example, an
// image in segment 1 at offset 4096 points 4096 bytes into segment 1's memory.
void* Buffer::GetImageData(uint32_t image) const
{
    BUF_ENTER("GetImageData");
    const detail::ImageMeta& meta = impl_->Image(image, "Buffer::GetImageData");
    return impl_->SegmentAt(meta.segment).memory + meta.offset;
}

// Each expansion defines a getter that fetches the image's metadata through Image, passing the
// getter's qualified name, and returns one field of it.
#define BUF_IMAGE(Getter, Type, field)                                      \
    Type Buffer::Getter(uint32_t image) const                               \
    {                                                                       \
        BUF_ENTER(#Getter);                                                 \
        return impl_->Image(image, "Buffer::" #Getter).field;               \
    }

BUF_IMAGE(GetWidth, uint64_t, width)
BUF_IMAGE(GetHeight, uint64_t, height)
BUF_IMAGE(GetXOffset, uint64_t, xOffset)
BUF_IMAGE(GetYOffset, uint64_t, yOffset)
BUF_IMAGE(GetXPadding, uint64_t, xPadding)
BUF_IMAGE(GetYPadding, uint64_t, yPadding)
BUF_IMAGE(GetPixelFormatValue, uint64_t, pixelFormatValue)
BUF_IMAGE(GetImageLength, uint64_t, length)
BUF_IMAGE(GetImageOffset, uint64_t, offset)
BUF_IMAGE(GetSegmentIndex, uint32_t, segment)
BUF_IMAGE(GetGroupID, uint64_t, groupId)
BUF_IMAGE(GetSourceID, uint64_t, sourceId)
BUF_IMAGE(GetRegionID, uint64_t, regionId)

String Buffer::GetPixelFormat(uint32_t image) const
{
    BUF_ENTER("GetPixelFormat");
    return impl_->Image(image, "Buffer::GetPixelFormat").pixelFormat;
}

String Buffer::GetImageType(uint32_t image) const
{
    BUF_ENTER("GetImageType");
    return impl_->Image(image, "Buffer::GetImageType").imageType;
}

} // namespace TARVEX2
