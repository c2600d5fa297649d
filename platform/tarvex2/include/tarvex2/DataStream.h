#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tarvex2/Events.h"
#include "tarvex2/Export.h"
#include "tarvex2/ListIterator.h"
#include "tarvex2/Node.h"
#include "tarvex2/String.h"

namespace TARVEX2 {

namespace detail {
class BufferImpl;
class BufferListImpl;
class DataStreamImpl;
class DataStreamListImpl;
struct LayoutAccess;
} // namespace detail

class Buffer;
class DataStream;
class Device;

// Description of one image of a buffer layout.
class TARVEX2_API ImageInfo {
public:
    uint64_t GetWidth() const { return width_; }
    uint64_t GetHeight() const { return height_; }
    uint64_t GetXOffset() const { return xOffset_; }
    uint64_t GetYOffset() const { return yOffset_; }
    uint64_t GetXPadding() const { return xPadding_; }
    uint64_t GetYPadding() const { return yPadding_; }
    uint64_t GetImageLength() const { return length_; }
    // Offset of the image inside its segment.
    uint64_t GetImageOffset() const { return offset_; }
    uint64_t GetSourceID() const { return sourceId_; }
    uint64_t GetRegionID() const { return regionId_; }
    uint64_t GetGroupID() const { return groupId_; }
    String GetPixelFormat() const { return String(pixelFormat_); }
    uint64_t GetPixelFormatValue() const { return pixelFormatValue_; }
    // "Uncompressed" or "Jpeg".
    String GetImageType() const { return String(imageType_); }

private:
    friend struct detail::LayoutAccess;
    uint64_t width_ = 0, height_ = 0, xOffset_ = 0, yOffset_ = 0, xPadding_ = 0, yPadding_ = 0;
    uint64_t length_ = 0, offset_ = 0, sourceId_ = 0, regionId_ = 0, groupId_ = 0;
    uint64_t pixelFormatValue_ = 0;
    std::string pixelFormat_;
    std::string imageType_ = "Uncompressed";
};

// Description of one segment of a buffer layout; filled by DataStream::GetSegmentInfo.
class TARVEX2_API SegmentInfo {
public:
    uint64_t GetSize() const { return size_; }
    // Index of the segment in the layout.
    uint32_t GetPosition() const { return position_; }
    uint32_t GetImageCount() const { return static_cast<uint32_t>(images_.size()); }
    // The image at index, or null past the end.
    const ImageInfo* GetImageInfo(uint32_t index) const
    {
        return index < images_.size() ? &images_[index] : nullptr;
    }

private:
    friend struct detail::LayoutAccess;
    uint64_t size_ = 0;
    uint32_t position_ = 0;
    std::vector<ImageInfo> images_;
};

// A stream buffer. The caller creates and deletes it, over its own memory (one block) or
// without memory and then with one block per segment (AddSegment). It is announced to a
// stream by BufferList::Add. Metadata getters answer for the last fill.
class TARVEX2_API Buffer {
public:
    Buffer(void* memory, uint64_t size, void* userPointer = nullptr);
    Buffer();
    virtual ~Buffer();

    void AddSegment(uint32_t segmentId, void* memory, uint64_t size);
    uint32_t GetSegmentCount() const;
    // Hands the buffer back to its stream's input queue (it must be announced).
    void QueueBuffer();

    void* GetMemPtr(uint32_t segment = 0) const;
    uint64_t GetMemSize(uint32_t segment = 0) const;
    void* GetUserPointer() const;

    bool GetIsIncomplete() const;
    uint64_t GetFrameID() const;
    uint64_t GetTimestamp() const;
    // Bytes filled in (all segments).
    uint64_t GetSizeFilled() const;
    // "Image", "GenDC" or "ChunkData".
    String GetPayloadType() const;
    uint32_t GetImageCount() const;
    bool GetContainsChunk() const;
    // Chunk features of the last fill (chunk mode on); an empty map otherwise.
    NodeMap* GetChunkNodeList();

