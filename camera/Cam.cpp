/*
 * Wraps CamBase so that each operation returns Cam& instead of CamBase&, which lets calls chain on
 * the derived type. Each such method only forwards to the base method of the same name and then
 * returns *this. A Cam also owns one FeatureAccess built over itself. Both constructors create it,
 * the destructor deletes it, and f() hands it out.
 */
#include "vireon/Cam.h"

#include "vireon/FeatureAccess.h"

namespace Vireon {

// The FeatureAccess is given this object, so it belongs to exactly one Cam and is never taken from
// the other side of a copy.
Cam::Cam() : CamBase(), featureAccess(new FeatureAccess(this)) {}

// A copy shares the connector and builds a typed table of its own over itself.
Cam::Cam(const Cam& other) : CamBase(other), featureAccess(new FeatureAccess(this)) {}

// Only the base part is assigned, so this object takes the other camera's connector. Its own
// featureAccess stays, still bound to this object. Self-assignment needs no test here because the
// base skips it.
const Cam& Cam::operator=(const Cam& other) {
    CamBase::operator=(other);
    return *this;
}

// featureAccess is an owning raw pointer made in each constructor, so deleting it once here never
// frees another Cam's table.
Cam::~Cam() { delete featureAccess; }

Cam& Cam::Connect(const ZylString& identifier) {
    CamBase::Connect(identifier);
    return *this;
}

Cam& Cam::Disconnect() {
    CamBase::Disconnect();
    return *this;
}

Cam& Cam::StartStreaming() {
    CamBase::StartStreaming();
    return *this;
}

Cam& Cam::StopStreaming() {
    CamBase::StopStreaming();
    return *this;
}

Cam& Cam::SetFeature(const ZylString& name, bool value) {
    CamBase::SetFeature(name, value);
    return *this;
}

// Without this overload a string literal would pick SetFeature(bool), since const char* to bool is
// a standard conversion and wins over the user-defined conversion to ZylString.
Cam& Cam::SetFeature(const ZylString& name, const char* value) {
    CamBase::SetFeature(name, value);
    return *this;
}

Cam& Cam::SetFeature(const ZylString& name, const ZylString& value) {
    CamBase::SetFeature(name, value);
    return *this;
}

Cam& Cam::SetFeature(const ZylString& name, double value) {
    CamBase::SetFeature(name, value);
    return *this;
}

// An int argument matches this exactly and is not ambiguous between the bool, double and int64
// overloads; the base widens it to int64.
Cam& Cam::SetFeature(const ZylString& name, int value) {
    CamBase::SetFeature(name, value);
    return *this;
}

Cam& Cam::SetFeature(const ZylString& name, std::int64_t value) {
    CamBase::SetFeature(name, value);
    return *this;
}

Cam& Cam::Execute(const ZylString& name) {
    CamBase::Execute(name);
    return *this;
}

Cam& Cam::WriteFeatureStack(const FeatureStack& stack) {
    CamBase::WriteFeatureStack(stack);
    return *this;
}

Cam& Cam::ReadMemory(std::uint64_t address, void* buffer, std::uint64_t length) {
    CamBase::ReadMemory(address, buffer, length);
    return *this;
}

Cam& Cam::WriteMemory(std::uint64_t address, const void* buffer, std::uint64_t length) {
    CamBase::WriteMemory(address, buffer, length);
    return *this;
}

Cam& Cam::ClearImages() {
    CamBase::ClearImages();
    return *this;
}

Cam& Cam::EnableImageCallback(const ZylImageCallback& callback) {
    CamBase::EnableImageCallback(callback);
    return *this;
}

Cam& Cam::DisableImageCallback() {
    CamBase::DisableImageCallback();
    return *this;
}

Cam& Cam::SetUserBufferMode(bool enable) {
    CamBase::SetUserBufferMode(enable);
    return *this;
}

Cam& Cam::AddUserBuffer(BufferBase* buffer) {
    CamBase::AddUserBuffer(buffer);
    return *this;
}

Cam& Cam::RevokeUserBuffer(BufferBase* buffer) {
    CamBase::RevokeUserBuffer(buffer);
    return *this;
}

Cam& Cam::SetImageBufferCount(std::uint64_t count) {
    CamBase::SetImageBufferCount(count);
    return *this;
}

Cam& Cam::SetImageBufferCycleCount(std::uint64_t count) {
    CamBase::SetImageBufferCycleCount(count);
    return *this;
}

Cam& Cam::SetSynchronFeatureMode(bool enable) {
    CamBase::SetSynchronFeatureMode(enable);
    return *this;
}

Cam& Cam::SetAdjustFeatureValueMode(bool enable) {
    CamBase::SetAdjustFeatureValueMode(enable);
    return *this;
}

Cam& Cam::EnableChunk(const ZylString& name) {
    CamBase::EnableChunk(name);
    return *this;
}

Cam& Cam::DisableChunk(const ZylString& name) {
    CamBase::DisableChunk(name);
    return *this;
}

Cam& Cam::EnableEvent(const ZylString& name, std::uint32_t queueSize) {
    CamBase::EnableEvent(name, queueSize);
    return *this;
}

Cam& Cam::DisableEvent(const ZylString& name) {
    CamBase::DisableEvent(name);
    return *this;
}

Cam& Cam::ClearEvents(const ZylString& name) {
    CamBase::ClearEvents(name);
    return *this;
}

Cam& Cam::EnableEventCallback(const ZylEventCallback& callback, const ZylString& name) {
    CamBase::EnableEventCallback(callback, name);
    return *this;
}

Cam& Cam::DisableEventCallback(const ZylString& name) {
    CamBase::DisableEventCallback(name);
    return *this;
}

Cam& Cam::ClearPnPEvents() {
    CamBase::ClearPnPEvents();
    return *this;
}

Cam& Cam::EnablePnPEventCallback(const ZylEventCallback& callback) {
    CamBase::EnablePnPEventCallback(callback);
    return *this;
}

Cam& Cam::DisablePnPEventCallback() {
    CamBase::DisablePnPEventCallback();
    return *this;
}

// Non-const reference from a const method; the object lives exactly as long as this Cam.
FeatureAccess& Cam::f() const { return *featureAccess; }

}  // namespace Vireon
