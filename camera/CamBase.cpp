/*
 * Implements the camera's public operations over a CamData that holds a shared CameraConnector:
 * copies and assignments share one connector, while each CamBase owns its own CamData. Most calls
 * check availability, write a trace line and then forward to the connector. Feature setters
 * resolve their feature through GetFeature, which falls back to the settled list when a name is
 * missing. Buffer counts, memory access, streaming state and the description read connector fields
 * under the connector's own mutexes (bufferMutex, stateMutex, queueMutex, startStopMutex).
 * Features, lists and name lists that are returned by reference come from camData->handedOut.
 */
#include "vireon/CamBase.h"

#include <chrono>
#include <cstdio>
#include <string>

#include "camera/BufferBudget.h"
#include "camera/BufferConnector.h"
#include "camera/CamData.h"
#include "camera/CameraConnector.h"
#include "camera/FeatureStackWriter.h"
#include "camera/TraceLine.h"
#include "core/BestEffort.h"
#include "core/EventInternal.h"
#include "discovery/CamInfoInternal.h"
#include "feature/FeatureListInternal.h"
#include "tarvex2/tarvex2.h"
#include "vireon/CamInfo.h"
#include "vireon/CamUtils.h"
#include "vireon/Feature.h"
#include "vireon/FeatureList.h"
#include "vireon/FeatureListIterator.h"
#include "vireon/FeatureStack.h"
#include "vireon/Image.h"
#include "vireon/ImageInfo.h"
#include "vireon/ZylEvent.h"
#include "vireon/ZylEventCallback.h"
#include "vireon/ZylException.h"
#include "vireon/ZylImageCallback.h"
#include "vireon/ZylString.h"
#include "vireon/ZylStringList.h"

namespace Vireon {

namespace {

// Lowercase hex with no prefix, so 4096 traces as "1000"; 32 bytes hold the 16 digits of any
// 64-bit value plus the terminator.
std::string HexText(std::uint64_t value) {
    char text[32];
    std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(value));
    return text;
}

}  // namespace

// Each trace line carries the current connector's label and the method name with the class prefix
// joined on by literal concatenation, so `method` must be a string literal; `this` limits the
// macro to member functions.
#define CAM_TRACE(level, method, text) \
    VIREON_TRACE(level, camData->Connector()->Label(), "Vireon::CamBase::" method, this, text)

// ---------------------------------------------------------------- construction

CamBase::CamBase() : camData(new CamData()) { CAM_TRACE(0, "CamBase", "Called"); }

// A fresh CamData over the other's connector, so both objects drive the same camera.
CamBase::CamBase(const CamBase& other) : camData(new CamData()) {
    camData->ReplaceConnector(other.camData->Connector());
    CAM_TRACE(0, "CamBase", "Called with " + TracePointer(&other));
}

// Skips self-assignment so ReplaceConnector is never handed this object's own connector; camData
// itself is never swapped.
const CamBase& CamBase::operator=(const CamBase& other) {
    CAM_TRACE(0, "operator =", "Called");
    if (this != &other) {
        camData->ReplaceConnector(other.camData->Connector());
    }
    return *this;
}

CamBase::~CamBase() {
    // The label is read before camData is deleted, because the trace needs the connector.
    CAM_TRACE(0, "~CamBase", "Called (" + camData->Connector()->Label() + ")");
    delete camData;
}

// ---------------------------------------------------------------- connection

CamBase& CamBase::Connect(const ZylString& identifier) {
    const std::string id = identifier.c_str();
    // Already connected is not an error: the call is traced at level 3 and returns, even when `id`
    // names a different camera.
    if (camData->IsConnected()) {
        CAM_TRACE(3, "Connect",
                  "Called with '" + id + "' - already connected to '" + camData->Connector()->Label() + "'");
        return *this;
    }
    if (id.empty()) {
        // A first try only: whatever it raises, the empty identifier is tried below.
        BestEffort([this] { camData->Connect("U3V"); });
    }
    try {
        // After a successful connect the TriggerMode feature is written to the trace as well.
        camData->Connect(id);
        CAM_TRACE(2, "Connect",
                  "Called with '" + id + "' - connected to '" + camData->Connector()->Label() + "'");
        camData->Connector()->LogFeature("TriggerMode");
    } catch (const ZylException& e) {
        // Library errors of the program's own type pass through unchanged after being traced.
        CAM_TRACE(4, "Connect", "Called with '" + id + "' - Exception: " + e.GetDescription());
        throw;
    } catch (const TARVEX2::Exceptions::IException& e) {
        // A consumer-library failure never leaves the camera object as such.
        std::string message = std::string("Connect with '") + id + "' failed: " + e.what();
        CAM_TRACE(4, "Connect", message);
        // The caller gets a NoAccessException carrying the identifier and the library's own text.
        throw NoAccessException(message.c_str());
    }
    return *this;
}

