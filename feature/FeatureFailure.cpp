/*
 * Builds and throws the error for a failed feature operation. RaiseText appends the node lines,
 * either those passed in or freshly gathered by NodeLines, traces every line of the resulting
 * text, then throws FeatureAccessException with the operation name in front. NodeLines queries the
 * node only while BindingGone reports that the camera is still usable.
 */
#include "feature/FeatureFailure.h"

#include <memory>

#include "camera/CameraConnector.h"
#include "core/TraceMessage.h"
#include "core/TraceValue.h"
#include "core/lifecycle/ForkGate.h"
#include "feature/ConsumerNodes.h"
#include "feature/FeatureData.h"
#include "vireon/ZylException.h"

bool FeatureFailure::BindingGone(const FeatureData& data)
{
    // An empty weak pointer that is never assigned. It is used to test whether the feature's
    // camera was ever set.
    const std::weak_ptr<CameraConnector> never;
    // An expired weak pointer still has an owner, so it does not compare equivalent to the empty
    // one. Only a camera that was never assigned, as with a stored feature, gives false here.
    const bool wasSet = data.camera.owner_before(never) || never.owner_before(data.camera);
    if (!wasSet) {
        return false;
    }
    // Offline, in update mode or disconnected, the device is closed and its nodes with it.
    const std::shared_ptr<CameraConnector> connector = data.camera.lock();
    // lock returns null once the connector is destroyed, which also counts as gone.
    return !connector || !connector->connected || !connector->online || connector->updateMode;
}

std::string FeatureFailure::NodeLines(const FeatureData& data)
{
    std::string lines;
    if (data.node && !BindingGone(data)) {
        // A throw on any query keeps the lines already appended. For example, a failing
        // description leaves the access mode and interface lines.
        try {
            lines += "\nfeature access mode: " + NodeText(data.node->GetCurrentAccessMode());
            lines += "\nfeature interface: " + NodeText(data.node->GetInterface());
            lines += "\nfeature description: " + NodeText(data.node->GetDescription());
        } catch (...) {
            // the lines gathered so far stay
        }
    }
    return lines;
}

void FeatureFailure::Raise(const void* feature, const FeatureData& data, const char* operation,
                           const std::optional<std::string>& nodeLines)
{
    RaiseText(feature, data, operation, " not possible!", nodeLines);
}

void FeatureFailure::Raise(const void* feature, const FeatureData& data, const char* operation,
                           const std::string& argument, const std::optional<std::string>& nodeLines)
{
    RaiseText(feature, data, operation, " with " + argument + " not possible!", nodeLines);
}

void FeatureFailure::RaiseText(const void* feature, const FeatureData& data, const char* operation,
                               std::string text, const std::optional<std::string>& nodeLines)
{
    // Only a bound feature is checked by ForkGate; stored features skip the check.
    if (data.node) {
        // The node and its camera are the parent's: none of their state is asked.
        ForkGate::Check();
    }
    text += nodeLines ? *nodeLines : NodeLines(data);
    if (TraceActive()) {
        const std::string method = std::string("Vireon::Feature::") + operation;
        // Traces text such as " not possible!\nfeature access mode: RO" as two lines. When end is
        // npos, substr takes everything from start to the end.
        std::string::size_type start = 0;
        while (true) {
            const std::string::size_type end = text.find('\n', start);
            TraceMessage(4, text.substr(start, end - start), data.label, method, feature);
            if (end == std::string::npos) {
                break;
            }
            start = end + 1;
        }
    }
    // The message is operation followed by text, so "SetValue" with argument "5" gives "SetValue
    // with 5 not possible!" plus any node lines.
    throw Vireon::FeatureAccessException((operation + text).c_str());
}