    // Per image of the buffer (index < GetImageCount(); OutOfRangeException otherwise).
    void* GetImageData(uint32_t image = 0) const;
    uint64_t GetWidth(uint32_t image = 0) const;
    uint64_t GetHeight(uint32_t image = 0) const;
    uint64_t GetXOffset(uint32_t image = 0) const;
    uint64_t GetYOffset(uint32_t image = 0) const;
    uint64_t GetXPadding(uint32_t image = 0) const;
    uint64_t GetYPadding(uint32_t image = 0) const;
    String GetPixelFormat(uint32_t image = 0) const;
    uint64_t GetPixelFormatValue(uint32_t image = 0) const;
    uint64_t GetImageLength(uint32_t image = 0) const;
    uint64_t GetImageOffset(uint32_t image = 0) const;
    uint32_t GetSegmentIndex(uint32_t image = 0) const;
    String GetImageType(uint32_t image = 0) const;
    uint64_t GetGroupID(uint32_t image = 0) const;
    uint64_t GetSourceID(uint32_t image = 0) const;
    uint64_t GetRegionID(uint32_t image = 0) const;

    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;

private:
    friend class detail::BufferImpl;
    detail::BufferImpl* impl_;
};

class TARVEX2_API BufferList {
public:
    using iterator = ListIterator<BufferList, Buffer>;

    // Announces a buffer to the stream (not yet queued for filling).
    void Add(Buffer* buffer);
    // Takes one buffer out of the stream (queued or not).
    void RevokeBuffer(Buffer* buffer);
    // Drops every buffer from the input and output queues; they stay announced.
    void DiscardAllBuffers();
    // Queues every announced buffer that is not queued or waiting for delivery.
    void FlushAllToInputQueue();
    // Revokes every buffer.
    void clear();
    std::size_t size() const;
    iterator begin() const { return iterator(this, 0); }
    iterator end() const { return iterator(this, size()); }
    Buffer* At(std::size_t index) const;
    // Buffers queued for filling.
    uint64_t GetQueuedCount() const;
    // Filled buffers not yet taken by GetFilledBuffer.
    uint64_t GetAwaitDeliveryCount() const;

    BufferList(const BufferList&) = delete;
    BufferList& operator=(const BufferList&) = delete;

private:
    friend class detail::BufferListImpl;
    explicit BufferList(detail::BufferListImpl* impl) : impl_(impl) {}
    ~BufferList() = default;
    detail::BufferListImpl* impl_;
};

// A data stream of an open device. Its node map carries "StreamStatistic".
class TARVEX2_API DataStream : public INode, public Events::DataStreamEventControl {
public:
    String GetID() const;
    bool IsOpen() const;
    void Open();
    void Close();
    Device* GetParent() const;
    BufferList* GetBufferList();

    // Starts filling queued buffers (free-running at the camera's frame rate, or one frame per
    // software trigger when the camera's trigger mode is on).
    void StartAcquisitionContinuous();
    // Starts and stops after frameCount frames.
    void StartAcquisition(uint64_t frameCount);
    void StopAcquisition();
    bool GetIsGrabbing() const;

    // The payload layout: segments, each with its images.
    uint32_t GetSegmentCount() const;
    void GetSegmentInfo(uint32_t index, SegmentInfo* info) const;
    uint64_t GetPayloadSize() const;

    NodeMap* GetNodeList() override;

    void RegisterNewBufferEvent(int mode) override;
    void UnregisterNewBufferEvent() override;
    Buffer* GetFilledBuffer(uint64_t timeoutMs) override;
    void KillWait() override;

    DataStream(const DataStream&) = delete;
    DataStream& operator=(const DataStream&) = delete;

private:
    friend class detail::DataStreamImpl;
    explicit DataStream(detail::DataStreamImpl* impl) : impl_(impl) {}
    ~DataStream() override;
    detail::DataStreamImpl* impl_;
};

class TARVEX2_API DataStreamList {
public:
    using iterator = ListIterator<DataStreamList, DataStream>;

    // Takes up the device's streams (empty until the first refresh).
    void Refresh();
    std::size_t size() const;
    iterator begin() const { return iterator(this, 0); }
    iterator end() const { return iterator(this, size()); }
    DataStream* At(std::size_t index) const;

    DataStreamList(const DataStreamList&) = delete;
    DataStreamList& operator=(const DataStreamList&) = delete;

private:
    friend class detail::DataStreamListImpl;
    explicit DataStreamList(detail::DataStreamListImpl* impl) : impl_(impl) {}
    ~DataStreamList() = default;
    detail::DataStreamListImpl* impl_;
};

} // namespace TARVEX2