CamBase& CamBase::Disconnect() {
    // Disconnecting an unconnected camera is only traced, never raised.
    if (camData->IsConnected()) {
        CAM_TRACE(2, "Disconnect", " Disconnected from '" + camData->Connector()->Label() + "'");
        camData->Disconnect();
    } else {
        CAM_TRACE(3, "Disconnect", "Already disconnected!");
    }
    return *this;
}

bool CamBase::IsConnected() const {
    bool result = camData->IsConnected();
    CAM_TRACE(1, "IsConnected", std::string("returns ") + TraceBool(result));
    return result;
}

bool CamBase::IsOnline() const { return camData->IsOnline(); }

std::uint64_t CamBase::GetOfflineCount() const { return camData->GetOfflineCount(); }

// ---------------------------------------------------------------- streaming

CamBase& CamBase::StartStreaming() {
    camData->CheckAvailability("Vireon::CamBase::StartStreaming", this);
    CAM_TRACE(2, "StartStreaming", "Called.");
    camData->Connector()->StartStreaming(true);
    return *this;
}

CamBase& CamBase::StopStreaming() {
    camData->CheckAvailability("Vireon::CamBase::StopStreaming", this);
    CAM_TRACE(2, "StopStreaming", "Called.");
    camData->Connector()->StopStreaming(true);
    return *this;
}

bool CamBase::IsStreaming() const {
    bool result;
    {
        // The local shared_ptr keeps the connector alive while its lock is held, even if this
        // object's connector is replaced meanwhile.
        const std::shared_ptr<CameraConnector> connector = camData->Connector();
        CameraConnector& c = *connector;
        // Reading Started() under startStopMutex means the answer never sees a start or stop that
        // is only half done.
        ScopedLock<OwnedMutex> lock(c.startStopMutex);
        result = c.receiveThread.Started();
    }
    CAM_TRACE(1, "IsStreaming", std::string("returns ") + TraceBool(result));
    return result;
}

// ---------------------------------------------------------------- features

Feature& CamBase::GetFeature(const ZylString& name) const {
    camData->CheckAvailability("Vireon::CamBase::GetFeature", this);
    CAM_TRACE(1, "GetFeature", std::string("Called with ") + name.c_str());
    const std::string key = name.c_str();
    std::shared_ptr<FeatureListInternal> list = camData->Connector()->GetFeatureList();
    // Find yields null for a name not in the current list.
    FeatureInternal* feature = list->Find(key);
    if (feature == nullptr) {
        // Maybe the list of a camera changing state (disconnect, removal, update mode), emptied
        // before its flags: the state after that change decides, with its own list.
        list = camData->SettledFeatureList("Vireon::CamBase::GetFeature", this);
        // The settled list is indexed with operator[], so how that list treats a name it also
        // lacks decides the outcome of this call.
        feature = &(*list)[key];
    }
    // handedOut gets both the list and the key, not only the feature, and returns the reference
    // that the caller keeps.
    return camData->handedOut.Feature(list, key, *feature);
}

bool CamBase::HasFeature(const ZylString& name) const {
    camData->CheckAvailability("Vireon::CamBase::HasFeature", this);
    bool result = camData->Connector()->GetFeatureList()->HasFeature(name);
    CAM_TRACE(1, "HasFeature", std::string("Called with ") + name.c_str() + " returns " + TraceBool(result));
    return result;
}

bool CamBase::IsReadable(const ZylString& name) const {
    camData->CheckAvailability("Vireon::CamBase::IsReadable", this);
    bool result = camData->Connector()->GetFeatureList()->IsReadable(name);
    CAM_TRACE(1, "IsReadable", std::string("Called with ") + name.c_str() + " returns " + TraceBool(result));
    return result;
}

