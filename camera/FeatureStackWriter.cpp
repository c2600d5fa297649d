/*
 * Writes a FeatureStack to the camera in one stacking transaction. It reads the device and any
 * uncancelled-stack mark under the connector's state mutex, then checks that every named node
 * exists, throwing if one does not. Streaming is stopped when a node is not writeable or
 * synchronous feature mode is on. It then starts stacking, writes each entry through the camera's
 * features and commits. On failure it tries the cancel twice, marks the device when both attempts
 * fail, restarts streaming if it stopped it, and throws FeatureAccessException.
 */
#include "camera/FeatureStackWriter.h"

#include <string>

#include "camera/CameraConnector.h"
#include "camera/FeatureStackData.h"
#include "camera/TraceLine.h"
#include "core/BestEffort.h"
#include "tarvex2/tarvex2.h"
#include "vireon/CamBase.h"
#include "vireon/Feature.h"
#include "vireon/FeatureStack.h"
#include "vireon/ZylException.h"
#include "vireon/ZylString.h"

namespace {

const char* const kMethod = "Vireon::CamBase::WriteFeatureStack";

void WriteEntry(Vireon::Feature& feature, const FeatureStackEntry& entry) {
    // Checked first: an above-int64 entry carries intValue 0, which SetInt would otherwise write.
    if (entry.interfaceType == "IInteger" && entry.aboveInt64) {
        feature = *entry.aboveInt64;
    } else if (entry.interfaceType == "IInteger") {
        feature.SetInt(entry.intValue);
    } else if (entry.interfaceType == "IFloat") {
        feature.SetDouble(entry.doubleValue);
    } else if (entry.interfaceType == "IBoolean") {
        feature.SetBool(entry.boolValue);
    } else if (entry.interfaceType == "IString") {
        feature.SetString(Vireon::ZylString(entry.stringValue.c_str()));
    } else if (entry.interfaceType == "ICommand") {
        // An entry with any other interfaceType writes nothing.
        feature.Execute();
    }
}

// A stack left open keeps the camera in stacking mode with the writes made inside it applied, so a
// cancel that fails is tried once more. False when neither went through.
bool Cancel(TARVEX2::Device& device) {
    const auto cancel = [&] {
        device.CancelStack();
        return true;
    };
    // The || runs the second attempt only when the first yielded false.
    return BestEffortOr(false, cancel) || BestEffortOr(false, cancel);
}

}  // namespace

FeatureStackWriter::FeatureStackWriter(Vireon::CamBase& camera, CameraConnector& connector)
    : camera(camera), connector(connector) {}

void FeatureStackWriter::RememberUncancelled(TARVEX2::Device* device) {
    ScopedLock<OwnedMutex> lock(connector.stateMutex);
    // Read by the next Write on this device, which cancels that stack before starting its own.
    connector.uncancelledStack = device;
}

void FeatureStackWriter::Write(const Vireon::FeatureStack& stack) {
    const FeatureStackData& data = FeatureStackAccess::Of(stack);
    const std::string label = connector.Label();
    if (data.entries.empty()) {
        VIREON_TRACE(2, label, kMethod, &camera, "Called with empty stack.");
        return;
    }
    TARVEX2::Device* device;
    bool leftOpen;
    {
        ScopedLock<OwnedMutex> lock(connector.stateMutex);
        device = connector.device;
        // Only a mark for this same device counts; a mark left for a device that has since been
        // replaced is ignored.
        leftOpen = device != nullptr && connector.uncancelledStack == device;
    }

    // Pre-scan: nothing is stopped or written when a feature cannot be reached.
    bool allWritable = true;
    const FeatureStackEntry* examined = nullptr;
    try {
        if (device == nullptr) {
            // Every throw in this block, this one included, reaches the catch below; examined is
            // still null here, so the generic message is used.
            throw std::string("no device");
        }
        TARVEX2::NodeMap* nodes = device->GetRemoteNodeList();
        for (const FeatureStackEntry& entry : data.entries) {
            examined = &entry;
            TARVEX2::Node* node = nodes->GetNode(entry.name);
            if (node == nullptr) {
                throw std::string("unknown feature");
            }
            if (!node->IsWriteable()) {
                allWritable = false;
                // A node that is not writeable does not abort the write; it only forces streaming
                // to stop below.
                break;
            }
        }
    } catch (...) {
        // Names the entry being examined when the failure came, so an unknown name reads as "Could
        // not access feature '<name>'!".
        std::string message = examined != nullptr && !examined->name.empty()
                                  ? "Could not access feature '" + examined->name + "'!"
                                  : std::string("Could not access the requested features!");
        VIREON_TRACE(4, label, kMethod, &camera, message);
        throw Vireon::FeatureAccessException(message.c_str());
    }

    // The restart below runs only when StopStreaming returned, so a stop that throws leaves
    // streaming as it was and just reports the failure.
    const bool stop = !allWritable || connector.synchronFeatureMode;
    bool stopped = false;
    bool stacking = false;
    try {
        if (stop) {
            connector.StopStreaming(false);
            stopped = true;
        }
        VIREON_TRACE(2, label, kMethod, &camera,
                     "Called with " + std::to_string(data.entries.size()) + " entries.");
        if (leftOpen) {
            // What an earlier write could not cancel goes first; a stack that is no longer open
            // refuses the cancel, and the start below tells.
            BestEffort([&] { device->CancelStack(); });
        }
        device->StartStacking(data.replaceMode);
        stacking = true;
        // The mark is cleared only once a new stack has started, and only if no other write
        // replaced it in the meantime.
        if (leftOpen) {
            ScopedLock<OwnedMutex> lock(connector.stateMutex);
            if (connector.uncancelledStack == device) {
                connector.uncancelledStack = nullptr;
            }
        }
        for (const FeatureStackEntry& entry : data.entries) {
            // Each write goes through the camera's feature object, found by the entry's name.
            WriteEntry(camera.GetFeature(entry.name.c_str()), entry);
        }
        device->WriteStack();
        stacking = false;
        VIREON_TRACE(2, label, kMethod, &camera, "Successful.");
    } catch (...) {
        std::string message = label + "; The stack was not applied to the camera!";
        VIREON_TRACE(4, label, kMethod, &camera, message);
        // Also after a failed commit: the camera leaves stacking mode and takes the writes back.
        // The failed write is what the caller learns.
        if (stacking && !Cancel(*device)) {
            VIREON_TRACE(4, label, kMethod, &camera,
                         "The stack could not be cancelled; the next stack write cancels it first.");
            RememberUncancelled(device);
        }
        if (stopped) {
            // Streaming is restarted before the throw; if StartStreaming throws, its exception
            // propagates in place of the FeatureAccessException.
            connector.StartStreaming(false);
        }
        throw Vireon::FeatureAccessException(message.c_str());
    }
    if (stopped) {
        connector.StartStreaming(false);
    }
}
