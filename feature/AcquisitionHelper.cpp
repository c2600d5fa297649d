/*
 * Stops streaming through the feature's camera connector on construction when the caller asks for
 * a stop in synchron feature mode and that mode is on, or when the node is not writable. Streaming
 * starts again on destruction only if this instance stopped it. Both directions swallow every
 * exception and leave a level-4 trace line, so a guard built from it never raises.
 */
#include "feature/AcquisitionHelper.h"

#include <memory>

#include "camera/CameraConnector.h"
#include "feature/FeatureData.h"
#include "tarvex2/Node.h"
#include "core/TraceMessage.h"
#include "core/TraceValue.h"

AcquisitionHelper::AcquisitionHelper(FeatureData* data_, bool stopOnSynchron) : data(data_)
{
    try {
        const std::shared_ptr<CameraConnector> connector = data->camera.lock();
        if (!connector) {
            return;
        }
        // Example: with stopOnSynchron false and a writable node there is no stop; a read-only
        // node stops regardless of the flag.
        const bool stop = (stopOnSynchron && connector->synchronFeatureMode) || !data->node->IsWriteable();
        if (stop) {
            // Set first: a stop request that raised is still answered by a start.
            stopped = true;
            connector->StopStreaming(false);
        }
    } catch (...) {
        if (TraceActive()) {
            TraceMessage(4, "Stop acquisition for device '" + data->label + "' not possible.", data->label, "AcquisitionHelper::AcquisitionHelper", this);
        }
    }
}

AcquisitionHelper::~AcquisitionHelper()
{
    if (!stopped) {
        return;
    }
    try {
        const std::shared_ptr<CameraConnector> connector = data->camera.lock();
        if (connector) {
            connector->StartStreaming(false);
        }
    } catch (...) {
        if (TraceActive()) {
            TraceMessage(4, "Start acquisition for device '" + data->label + "' not possible.", data->label, "AcquisitionHelper::~AcquisitionHelper", this);
        }
    }
}