bool CamBase::IsWritable(const ZylString& name) const {
    camData->CheckAvailability("Vireon::CamBase::IsWritable", this);
    bool result = camData->Connector()->GetFeatureList()->IsWritable(name);
    CAM_TRACE(1, "IsWritable", std::string("Called with ") + name.c_str() + " returns " + TraceBool(result));
    return result;
}

CamBase& CamBase::SetFeature(const ZylString& name, bool value) {
    CAM_TRACE(2, "SetFeature", std::string("Called with ") + name.c_str() + ", " + TraceBool(value));
    // Each setter goes through GetFeature, so the availability check and the missing-name fallback
    // apply to every write.
    GetFeature(name).SetBool(value);
    return *this;
}

CamBase& CamBase::SetFeature(const ZylString& name, const char* value) {
    // A null C string is written as the empty string instead of being dereferenced.
    return SetFeature(name, ZylString(value != nullptr ? value : ""));
}

CamBase& CamBase::SetFeature(const ZylString& name, const ZylString& value) {
    CAM_TRACE(2, "SetFeature", std::string("Called with ") + name.c_str() + ", " + value.c_str());
    GetFeature(name).SetString(value);
    return *this;
}

CamBase& CamBase::SetFeature(const ZylString& name, double value) {
    CAM_TRACE(2, "SetFeature", std::string("Called with ") + name.c_str() + ", " + TraceNumber(value));
    GetFeature(name).SetDouble(value);
    return *this;
}

CamBase& CamBase::SetFeature(const ZylString& name, int value) {
    // Widened so that int and int64 values share one trace and write path.
    return SetFeature(name, static_cast<std::int64_t>(value));
}

CamBase& CamBase::SetFeature(const ZylString& name, std::int64_t value) {
    CAM_TRACE(2, "SetFeature", std::string("Called with ") + name.c_str() + ", " + std::to_string(value));
    GetFeature(name).SetInt(value);
    return *this;
}

CamBase& CamBase::SetFeatureAboveInt64(const ZylString& name, std::uint64_t value) {
    // to_string of the unsigned value traces numbers above INT64_MAX in full, for example
    // 9223372036854775808.
    CAM_TRACE(2, "SetFeature", std::string("Called with ") + name.c_str() + ", " + std::to_string(value));
    GetFeature(name) = value;  // refused there, as the feature's write refuses it
    return *this;
}

CamBase& CamBase::Execute(const ZylString& name) {
    CAM_TRACE(2, "Execute", std::string("Called with ") + name.c_str());
    GetFeature(name).Execute();
    return *this;
}

FeatureList& CamBase::GetFeatureList() {
    camData->CheckAvailability("Vireon::CamBase::GetFeatureList", this);
    // The list is returned through handedOut rather than as the connector's shared list object.
    FeatureList& list = camData->handedOut.FeatureList(camData->Connector()->GetFeatureList());
    CAM_TRACE(1, "GetFeatureList", "return " + TracePointer(&list));
    return list;
}

FeatureList& CamBase::GetRuntimeInfoList() {
    camData->CheckAvailability("Vireon::CamBase::GetRuntimeInfoList", this);
    FeatureList& list = camData->handedOut.RuntimeInfo(camData->Connector()->GetRuntimeInfoList());
    CAM_TRACE(1, "GetRuntimeInfoList", "return " + TracePointer(&list));
    return list;
}

CamBase& CamBase::WriteFeatureStack(const FeatureStack& stack) {
    camData->CheckAvailability("Vireon::CamBase::WriteFeatureStack", this);
    // The writer gets this camera and its connector, and writes the whole stack in one call.
    FeatureStackWriter(*this, *camData->Connector()).Write(stack);
    return *this;
}

// ---------------------------------------------------------------- buffer layout and memory

std::uint32_t CamBase::GetImagesPerBuffer() {
    camData->CheckAvailability("Vireon::CamBase::GetImagesPerBuffer", this);
    // The SegmentInfo is passed to CamData; only the returned count is used here.
    TARVEX2::SegmentInfo info;
    std::uint32_t result = camData->GetImagesPerBuffer(info);
    CAM_TRACE(2, "GetImagesPerBuffer", "Images per buffer: " + std::to_string(result));
    return result;
}

