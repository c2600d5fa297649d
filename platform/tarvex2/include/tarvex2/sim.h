#pragma once

// Control API of the simulated camera world. For tests, examples and benchmarks only:
// vireon_core itself never includes this header.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tarvex2/Export.h"

namespace TARVEX2 {

class Device;

namespace Sim {

// Environment variable naming a JSON world file, read when the world is first used.
constexpr const char* kWorldEnvironmentVariable = "TARVEX2_SIM_WORLD";

struct SubnetSpec {
    std::string ip;    // dotted IPv4 of the interface in that subnet
    std::string mask;  // dotted subnet mask
};

struct ProducerSpec {
    std::string tlType = "U3V";
    std::string vendor = "Harlok";
    std::string path;         // default: /opt/<vendor>/<tlType>.cti (the producer's key)
    std::string displayName;  // default: "<vendor> <tlType> Producer"
    std::string model;
    std::string version = "1.0";
    int64_t streamSocketSize = 0; // > 0: the system node "StreamSocketSize"
};

struct InterfaceSpec {
    std::string id;           // default: "<producer path>::if<n>"
    std::string displayName;  // default: the id
    std::string tlType;       // default: the producer's
    std::vector<SubnetSpec> subnets; // GigE Vision interfaces
};

// An extra or changed node of a device's remote node map.
struct NodeSpec {
    std::string name;
    std::string type = "IInteger";  // "IInteger", "IFloat", "IBoolean", "IString", "ICommand", "IEnumeration", "IRegister", "ICategory"
    std::string access = "RW";      // "RW", "RO", "WO", "NA", "NI"
    std::string value;              // initial value as text
    std::string min, max, inc;      // numeric limits as text (optional)
    std::string unit;
    std::string description;
    std::string displayName;
    std::string visibility;
    std::string representation;
    std::vector<std::pair<std::string, int64_t>> entries; // enumeration entries
    std::vector<std::string> children;                    // category children
    std::vector<std::string> selects;                     // nodes this selector selects
    uint64_t address = 0, length = 0;                     // register in the memory space
    std::string category;  // category to add the node to (optional)
};

struct DeviceSpec {
    std::string id;          // GenTL id; default "<vendor>-<serial>"
    std::string model = "HL-Cam";
    std::string serial;      // required
    std::string vendor = "Harlok";
    std::string userId;
    std::string tlType;      // default: the interface's
    std::string kind = "mono"; // standard camera: "mono" or "bayer"
    std::string accessStatus = "RW"; // "RW" free; "Busy" opened by another application; "RO"; "NoAccess"
    std::string firmwareVersion = "1.0.0";
    // GigE Vision
    std::string mac, ip, subnetMask, gateway;
    // USB3 Vision
    std::string guid, portId;
    bool usb3Port = true;    // false: "UsbSpecSupported" is false (USB2 port)
    bool dmaSupport = true;
    int64_t usbFileDescriptor = 0;
    unsigned discoveryDelayMs = 0;
    int64_t sensorWidth = 640, sensorHeight = 480;
    double frameRate = 30.0;
    uint64_t memorySize = 65536;
    // The maker's chunk block: "ChunkSelector" offers "FreeformatHeader2"; while chunk mode is on and
    // that chunk is enabled, every buffer starts with the 256-byte block (images follow it) and the
    // camera has "GainRaw" selected by "GainSelector" (entries "All", "Red", "Green", "Blue" added).
    bool makerChunks = false;
    // Files behind the SFNC file access features: name, initial content, maximum size. Default: one
    // empty "UserData" file of at most 4096 bytes.
    struct File {
        std::string name;
        std::vector<unsigned char> content;
        uint64_t maxSize = 4096;
    };
    std::vector<File> files = {File{"UserData", {}, 4096}};
    std::vector<NodeSpec> nodes;
};

// --- Worlds ---------------------------------------------------------------------------------
// Replacing the world retires every producer, interface and device of the old one: their
// objects stay allocated (pointers held elsewhere stay safe), but they are closed, unplugged and
// no longer listed.
TARVEX2_API void ResetWorld();              // an empty world
TARVEX2_API void LoadDefaultWorld();
// Both raise Exceptions::InvalidWorldException (source, place in the document, reason) for a
// world that cannot be built; the old world is gone then.
TARVEX2_API void LoadWorldJson(const std::string& json);
TARVEX2_API void LoadWorldFile(const std::string& path);

// Returns the producer's path (its key).
TARVEX2_API std::string AddProducer(const ProducerSpec& spec);
// Returns the interface id.
TARVEX2_API std::string AddInterface(const std::string& producerPath, const InterfaceSpec& spec);
// Returns the device id.
TARVEX2_API std::string AddDevice(const std::string& interfaceId, const DeviceSpec& spec);

// The consumer object of a device of the current world (null when unknown).
TARVEX2_API Device* FindDevice(const std::string& deviceId);

// --- Plug and play ----------------------------------------------------------------------------
TARVEX2_API void Unplug(const std::string& deviceId);
TARVEX2_API void Replug(const std::string& deviceId);
TARVEX2_API bool IsPlugged(const std::string& deviceId);
// Another application has the device open: its access status is "Busy" and Open fails.
TARVEX2_API void SetOpenedByOther(const std::string& deviceId, bool opened);
TARVEX2_API void SetDiscoveryDelay(const std::string& deviceId, unsigned delayMs);

// --- Device events ----------------------------------------------------------------------------
// Queues a device event (dropped unless events are registered on the device).
TARVEX2_API void FireDeviceEvent(const std::string& deviceId, const std::string& name, uint64_t id,
                                 uint64_t timestamp = 0, const std::vector<unsigned char>& data = {});
// Events whose handler call has returned, for tests that wait for delivery.
TARVEX2_API uint64_t DeliveredDeviceEvents(const std::string& deviceId);

// --- Nodes --------------------------------------------------------------------------------------
enum class NodeScope { Remote, DeviceModule };
// Forces an access mode ("RW", "RO", "WO", "NA", "NI"); "" returns to the node's own mode.
// "Name/Entry" addresses an enumeration entry ("NA" makes it unavailable, "" available).
TARVEX2_API void SetNodeAccessMode(const std::string& deviceId, const std::string& node, const std::string& mode,
                                   NodeScope scope = NodeScope::Remote);
// Sets a value as text, bypassing access modes and limits checks of the caller's view.
TARVEX2_API void SetNodeValue(const std::string& deviceId, const std::string& node, const std::string& value,
                              NodeScope scope = NodeScope::Remote);
TARVEX2_API std::string GetNodeValue(const std::string& deviceId, const std::string& node,
                                     NodeScope scope = NodeScope::Remote);
// Adds a node to a device's remote node map, or changes the node of that name.
TARVEX2_API void AddNode(const std::string& deviceId, const NodeSpec& spec);

// --- Files on the camera ------------------------------------------------------------------------
TARVEX2_API std::vector<unsigned char> GetCameraFile(const std::string& deviceId, const std::string& file);
TARVEX2_API void SetCameraFile(const std::string& deviceId, const std::string& file,
                               const std::vector<unsigned char>& content);
// How a device's file access behaves, for tests of a consumer's transfers.
struct FileAccessBehaviour {
    uint64_t bufferLength = 256; // length of "FileAccessBuffer" (at most 256; 0: nothing can be moved)
    uint64_t transferLimit = 0;  // > 0: a read or write moves at most this many bytes ("FileOperationResult")
    int64_t reportedSize = -1;   // >= 0: "FileSize" reports this for every file
};
TARVEX2_API void SetFileAccessBehaviour(const std::string& deviceId, const FileAccessBehaviour& behaviour);

// --- Firmware update --------------------------------------------------------------------------------
struct FirmwareReport {
    bool updateMode = false;     // GenericFirmwareUpdate::EnableUpdateMode is on
    bool updateModeFlag = false; // the flag of the last GenericFirmwareUpdate::EnableUpdateMode
    uint64_t updatesApplied = 0;
    std::string version;         // "DeviceFirmwareVersion"
};
TARVEX2_API FirmwareReport GetFirmwareReport(const std::string& deviceId);

// --- Stacked writes -------------------------------------------------------------------------------
struct StackReport {
    uint64_t started = 0;      // StartStacking calls so far
    bool active = false;
    bool lastReplace = false;
    bool lastCommitted = false;
    bool lastCancelled = false;
    uint64_t lastWrites = 0;   // node writes in the last finished stack
};
TARVEX2_API StackReport GetStackReport(const std::string& deviceId);

// --- Streams and frames ---------------------------------------------------------------------------
// Where the frames of a device's stream come from: the camera (free-running at
// "AcquisitionFrameRate", or one frame per software trigger while "TriggerMode" of "FrameStart"
// is "On"), or only PushFrame.
enum class FrameSource { Camera, Pushed };
TARVEX2_API void SetFrameSource(const std::string& deviceId, FrameSource source);

// Buffer layout of a device's stream: one entry per segment, the number of images in it (each of
// the camera's current image format). Default {1}: one segment with one image.
TARVEX2_API void SetBufferLayout(const std::string& deviceId, const std::vector<uint32_t>& imagesPerSegment);
// "PayloadSize" reports this many bytes beyond the segments of the layout (default 0), as a
// camera that pads its payload does; the segments and what is filled into them stay as they are.
TARVEX2_API void SetPayloadPadding(const std::string& deviceId, uint64_t bytes);

struct FrameSpec {
    bool incomplete = false;            // the buffer is marked incomplete
    bool genDC = false;                 // payload type "GenDC" even when "GenDCStreamingMode" is off
    bool jpeg = false;                  // image type "Jpeg"; `data` is the compressed image
    bool chunks = false;                // chunk data even when "ChunkModeActive" is off
    // Bytes written from the start of the payload instead of the pattern; they run on from
    // segment to segment in payload order (a JPEG stays in the first segment).
    std::vector<unsigned char> data;
    uint64_t timestamp = 0;             // 0: the device clock
};
// Fills the oldest queued buffer of the device's grabbing stream at once. False when the stream
// does not grab or no buffer is queued (the frame is lost then).
TARVEX2_API bool PushFrame(const std::string& deviceId, const FrameSpec& frame = FrameSpec());

struct StreamReport {
    uint64_t delivered = 0;     // frames filled into buffers
    uint64_t lost = 0;          // frames without a queued buffer
    uint64_t incomplete = 0;
    uint64_t announced = 0;     // buffers announced now
    uint64_t queued = 0;        // buffers in the input queue now
    uint64_t awaitingDelivery = 0;
    bool grabbing = false;
    bool cameraRunning = false; // "AcquisitionStart" executed and not stopped
};
TARVEX2_API StreamReport GetStreamReport(const std::string& deviceId);

// --- Fault injection and call counting -------------------------------------------------------------
// Call names are "<Class>::<Method>" of the consumer API ("Device::Open", "Node::GetInt",
// "DataStream::StartAcquisitionContinuous"). The object is the device id, interface id,
// producer path, stream id or node name; empty means any. times < 0: fail every time.
TARVEX2_API void FailCall(const std::string& call, int times = -1, const std::string& object = "");
// Slows the next `times` calls (every call for a negative count) down: each sleeps `delayMs` before it
// runs, as in a busy library, and then runs (or fails, when FailCall armed it). The object narrows it
// as for FailCall. With callingThreadOnly only the calls of the thread that asks for it are slowed,
// so a test can slow one thread's calls while other threads make the same calls. Asking again for
// the same call, object and thread replaces the slow-down.
TARVEX2_API void SlowCall(const std::string& call, uint32_t delayMs, int times = -1, const std::string& object = "",
                          bool callingThreadOnly = false);
// Ends every armed failure and slow-down.
TARVEX2_API void ClearFaults();
TARVEX2_API uint64_t CallCount(const std::string& call, const std::string& object = "");
TARVEX2_API void ResetCallCounts();

} // namespace Sim
} // namespace TARVEX2
