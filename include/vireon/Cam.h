#pragma once

#include <cstdint>

#include "vireon/CamBase.h"
#include "vireon/VireonExport.h"

namespace Vireon {

class FeatureAccess;

/// The camera object with its own typed feature table (f()); everything else is CamBase's (see there
/// for failures and threads). The overrides only return the Cam for chaining. A copy shares the
/// connection and builds its own table over itself.
class VIREON_API Cam : public CamBase {
public:
    /// An unconnected camera with its typed feature table.
    Cam();
    /// Shares the other's connection; has its own typed feature table.
    Cam(const Cam& other);
    /// Shares the other's connection; keeps its own typed feature table.
    const Cam& operator=(const Cam& other);

    ~Cam() override;
    /// See CamBase::Connect.
    Cam& Connect(const ZylString& identifier) override;
    /// See CamBase::Disconnect.
    Cam& Disconnect() override;
    /// See CamBase::StartStreaming.
    Cam& StartStreaming() override;
    /// See CamBase::StopStreaming.
    Cam& StopStreaming() override;
    /// See CamBase::SetFeature.
    Cam& SetFeature(const ZylString& name, bool value) override;
    /// See CamBase::SetFeature.
    Cam& SetFeature(const ZylString& name, const char* value) override;
    /// See CamBase::SetFeature.
    Cam& SetFeature(const ZylString& name, const ZylString& value) override;
    /// See CamBase::SetFeature.
    Cam& SetFeature(const ZylString& name, double value) override;
    /// See CamBase::SetFeature.
    Cam& SetFeature(const ZylString& name, int value) override;
    /// See CamBase::SetFeature.
    Cam& SetFeature(const ZylString& name, std::int64_t value) override;
    /// See CamBase::SetFeature.
    template <class T, EnableIfWideInteger<T> = 0>
    Cam& SetFeature(const ZylString& name, T value)
    {
        CamBase::SetFeature(name, value);
        return *this;
    }
    /// See CamBase::Execute.
    Cam& Execute(const ZylString& name) override;
    /// See CamBase::WriteFeatureStack.
    Cam& WriteFeatureStack(const FeatureStack& stack) override;
    /// See CamBase::ReadMemory.
    Cam& ReadMemory(std::uint64_t address, void* buffer, std::uint64_t length) override;
    /// See CamBase::WriteMemory.
    Cam& WriteMemory(std::uint64_t address, const void* buffer, std::uint64_t length) override;
    /// See CamBase::ClearImages.
    Cam& ClearImages() override;
    /// See CamBase::EnableImageCallback.
    Cam& EnableImageCallback(const ZylImageCallback& callback) override;
    /// Refused at compile time: the callback is kept by reference, and a temporary would dangle.
    Cam& EnableImageCallback(const ZylImageCallback&& callback) = delete;
    /// See CamBase::DisableImageCallback.
    Cam& DisableImageCallback() override;
    /// See CamBase::SetUserBufferMode.
    Cam& SetUserBufferMode(bool enable) override;
    /// See CamBase::AddUserBuffer.
    Cam& AddUserBuffer(BufferBase* buffer) override;
    /// See CamBase::RevokeUserBuffer.
    Cam& RevokeUserBuffer(BufferBase* buffer) override;
    /// See CamBase::SetImageBufferCount.
    Cam& SetImageBufferCount(std::uint64_t count) override;
    /// See CamBase::SetImageBufferCycleCount.
    Cam& SetImageBufferCycleCount(std::uint64_t count) override;
    /// See CamBase::SetSynchronFeatureMode.
    Cam& SetSynchronFeatureMode(bool enable) override;
    /// See CamBase::SetAdjustFeatureValueMode.
    Cam& SetAdjustFeatureValueMode(bool enable) override;
    /// See CamBase::EnableChunk.
    Cam& EnableChunk(const ZylString& name) override;
    /// See CamBase::DisableChunk.
    Cam& DisableChunk(const ZylString& name) override;
    /// See CamBase::EnableEvent.
    Cam& EnableEvent(const ZylString& name, std::uint32_t queueSize) override;
    /// See CamBase::DisableEvent.
    Cam& DisableEvent(const ZylString& name) override;
    /// See CamBase::ClearEvents.
    Cam& ClearEvents(const ZylString& name) override;
    /// See CamBase::EnableEventCallback.
    Cam& EnableEventCallback(const ZylEventCallback& callback, const ZylString& name) override;
    /// Refused at compile time: the callback is kept by reference, and a temporary would dangle.
    Cam& EnableEventCallback(const ZylEventCallback&& callback, const ZylString& name) = delete;
    /// See CamBase::DisableEventCallback.
    Cam& DisableEventCallback(const ZylString& name) override;
    /// See CamBase::ClearPnPEvents.
    Cam& ClearPnPEvents() override;
    /// See CamBase::EnablePnPEventCallback.
    Cam& EnablePnPEventCallback(const ZylEventCallback& callback) override;
    /// Refused at compile time: the callback is kept by reference, and a temporary would dangle.
    Cam& EnablePnPEventCallback(const ZylEventCallback&& callback) = delete;
    /// See CamBase::DisablePnPEventCallback.
    Cam& DisablePnPEventCallback() override;

    /// The camera's typed feature table: cam.f().ExposureTime = 1000.0; never raises itself.
    virtual FeatureAccess& f() const;

private:
    FeatureAccess* featureAccess;
};

}  // namespace Vireon