ImageInfo CamBase::GetImageInfo(std::uint32_t index) {
    // Traced before the availability check, so refused calls still show the index that was asked
    // for.
    CAM_TRACE(2, "GetImageInfo", "Called with " + std::to_string(index));
    camData->CheckAvailability("Vireon::CamBase::GetImageInfo", this);
    TARVEX2::SegmentInfo info;
    // A null result means the index has no image info. A library error while building the value is
    // folded into the same InvalidArgumentException.
    const TARVEX2::ImageInfo* imageInfo = camData->GetImageInfo(index, info);
    if (imageInfo != nullptr) {
        try {
            return camData->GetImageInfoValue(info, imageInfo);
        } catch (const TARVEX2::Exceptions::IException&) {
            // Raised below as an index without image info.
        }
    }
    CAM_TRACE(4, "GetImageInfo", "No image info for given index available!");
    throw InvalidArgumentException("No image info for given index available!");
}

namespace {

// Runs one memory access on the connector's device; false when it failed.
template <class Access>
bool AccessDeviceMemory(CameraConnector& connector, Access access) {
    // The caller raises a failed access as its own failure, with its trace line.
    return BestEffortOr(false, [&]() -> bool {
        // Holding stateMutex keeps the device pointer from changing during the access; a null
        // device (not connected to a device) counts as a failed access.
        ScopedLock<OwnedMutex> lock(connector.stateMutex);
        if (connector.device == nullptr) {
            return false;
        }
        access(*connector.device);
        return true;
    });
}

}  // namespace

CamBase& CamBase::ReadMemory(std::uint64_t address, void* buffer, std::uint64_t length) {
    // Traced before the availability check. A missing device and a failed read both end in the
    // same FeatureAccessException.
    CAM_TRACE(
        2, "ReadMemory",
        "Called with " + HexText(address) + ", " + TracePointer(buffer) + ", " + std::to_string(length));
    camData->CheckAvailability("Vireon::CamBase::ReadMemory", this);
    if (!AccessDeviceMemory(*camData->Connector(),
                            [&](TARVEX2::Device& device) { device.ReadMemory(address, length, buffer); })) {
        CAM_TRACE(4, "ReadMemory", "Could not read the requested memory region.");
        throw FeatureAccessException("Could not read the requested memory region.");
    }
    return *this;
}

CamBase& CamBase::WriteMemory(std::uint64_t address, const void* buffer, std::uint64_t length) {
    // Same path as ReadMemory, with the device's write in place of its read.
    CAM_TRACE(
        2, "WriteMemory",
        "Called with " + HexText(address) + ", " + TracePointer(buffer) + ", " + std::to_string(length));
    camData->CheckAvailability("Vireon::CamBase::WriteMemory", this);
    if (!AccessDeviceMemory(*camData->Connector(),
                            [&](TARVEX2::Device& device) { device.WriteMemory(address, length, buffer); })) {
        CAM_TRACE(4, "WriteMemory", "Could not write the requested memory region.");
        throw FeatureAccessException("Could not write the requested memory region.");
    }
    return *this;
}

// ---------------------------------------------------------------- images

Image CamBase::GetImage(std::uint32_t timeout) {
    camData->CheckAvailability("Vireon::CamBase::GetImage", this);
    // The deadline is fixed before polling, so the out-of-buffers check below waits only for what
    // the poll left of the timeout. For example, a 500 ms timeout that the poll used up leaves
    // about nothing.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout);
    const std::shared_ptr<CameraConnector> connector = camData->Connector();
    // Bound in place and returned as is: one image per frame, no copy.
    Image image;
    // PollImage fills `image` in place; `polled` tells whether a frame came and why the wait
    // ended.
    CameraConnector::PolledImage polled = connector->PollImage(timeout, image);
    if (polled.received) {
        CAM_TRACE(2, "GetImage",
                  "received buffer " + TracePointer(polled.buffer) + " (image " +
                      std::to_string(polled.indexAfter) + ", timeout " + std::to_string(timeout) + "ms)");
        return image;
    }
    // A poll ended by a disconnect, a removal or update mode raises as a new call will once that
    // change is done, also while it is still under way (it holds the state lock then).
    camData->CheckAvailabilityAfter(polled.underWay, "Vireon::CamBase::GetImage", this);
    // Asked after the queue lock is released: the question takes the state lock, for what is left
    // of the timeout at most. Not asked when the images are the callback's (its thread holds
    // buffers), nor of a poll that a stop ended (the buffers are changing then).
    if (!polled.ended && !polled.callbackRegistered && connector->IsOutOfBuffers(deadline)) {
        CAM_TRACE(4, "GetImage", "No more image buffer available!");
        throw NoImageBufferException("No more image buffer available!");
    }
    CAM_TRACE(3, "GetImage", "timeout after " + std::to_string(timeout) + "ms");
    return image;  // still empty
}

