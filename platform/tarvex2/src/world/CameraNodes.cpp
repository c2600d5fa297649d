// The standard virtual camera: remote node map (SFNC features) and device module.
#include <algorithm>
#include <chrono>

#include "nodes/NodeMapBuilder.h"
#include "nodes/NodeText.h"
#include "stream/PixelFormats.h"
#include "stream/StreamSet.h"
#include "world/World.h"
#include "stream/Stream.h"

namespace TARVEX2::detail {

namespace {

// Entry values are the raw integers the nodes store; the fire lambda in BuildStandardCamera relies
// on FrameStart being 3.
const EntryList kTriggerSelectors = {
    {"AcquisitionStart", 0}, {"AcquisitionEnd", 1}, {"AcquisitionActive", 2}, {"FrameStart", 3},
    {"FrameEnd", 4}, {"FrameActive", 5}, {"FrameBurstStart", 6}, {"FrameBurstEnd", 7},
    {"FrameBurstActive", 8}, {"LineStart", 9}, {"ExposureStart", 10}, {"ExposureEnd", 11},
    {"ExposureActive", 12}, {"MultiSlopeExposureLimit1", 13}};

// Software is 0 and SoftwareSignal0 to SoftwareSignal2 are 4 to 6, so SoftwareSignalPulse can map
// signal index n to source 4 + n.
const EntryList kTriggerSources = {
    {"Software", 0}, {"Line0", 1}, {"Line1", 2}, {"Line2", 3},
    {"SoftwareSignal0", 4}, {"SoftwareSignal1", 5}, {"SoftwareSignal2", 6}};

// Shared by ExposureAuto, GainAuto and BalanceWhiteAuto; ExposureTime turns read-only while
// ExposureAuto holds Continuous, value 2.
const EntryList kAutoModes = {{"Off", 0}, {"Once", 1}, {"Continuous", 2}};

// Turns dotted text into the integer an address node stores, so nodes can be built inline; v
// starts at 0 and ParseIpv4's return value is discarded.
int64_t Ipv4(const std::string& text)
{
    int64_t v = 0;
    ParseIpv4(text, v);
    return v;
}

// Same as Ipv4 for colon-separated MAC text: v starts at 0 and ParseMac's return value is
// discarded.
int64_t Mac(const std::string& text)
{
    int64_t v = 0;
    ParseMac(text, v);
    return v;
}

void ReadOnly(NodeImpl& node) { node.baseAccess = "RO"; }

} // namespace

// Fills the device's remote node store, grouping nodes under the b.Category call that precedes
// them. Several nodes get lambdas holding raw pointers to other nodes, the store or the device,
// which are read when the node is used, so those objects must stay at the same address for the
// life of the store.
void BuildStandardCamera(DeviceImpl& device)
{
    const Sim::DeviceSpec& spec = device.Spec();
    NodeMapBuilder b(device.remote);
    NodeStore& store = device.remote;
    // Only GEV devices get the address, packet-size and GigEVisionEvent nodes below.
    const bool gev = spec.tlType == "GEV";

    NodeImpl& root = b.Category("Root");
    // All nine top-level categories are created up front, so Root lists them in this order
    // whenever each one is filled.
    for (const char* name : {"DeviceControl", "DeviceInformation", "ImageFormatControl", "AcquisitionControl",
                             "AnalogControl", "TransportLayerControl", "ChunkDataControl", "EventControl",
                             "UserSetControl"})
        root.children.Add(&store.Create(name, NodeType::Category));

    // --- Device information and control.
    b.Category("DeviceInformation");
    ReadOnly(b.Text("DeviceVendorName", spec.vendor, "RO"));
    ReadOnly(b.Text("DeviceModelName", spec.model, "RO"));
    ReadOnly(b.Text("DeviceSerialNumber", spec.serial, "RO"));
    ReadOnly(b.Text("DeviceID", spec.serial, "RO"));
    ReadOnly(b.Text("DeviceFirmwareVersion", spec.firmwareVersion, "RO"));
    ReadOnly(b.Text("DeviceVersion", "1.0", "RO"));
    ReadOnly(b.Text("DeviceManufacturerInfo", spec.vendor + " simulated camera", "RO"));
    // DeviceUserID is the one writable text in this group, with maxLength 64.
    NodeImpl& userId = b.Text("DeviceUserID", spec.userId);
    userId.maxLength = 64;
    NodeImpl& temperature = b.Float("DeviceTemperature", 42.5, -40.0, 125.0, "C");
    ReadOnly(temperature);
    b.Enumeration("DeviceScanType", {{"Areascan", 0}}, "Areascan");
    // The information nodes are also linked under DeviceControl, so the same node objects appear
    // in both categories; the loop runs over Snapshot() rather than over the live list.
    NodeImpl& deviceControl = *store.Find("DeviceControl");
    for (NodeImpl* n : store.Find("DeviceInformation")->children.Snapshot())
        deviceControl.children.Add(n);
    if (gev) {
        b.Category("DeviceControl");
        // The upper bounds are 48 bits for a MAC and 32 bits for IPv4, and representation tells
        // clients how to show the integer.
        NodeImpl& mac = b.Integer("GevMACAddress", Mac(spec.mac), 0, 0xFFFFFFFFFFFFLL);
        mac.representation = "MACAddress";
        ReadOnly(mac);
        NodeImpl& ip = b.Integer("GevCurrentIPAddress", Ipv4(spec.ip), 0, 0xFFFFFFFFLL);
        ip.representation = "IPV4Address";
        ReadOnly(ip);
        NodeImpl& mask = b.Integer("GevCurrentSubnetMask", Ipv4(spec.subnetMask), 0, 0xFFFFFFFFLL);
        mask.representation = "IPV4Address";
        ReadOnly(mask);
        NodeImpl& gateway = b.Integer("GevCurrentDefaultGateway", Ipv4(spec.gateway), 0, 0xFFFFFFFFLL);
        gateway.representation = "IPV4Address";
        ReadOnly(gateway);
    }
    b.Category("DeviceControl");
    // The latch counts nanoseconds from this moment, when the node map is built.
    auto start = std::chrono::steady_clock::now();
    NodeImpl& latchValue = b.Integer("TimestampLatchValue", 0, 0, INT64_MAX);
    ReadOnly(latchValue);
    NodeImpl* latchPtr = &latchValue;
    // The command writes through SetRaw, which lets the client-read-only value node change; a
    // latch 2.5 s after the build stores 2500000000.
    b.Command("TimestampLatch", [latchPtr, start] {
        NodeValue v;
        v.i = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
        latchPtr->SetRaw(v);
    });
    b.Register("hlUserData", 0x1000, 16).description = "Sixteen bytes of user data in the camera's memory.";

    // --- Image format.
    b.Category("ImageFormatControl");
    // Minimum, maximum and value are all the sensor size, so these nodes report a fixed number.
    ReadOnly(b.Integer("SensorWidth", spec.sensorWidth, spec.sensorWidth, spec.sensorWidth));
    ReadOnly(b.Integer("SensorHeight", spec.sensorHeight, spec.sensorHeight, spec.sensorHeight));
    ReadOnly(b.Integer("WidthMax", spec.sensorWidth, spec.sensorWidth, spec.sensorWidth));
    ReadOnly(b.Integer("HeightMax", spec.sensorHeight, spec.sensorHeight, spec.sensorHeight));
    // Width steps by 8 from 16 and Height steps by 2 from 8; the offsets use the same steps.
    NodeImpl& width = b.Integer("Width", spec.sensorWidth, 16, spec.sensorWidth, 8);
    NodeImpl& height = b.Integer("Height", spec.sensorHeight, 8, spec.sensorHeight, 2);
    NodeImpl& offsetX = b.Integer("OffsetX", 0, 0, 0, 8);
    NodeImpl& offsetY = b.Integer("OffsetY", 0, 0, 0, 2);
    width.unit = height.unit = offsetX.unit = offsetY.unit = "px";
    const int64_t sensorW = spec.sensorWidth, sensorH = spec.sensorHeight;
    NodeImpl *w = &width, *h = &height, *ox = &offsetX, *oy = &offsetY;
    // Each size and its offset cap each other against the sensor. With a 1280-wide sensor and
    // Width 1280, OffsetX can only be 0; after Width is set to 640, OffsetX may reach 640, and
    // that OffsetX then limits Width to 1280 - OffsetX.
    width.computeIntMax = [sensorW, ox] { return sensorW - ox->Current().i; };
    height.computeIntMax = [sensorH, oy] { return sensorH - oy->Current().i; };
    offsetX.computeIntMax = [sensorW, w] { return sensorW - w->Current().i; };
    offsetY.computeIntMax = [sensorH, h] { return sensorH - h->Current().i; };
    EntryList formats;
    // CameraPixelFormats must return at least one name and each name must be known to
    // FindPixelFormat, because ->code and formats.front() are used unchecked.
    for (const std::string& name : CameraPixelFormats(spec.kind))
        formats.emplace_back(name, FindPixelFormat(name)->code);
    NodeImpl& pixelFormat = b.Enumeration("PixelFormat", formats, formats.front().first);
    b.Boolean("ReverseX", false);
    b.Boolean("ReverseY", false);
    b.Enumeration("TestPattern", {{"Off", 0}, {"GreyHorizontalRamp", 1}, {"GreyDiagonalRampMoving", 2}},
                  "GreyDiagonalRampMoving");
    // These five shape the frame layout, so they are flagged lockedWhileStreaming.
    for (NodeImpl* n : {&width, &height, &offsetX, &offsetY, &pixelFormat})
        n->lockedWhileStreaming = true;

    // --- Acquisition.
    b.Category("AcquisitionControl");
    b.Enumeration("AcquisitionMode", {{"Continuous", 0}, {"SingleFrame", 1}, {"MultiFrame", 2}}, "Continuous")
        .lockedWhileStreaming = true;
    // The acquisition commands reach the device's StreamSet when they are executed, not when they
    // are built.
    DeviceImpl* dev = &device;
    b.Command("AcquisitionStart", [dev] { dev->streams->AcquisitionStart(); });
    b.Command("AcquisitionStop", [dev] { dev->streams->AcquisitionStop(); });
    b.Command("AcquisitionAbort", [dev] { dev->streams->AcquisitionStop(); });
    b.Integer("AcquisitionFrameCount", 1, 1, 65535);
    b.Boolean("AcquisitionFrameRateEnable", true);
    b.Float("AcquisitionFrameRate", spec.frameRate, 1.0, 2000.0, "Hz");
    b.Enumeration("ExposureMode", {{"Timed", 0}}, "Timed");
    NodeImpl& exposure = b.Float("ExposureTime", 10000.0, 10.0, 1000000.0, "us");
    NodeImpl& exposureAuto = b.Enumeration("ExposureAuto", kAutoModes, "Off");
    NodeImpl* autoPtr = &exposureAuto;
    // ExposureTime is read-only while ExposureAuto is Continuous (2) and writable for Off and
    // Once.
    exposure.dynamicAccess = [autoPtr] { return autoPtr->Current().i == 2 ? std::string("RO") : std::string("RW"); };
    b.Enumeration("TriggerSelector", kTriggerSelectors, "FrameStart");
    b.Enumeration("TriggerMode", {{"Off", 0}, {"On", 1}}, "Off");
    b.Enumeration("TriggerSource", kTriggerSources, "Software");
    b.Enumeration("TriggerActivation", {{"RisingEdge", 0}, {"FallingEdge", 1}}, "RisingEdge");
    b.Float("TriggerDelay", 0.0, 0.0, 1000000.0, "us");
    // The node is fetched back from the builder so the lambda below holds the stored selector
    // node.
    NodeImpl& triggerSelector = b.Node("TriggerSelector");
    NodeImpl* selectorPtr = &triggerSelector;
    NodeStore* storePtr = &store;
    // A software trigger fires a frame when the frame-start trigger is on and listens to software.
    auto fire = [dev, storePtr](int64_t source) {
        NodeImpl* mode = storePtr->Find("TriggerMode");
        NodeImpl* src = storePtr->Find("TriggerSource");
        NodeImpl* sel = storePtr->Find("TriggerSelector");
        // TriggerMode and TriggerSource are selected by TriggerSelector, so the selector is moved
        // to FrameStart (3) to read their FrameStart values and then restored with SetRaw, leaving
        // the user's selector as it was.
        const NodeValue saved = sel->Current();
        NodeValue frameStart;
        frameStart.i = 3;
        sel->SetRaw(frameStart);
        // Fires only when, for FrameStart, the mode is On (1) and the source equals the caller's;
        // SoftwareSignalPulse with SoftwareSignal1 passes 5 and fires only if TriggerSource is
        // SoftwareSignal1.
        const bool on = mode->Current().i == 1 && src->Current().i == source;
        sel->SetRaw(saved);
        if (on)
            dev->streams->SoftwareTrigger();
    };
    b.Command("TriggerSoftware", [fire, selectorPtr] {
        // TriggerSoftware acts only while the user's selector is on FrameStart; under any other
        // selector it does nothing.
        if (selectorPtr->Current().i == 3)
            fire(0);
    });
    b.Select("TriggerSelector", {"TriggerMode", "TriggerSource", "TriggerActivation", "TriggerDelay", "TriggerSoftware"});
    NodeImpl& signalSelector =
        b.Enumeration("SoftwareSignalSelector", {{"SoftwareSignal0", 0}, {"SoftwareSignal1", 1}, {"SoftwareSignal2", 2}},
                      "SoftwareSignal0");
    NodeImpl* signalPtr = &signalSelector;
    b.Command("SoftwareSignalPulse", [fire, signalPtr] { fire(4 + signalPtr->Current().i); });
    b.Select("SoftwareSignalSelector", {"SoftwareSignalPulse"});

    // --- Analog.
    b.Category("AnalogControl");
    b.Enumeration("GainSelector", {{"All", 0}, {"AnalogAll", 1}, {"DigitalAll", 2}}, "All");
    b.Float("Gain", 0.0, 0.0, 24.0, "dB");
    b.Select("GainSelector", {"Gain"});
    // makerChunks cameras add colour gain channels 3 to 5, a GainRaw node that is also selected by
    // GainSelector, and BlackLevelRaw.
    if (spec.makerChunks) {
        b.AddEntry("GainSelector", "Red", 3);
        b.AddEntry("GainSelector", "Green", 4);
        b.AddEntry("GainSelector", "Blue", 5);
        b.Integer("GainRaw", 32, 0, 1023);
        b.Select("GainSelector", {"GainRaw"});
        b.Integer("BlackLevelRaw", 16, 0, 255);
    }
    b.Enumeration("GainAuto", kAutoModes, "Off");
    b.Float("BlackLevel", 0.0, 0.0, 100.0);
    b.Float("Gamma", 1.0, 0.25, 4.0);
    // Balance-ratio nodes exist only for Bayer sensors, one ratio per colour selected by
    // BalanceRatioSelector.
    if (spec.kind == "bayer") {
        b.Enumeration("BalanceRatioSelector", {{"Red", 0}, {"Green", 1}, {"Blue", 2}}, "Red");
        b.Float("BalanceRatio", 1.0, 0.1, 10.0);
        b.Select("BalanceRatioSelector", {"BalanceRatio"});
        b.Enumeration("BalanceWhiteAuto", kAutoModes, "Off");
    }

    // --- Transport layer.
    b.Category("TransportLayerControl");
    NodeImpl& payload = b.Integer("PayloadSize", 0, 0, INT64_MAX);
    ReadOnly(payload);
    payload.unit = "B";
    // PayloadSize is computed from the device's streams on each read rather than stored.
    payload.computeInt = [dev] { return static_cast<int64_t>(dev->streams->PayloadSize()); };
    b.Enumeration("GenDCStreamingMode", {{"Off", 0}, {"On", 1}}, "Off").lockedWhileStreaming = true;
    // GEV packet size ranges from 576 to 9000 bytes in steps of 4 and defaults to 1500.
    if (gev)
        b.Integer("GevSCPSPacketSize", 1500, 576, 9000, 4);

    // --- Chunks.
    b.Category("ChunkDataControl");
    b.Boolean("ChunkModeActive", false).lockedWhileStreaming = true;
    b.Enumeration("ChunkSelector",
                  {{"Timestamp", 0}, {"FrameID", 1}, {"ExposureTime", 2}, {"Gain", 3}, {"Width", 4}, {"Height", 5},
                   {"OffsetX", 6}, {"OffsetY", 7}, {"PixelFormat", 8}},
                  "Timestamp");
    if (spec.makerChunks)
        b.AddEntry("ChunkSelector", "FreeformatHeader2", kMakerChunkEntry);
    b.Boolean("ChunkEnable", false).lockedWhileStreaming = true;
    // ChunkEnable is selected by ChunkSelector, so each chunk entry has its own enable.
    b.Select("ChunkSelector", {"ChunkEnable"});

    // --- Events.
    b.Category("EventControl");
    b.Enumeration("EventSelector",
                  {{"ExposureEnd", 0x9001}, {"FrameStart", 0x9002}, {"AcquisitionStart", 0x9003},
                   {"AcquisitionEnd", 0x9004}, {"FrameTriggerMissed", 0x9005}},
                  "ExposureEnd");
    EntryList notification = {{"Off", 0}, {"On", 1}};
    // Only GEV devices offer the GigEVisionEvent notification, value 2.
    if (gev)
        notification.emplace_back("GigEVisionEvent", 2);
    b.Enumeration("EventNotification", notification, "Off");
    b.Select("EventSelector", {"EventNotification"});
    // Each of the five events gets three read-only nodes, such as EventExposureEnd,
    // EventExposureEndTimestamp and EventExposureEndFrameID, fifteen in all.
    for (const char* name : {"ExposureEnd", "FrameStart", "AcquisitionStart", "AcquisitionEnd", "FrameTriggerMissed"}) {
        const std::string base = std::string("Event") + name;
        ReadOnly(b.Integer(base, 0, 0, INT64_MAX));
        ReadOnly(b.Integer(base + "Timestamp", 0, 0, INT64_MAX));
        ReadOnly(b.Integer(base + "FrameID", 0, 0, INT64_MAX));
    }

    // --- User sets.
    b.Category("UserSetControl");
    b.Enumeration("UserSetSelector", {{"Default", 0}, {"UserSet1", 1}, {"UserSet2", 2}}, "Default");
    b.Command("UserSetLoad");
    b.Command("UserSetSave");
    b.Enumeration("UserSetDefault", {{"Default", 0}, {"UserSet1", 1}, {"UserSet2", 2}}, "Default");
    b.EndCategory();
}

// Builds the map that Device::GetNodeList returns from the same spec; every node here is
// read-only, and the GEV addresses use GevDevice names instead of the remote map's GevCurrent
// names.
void BuildDeviceModule(DeviceImpl& device)
{
    const Sim::DeviceSpec& spec = device.Spec();
    NodeMapBuilder b(device.module);
    b.Category("DeviceInformation");
    b.Text("DeviceID", spec.id, "RO");
    b.Text("DeviceVendorName", spec.vendor, "RO");
    b.Text("DeviceModelName", spec.model, "RO");
    b.Text("DeviceSerialNumber", spec.serial, "RO");
    b.Text("DeviceTLType", spec.tlType, "RO");
    DeviceImpl* dev = &device;
    // Access status and user ID are computed from the device on each read, so they change without
    // the map being rebuilt; DeviceUserID is read-only here, unlike the remote one.
    b.Text("DeviceAccessStatus", "", "RO").computeText = [dev] { return dev->AccessStatus(); };
    b.Text("DeviceUserID", "", "RO").computeText = [dev] { return dev->UserId(); };
    if (spec.tlType == "U3V") {
        NodeImpl& usb = b.Boolean("UsbSpecSupported", spec.usb3Port);
        usb.baseAccess = "RO";
        NodeImpl& dma = b.Boolean("DMASupport", spec.dmaSupport);
        dma.baseAccess = "RO";
        b.Text("USB3VisionGUID", spec.guid, "RO");
        b.Text("USBPortID", spec.portId, "RO");
        NodeImpl& fd = b.Integer("USBFileDescriptor", spec.usbFileDescriptor, 0, INT32_MAX);
        fd.baseAccess = "RO";
    } else if (spec.tlType == "GEV") {
        // Each address node gets a 48-bit upper bound, read-only access and the given display
        // representation; the lambda holds b by reference, so it is used only inside this
        // function.
        auto address = [&](const char* name, int64_t value, const char* representation) {
            NodeImpl& node = b.Integer(name, value, 0, 0xFFFFFFFFFFFFLL);
            node.baseAccess = "RO";
            node.representation = representation;
        };
        address("GevDeviceIPAddress", Ipv4(spec.ip), "IPV4Address");
        address("GevDeviceSubnetMask", Ipv4(spec.subnetMask), "IPV4Address");
        address("GevDeviceGateway", Ipv4(spec.gateway), "IPV4Address");
        address("GevDeviceMACAddress", Mac(spec.mac), "MACAddress");
    }
    b.EndCategory();
}

} // namespace TARVEX2::detail
