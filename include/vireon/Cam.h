#pragma once

#include <cstdint>

#include "vireon/CamBase.h"
#include "vireon/VireonExport.h"

namespace Vireon {

class FeatureAccess;

// The camera object with its own typed feature table (f()).
class VIREON_API Cam : public CamBase {
public:
    Cam();
    Cam(const Cam& other);
    const Cam& operator=(const Cam& other);

    ~Cam() override;
    Cam& Connect(const ZylString& identifier) override;
    Cam& Disconnect() override;
    Cam& StartStreaming() override;
    Cam& StopStreaming() override;
    Cam& SetFeature(const ZylString& name, bool value) override;
    Cam& SetFeature(const ZylString& name, const char* value) override;
    Cam& SetFeature(const ZylString& name, const ZylString& value) override;
    Cam& SetFeature(const ZylString& name, double value) override;
    Cam& SetFeature(const ZylString& name, int value) override;
    Cam& SetFeature(const ZylString& name, std::int64_t value) override;
    Cam& Execute(const ZylString& name) override;
    Cam& WriteFeatureStack(const FeatureStack& stack) override;
    Cam& ReadMemory(std::uint64_t address, void* buffer, std::uint64_t length) override;
    Cam& WriteMemory(std::uint64_t address, const void* buffer, std::uint64_t length) override;
    Cam& ClearImages() override;
    Cam& EnableImageCallback(const ZylImageCallback& callback) override;
    Cam& DisableImageCallback() override;
    Cam& SetUserBufferMode(bool enable) override;
    Cam& AddUserBuffer(BufferBase* buffer) override;
    Cam& RevokeUserBuffer(BufferBase* buffer) override;
    Cam& SetImageBufferCount(std::uint64_t count) override;
    Cam& SetImageBufferCycleCount(std::uint64_t count) override;
    Cam& SetSynchronFeatureMode(bool enable) override;
    Cam& SetAdjustFeatureValueMode(bool enable) override;
    Cam& EnableChunk(const ZylString& name) override;
    Cam& DisableChunk(const ZylString& name) override;
    Cam& EnableEvent(const ZylString& name, std::uint32_t queueSize) override;
    Cam& DisableEvent(const ZylString& name) override;
    Cam& ClearEvents(const ZylString& name) override;
    Cam& EnableEventCallback(const ZylEventCallback& callback, const ZylString& name) override;
    Cam& DisableEventCallback(const ZylString& name) override;
    Cam& ClearPnPEvents() override;
    Cam& EnablePnPEventCallback(const ZylEventCallback& callback) override;
    Cam& DisablePnPEventCallback() override;

    // The camera's typed feature table.
    virtual FeatureAccess& f() const;

private:
    FeatureAccess* featureAccess;
};

}  // namespace Vireon