CamBase& CamBase::ClearImages() {
    // No availability check: clearing the queue is forwarded as is.
    CAM_TRACE(2, "ClearImages", "Called");
    camData->Connector()->ClearImages();
    return *this;
}

CamBase& CamBase::EnableImageCallback(const ZylImageCallback& callback) {
    CAM_TRACE(2, "EnableImageCallback", "Called with ZylImageCallback @ " + TracePointer(&callback));
    camData->Connector()->EnableImageCallback(callback);
    return *this;
}

CamBase& CamBase::DisableImageCallback() {
    CAM_TRACE(2, "DisableImageCallback", "Called");
    camData->Connector()->DisableImageCallback();
    return *this;
}

// ---------------------------------------------------------------- user buffers

CamBase& CamBase::SetUserBufferMode(bool enable) {
    CAM_TRACE(2, "SetUserBufferMode", std::string("Called with ") + TraceBool(enable));
    camData->Connector()->SetUserBufferMode(enable);
    return *this;
}

bool CamBase::GetUserBufferMode() {
    CAM_TRACE(2, "GetUserBufferMode", "Called");
    return camData->Connector()->GetUserBufferMode();
}

CamBase& CamBase::AddUserBuffer(BufferBase* buffer) {
    CAM_TRACE(2, "AddUserBuffer", "Called with " + TracePointer(buffer));
    camData->Connector()->AddUserBuffer(buffer);
    return *this;
}

CamBase& CamBase::RevokeUserBuffer(BufferBase* buffer) {
    CAM_TRACE(2, "RevokeUserBuffer", "Called with " + TracePointer(buffer));
    camData->Connector()->RevokeUserBuffer(buffer);
    return *this;
}

// ---------------------------------------------------------------- buffer counts and modes

CamBase& CamBase::SetImageBufferCount(std::uint64_t count) {
    CAM_TRACE(2, "SetImageBufferCount", "Called with " + std::to_string(count));
    // Zero asks for the default of 10 buffers.
    if (count == 0) {
        count = 10;
    }
    const std::shared_ptr<CameraConnector> connector = camData->Connector();
    CameraConnector& c = *connector;
    // Refused before the stream gives up its buffers: they stay as they are.
    const std::uint64_t payload = c.CurrentPayloadSize();
    if (!BufferBudget::Fits(count, payload)) {
        const std::string message = std::to_string(count) + " image buffers of " + std::to_string(payload) +
                                    " bytes do not fit into the memory of this machine.";
        CAM_TRACE(4, "SetImageBufferCount", message);
        throw NoImageBufferException(message.c_str());
    }
    {
        // Under bufferMutex an unchanged count returns at once. In user buffer mode the count is
        // only stored: the stream is not rebuilt, since its buffers are the user's.
        ScopedLock<OwnedMutex> lock(c.bufferMutex);
        if (count == c.imageBufferCount) {
            return *this;
        }
        if (c.userBufferMode) {
            c.imageBufferCount = count;
            return *this;
        }
    }
    // bufferMutex is not held across the stop and start. The new count is stored between them, so
    // the restart builds its buffers with it.
    c.StopStreaming(false);
    {
        ScopedLock<OwnedMutex> lock(c.bufferMutex);
        c.imageBufferCount = count;
    }
    c.StartStreaming(false);
    return *this;
}

