#pragma once

#include <cstdint>

#include "vireon/VireonExport.h"

class CamData;

namespace Vireon {

class BufferBase;
class CamInfo;
class CamUtils;
class Feature;
class FeatureList;
class FeatureStack;
class Image;
class ImageInfo;
class ZylEvent;
class ZylEventCallback;
class ZylImageCallback;
class ZylString;
class ZylStringList;

// The camera object: connect by identifier, stream and fetch images, read and write
// features by name. Copies share one connection to the camera.
class VIREON_API CamBase {
public:
    CamBase();
    CamBase(const CamBase& other);
    const CamBase& operator=(const CamBase& other);

    virtual ~CamBase();
    virtual CamBase& Connect(const ZylString& identifier);
    virtual CamBase& Disconnect();
    virtual bool IsConnected() const;
    virtual CamBase& StartStreaming();
    virtual CamBase& StopStreaming();
    virtual bool IsStreaming() const;
    // The feature of that exact name. The returned reference lives as long as this camera
    // object, also across offline periods and reconnects; copies of the Feature may outlive it.
    // Raises NotConnectedException or NoAccessException (not connected, offline, in update mode)
    // and FeatureAccessException (no such feature). Safe to call from several threads.
    virtual Feature& GetFeature(const ZylString& name) const;
    virtual bool HasFeature(const ZylString& name) const;
    virtual bool IsReadable(const ZylString& name) const;
    virtual bool IsWritable(const ZylString& name) const;
    virtual CamBase& SetFeature(const ZylString& name, bool value);
    virtual CamBase& SetFeature(const ZylString& name, const char* value);
    virtual CamBase& SetFeature(const ZylString& name, const ZylString& value);
    virtual CamBase& SetFeature(const ZylString& name, double value);
    virtual CamBase& SetFeature(const ZylString& name, int value);
    virtual CamBase& SetFeature(const ZylString& name, std::int64_t value);
    virtual CamBase& Execute(const ZylString& name);
    // The camera's feature list and its runtime information. A list handed out never changes
    // and lives as long as this camera object; after the camera went offline and came back, the
    // next call hands out the new list.
    virtual FeatureList& GetFeatureList();
    virtual FeatureList& GetRuntimeInfoList();
    virtual CamBase& WriteFeatureStack(const FeatureStack& stack);
    virtual std::uint32_t GetImagesPerBuffer();
    virtual ImageInfo GetImageInfo(std::uint32_t index);
    virtual CamBase& ReadMemory(std::uint64_t address, void* buffer, std::uint64_t length);
    virtual CamBase& WriteMemory(std::uint64_t address, const void* buffer, std::uint64_t length);
    // Waits up to timeout ms; an empty image when none came.
    virtual Image GetImage(std::uint32_t timeout);
    virtual CamBase& ClearImages();
    virtual CamBase& EnableImageCallback(const ZylImageCallback& callback);
    virtual CamBase& DisableImageCallback();
    virtual CamBase& SetUserBufferMode(bool enable);
    virtual bool GetUserBufferMode();
    virtual CamBase& AddUserBuffer(BufferBase* buffer);
    virtual CamBase& RevokeUserBuffer(BufferBase* buffer);
    // Internal buffers to stream into (0 means 10). A count whose buffers do not fit into the
    // machine's memory raises NoImageBufferException; the stream keeps its buffers then.
    virtual CamBase& SetImageBufferCount(std::uint64_t count);
    virtual std::uint64_t GetImageBufferCount();
    virtual CamBase& SetImageBufferCycleCount(std::uint64_t count);
    virtual std::uint64_t GetImageBufferCycleCount();
    virtual CamBase& SetSynchronFeatureMode(bool enable);
    virtual bool GetSynchronFeatureMode();
    virtual CamBase& SetAdjustFeatureValueMode(bool enable);
    virtual bool GetAdjustFeatureValueMode();
    // Name lists (chunks, events, enabled events): each list handed out is whole, never changes
    // and lives as long as this camera object.
    virtual const ZylStringList& GetAvailableChunks();
    virtual CamBase& EnableChunk(const ZylString& name);
    virtual CamBase& DisableChunk(const ZylString& name);
    virtual const ZylStringList& GetAvailableEvents();
    virtual const ZylStringList& GetEnabledEvents();
    virtual CamBase& EnableEvent(const ZylString& name, std::uint32_t queueSize);
    virtual CamBase& DisableEvent(const ZylString& name);
    virtual ZylEvent GetEvent(const ZylString& name, std::uint32_t timeout);
    virtual CamBase& ClearEvents(const ZylString& name);
    virtual CamBase& EnableEventCallback(const ZylEventCallback& callback, const ZylString& name);
    virtual CamBase& DisableEventCallback(const ZylString& name);
    virtual bool IsOnline() const;
    // How often the camera's device was removed while connected (every removal counts).
    virtual std::uint64_t GetOfflineCount() const;
    virtual ZylEvent GetPnPEvent(std::uint32_t timeout);
    virtual CamBase& ClearPnPEvents();
    virtual CamBase& EnablePnPEventCallback(const ZylEventCallback& callback);
    virtual CamBase& DisablePnPEventCallback();
    virtual CamInfo GetInfo() const;
    virtual CamUtils GetUtils() const;

    static ZylString GetLibraryVersion();

protected:
    CamData* camData;
};

}  // namespace Vireon