std::uint64_t CamBase::GetImageBufferCount() {
    const std::shared_ptr<CameraConnector> connector = camData->Connector();
    CameraConnector& c = *connector;
    ScopedLock<OwnedMutex> lock(c.bufferMutex);
    // In user buffer mode the answer is the number of added user buffers, not the stored count: 10
    // stored with 3 buffers added gives 3.
    if (c.userBufferMode) {
        std::uint64_t result = c.userBuffers.size();
        CAM_TRACE(2, "GetImageBufferCount", "user buffers: " + std::to_string(result));
        return result;
    }
    CAM_TRACE(2, "GetImageBufferCount", "internal buffers: " + std::to_string(c.imageBufferCount));
    return c.imageBufferCount;
}

CamBase& CamBase::SetImageBufferCycleCount(std::uint64_t count) {
    CAM_TRACE(2, "SetImageBufferCycleCount", "Called with " + std::to_string(count));
    // Zero and one both become 1.
    if (count < 2) {
        count = 1;
    }
    camData->Connector()->SetImageBufferCycleCount(count);
    return *this;
}

std::uint64_t CamBase::GetImageBufferCycleCount() {
    CAM_TRACE(2, "GetImageBufferCycleCount", "Called");
    const std::shared_ptr<CameraConnector> connector = camData->Connector();
    CameraConnector& c = *connector;
    // The cycle count is read under queueMutex, the lock of the image queue.
    ScopedLock<CameraConnector::BoostMutex> lock(c.queueMutex);
    return c.imageBufferCycleCount;
}

CamBase& CamBase::SetSynchronFeatureMode(bool enable) {
    CAM_TRACE(2, "SetSynchronFeatureMode", std::string("Called with ") + TraceBool(enable));
    // The two mode flags are written and read on the connector with no lock taken here.
    camData->Connector()->synchronFeatureMode = enable;
    return *this;
}

bool CamBase::GetSynchronFeatureMode() {
    CAM_TRACE(2, "GetSynchronFeatureMode", "Called");
    return camData->Connector()->synchronFeatureMode;
}

CamBase& CamBase::SetAdjustFeatureValueMode(bool enable) {
    CAM_TRACE(2, "SetAdjustFeatureValueMode", std::string("Called with ") + TraceBool(enable));
    camData->Connector()->adjustFeatureValueMode = enable;
    return *this;
}

bool CamBase::GetAdjustFeatureValueMode() {
    CAM_TRACE(2, "GetAdjustFeatureValueMode", "Called");
    return camData->Connector()->adjustFeatureValueMode;
}

// ---------------------------------------------------------------- chunks and events

namespace {

// The entry names of a selector feature, in the order of its entry list; empty without it.
std::shared_ptr<ZylStringList> NamesFromSelector(CamBase& camera, const char* selector) {
    auto list = std::make_shared<ZylStringList>();
    // A missing or unreadable selector gives an empty list.
    if (!camera.HasFeature(selector) || !camera.IsReadable(selector)) {
        return list;
    }
    const FeatureList& entries = camera.GetFeature(selector).GetEnumValueList();
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        list->push_back((*it).GetName());
    }
    return list;
}

}  // namespace

// The connector's name lists are filled once, as whole lists: a list handed out never changes.
const ZylStringList& CamBase::GetAvailableChunks() {
    const std::shared_ptr<CameraConnector> connector = camData->Connector();
    CameraConnector& c = *connector;
    // Only an empty stored list is refilled. The read list and the fresh names both go to
    // PublishAvailableChunks, and its returned list is the one handed out. A camera without
    // ChunkSelector stays empty, so it is asked again on every call.
    std::shared_ptr<ZylStringList> list = c.GetAvailableChunks();
    if (list->size() == 0) {
        list = c.PublishAvailableChunks(list, NamesFromSelector(*this, "ChunkSelector"));
    }
    return camData->handedOut.Names(list);
}

const ZylStringList& CamBase::GetAvailableEvents() {
    const std::shared_ptr<CameraConnector> connector = camData->Connector();
    CameraConnector& c = *connector;
    std::shared_ptr<ZylStringList> list = c.GetAvailableEvents();
    if (list->size() == 0) {
        list = c.PublishAvailableEvents(list, NamesFromSelector(*this, "EventSelector"));
    }
    return camData->handedOut.Names(list);
}

const ZylStringList& CamBase::GetEnabledEvents() {
    // A new list is built on each call and published to the connector.
    auto list = std::make_shared<ZylStringList>();
    if (HasFeature("EventSelector") && IsReadable("EventSelector")) {
        Feature& selector = GetFeature("EventSelector");
        // Each entry is selected in turn to read its EventNotification; the selector value from
        // before is written back afterwards.
        std::int64_t remembered = selector.GetInt();
        const FeatureList& entries = selector.GetEnumValueList();
        for (auto it = entries.begin(); it != entries.end(); ++it) {
            Feature& entry = *it;
            selector.SetInt(entry.GetInt());
            // Any notification value other than "Off" counts as enabled.
            if (ZylString(GetFeature("EventNotification").GetString()) != "Off") {
                list->push_back(entry.GetName());
            }
        }
        selector.SetInt(remembered);
    }
    camData->Connector()->PublishEnabledEvents(list);
    return camData->handedOut.Names(list);
}

CamBase& CamBase::EnableChunk(const ZylString& name) {
    // With a name, that chunk is selected and enabled. With an empty name, one stack write enables
    // every readable selector entry.
    const bool named = name.length() != 0;
    if (HasFeature("ChunkEnable") && HasFeature("ChunkSelector") && IsWritable("ChunkEnable")) {
        if (named) {
            GetFeature("ChunkSelector").SetString(name);
            GetFeature("ChunkEnable").SetBool(true);
        } else {
            FeatureStack stack;
            const FeatureList& entries = GetFeature("ChunkSelector").GetEnumValueList();
            for (auto it = entries.begin(); it != entries.end(); ++it) {
                Feature& entry = *it;
                if (entry.IsReadable()) {
                    stack.Add("ChunkSelector", entry.GetInt());
                    stack.Add("ChunkEnable", true);
                }
            }
            WriteFeatureStack(stack);
        }
    }
    // ChunkModeActive is set when the camera has it. Without it only a named call fails, so
    // EnableChunk("") on a camera with no chunk features does nothing.
    if (HasFeature("ChunkModeActive")) {
        SetFeature("ChunkModeActive", true);
    } else if (named) {
        throw FeatureAccessException("Camera does not support chunk mode");
    }
    return *this;
}

CamBase& CamBase::DisableChunk(const ZylString& name) {
    bool stillEnabled = false;
    if (HasFeature("ChunkEnable") && HasFeature("ChunkSelector") && IsWritable("ChunkEnable")) {
        Feature& selector = GetFeature("ChunkSelector");
        const FeatureList& entries = selector.GetEnumValueList();
        // After disabling the named chunk, the readable entries are scanned for one still enabled.
        // The scan leaves the selector on the first enabled entry found, or on the last readable
        // one.
        if (name.length() != 0) {
            selector.SetString(name);
            GetFeature("ChunkEnable").SetBool(false);
            for (auto it = entries.begin(); it != entries.end(); ++it) {
                Feature& entry = *it;
                if (!entry.IsReadable()) {
                    continue;
                }
                selector.SetInt(entry.GetInt());
                if (GetFeature("ChunkEnable").GetBool()) {
                    stillEnabled = true;
                    break;
                }
            }
        } else {
            // An empty name disables every readable entry in one stack write, so stillEnabled
            // stays false.
            FeatureStack stack;
            for (auto it = entries.begin(); it != entries.end(); ++it) {
                Feature& entry = *it;
                if (entry.IsReadable()) {
                    stack.Add("ChunkSelector", entry.GetInt());
                    stack.Add("ChunkEnable", false);
                }
            }
            WriteFeatureStack(stack);
        }
    }
    if (HasFeature("ChunkModeActive")) {
        // Chunk mode stays on only while some chunk is still enabled.
        SetFeature("ChunkModeActive", stillEnabled);
    }
    return *this;
}

CamBase& CamBase::EnableEvent(const ZylString& name, std::uint32_t queueSize) {
    GetFeature("EventSelector").SetString(name);
    Feature& notification = GetFeature("EventNotification");
    bool hasOn = false;
    const FeatureList& entries = notification.GetEnumValueList();
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        // "On" is used when the notification feature offers it, otherwise "GigEVisionEvent".
        if (ZylString((*it).GetName()) == "On") {
            hasOn = true;
            break;
        }
    }
    notification.SetString(hasOn ? "On" : "GigEVisionEvent");
    // The connector stores the queue size for this event name.
    camData->Connector()->SetEventQueueSize(name.c_str(), queueSize);
    return *this;
}

CamBase& CamBase::DisableEvent(const ZylString& name) {
    // Only the camera side is switched off; the connector's queue size for the name is left as it
    // was.
    GetFeature("EventSelector").SetString(name);
    GetFeature("EventNotification").SetString("Off");
    return *this;
}

ZylEvent CamBase::GetEvent(const ZylString& name, std::uint32_t timeout) {
    CAM_TRACE(2, "GetEvent", std::string(" Called with ") + name.c_str() + ", " + std::to_string(timeout));
    std::shared_ptr<EventInternal> event = camData->Connector()->GetEvent(name.c_str(), timeout);
    // No event within the timeout gives an empty ZylEvent, not an exception.
    return event ? ZylEvent(*event) : ZylEvent();
}

CamBase& CamBase::ClearEvents(const ZylString& name) {
    CAM_TRACE(2, "ClearEvents", std::string("Called with ") + name.c_str());
    camData->Connector()->ClearEvents(name.c_str());
    return *this;
}

CamBase& CamBase::EnableEventCallback(const ZylEventCallback& callback, const ZylString& name) {
    CAM_TRACE(2, "EnableEventCallback",
              "Called with ZylEventCallback @ " + TracePointer(&callback) + " for '" + name.c_str() + "'");
    // The connector is given the address of the caller's callback object; no copy is made here.
    camData->Connector()->EnableEventCallback(const_cast<ZylEventCallback*>(&callback), name.c_str());
    return *this;
}

CamBase& CamBase::DisableEventCallback(const ZylString& name) {
    CAM_TRACE(2, "DisableEventCallback", "Called");
    camData->Connector()->DisableEventCallback(name.c_str());
    return *this;
}

ZylEvent CamBase::GetPnPEvent(std::uint32_t timeout) {
    CAM_TRACE(2, "GetPnPEvent", "Called with " + std::to_string(timeout));
    // As with GetEvent, an empty ZylEvent means no event arrived within the timeout.
    std::shared_ptr<EventInternal> event = camData->Connector()->GetPnPEvent(timeout);
    return event ? ZylEvent(*event) : ZylEvent();
}

CamBase& CamBase::ClearPnPEvents() {
    CAM_TRACE(2, "ClearPnPEvents", "Called");
    camData->Connector()->ClearPnPEvents();
    return *this;
}

CamBase& CamBase::EnablePnPEventCallback(const ZylEventCallback& callback) {
    CAM_TRACE(2, "EnablePnPEventCallback", "Called with ZylEventCallback @ " + TracePointer(&callback));
    camData->Connector()->EnablePnPEventCallback(const_cast<ZylEventCallback*>(&callback));
    return *this;
}

CamBase& CamBase::DisablePnPEventCallback() {
    CAM_TRACE(2, "DisablePnPEventCallback", "Called");
    camData->Connector()->DisablePnPEventCallback();
    return *this;
}

// ---------------------------------------------------------------- description

CamInfo CamBase::GetInfo() const {
    const std::shared_ptr<CameraConnector> connector = camData->Connector();
    CameraConnector& c = *connector;
    // Not connected gives an empty description without taking stateMutex.
    if (!c.connected) {
        return CamInfoInternal();
    }
    ScopedLock<OwnedMutex> lock(c.stateMutex);
    // Offline or in update mode the device is not asked: the stored description is given.
    if (c.device == nullptr || c.updateMode || !c.online) {
        return *c.camInfo;
    }
    CamInfoInternal info;
    // Otherwise a fresh description is read from the device while stateMutex is still held.
    info.Connect(c.device);
    return info;
}

// The utilities are built over this object's own camData.
CamUtils CamBase::GetUtils() const { return CamUtils(camData); }

ZylString CamBase::GetLibraryVersion() {
    // The trace has no connector label and no object pointer, because the call depends on neither.
    VIREON_TRACE(2, std::string(), "Vireon::CamBase::GetLibraryVersion", nullptr, "1.6.0");
    return ZylString("1.6.0");
}

}  // namespace Vireon
