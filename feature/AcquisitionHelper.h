#pragma once

class FeatureData;

// Stops the camera's acquisition for the lifetime of one feature operation on a
// bound node, when synchron feature mode asks for it or the node is not
// writable at the moment. The stop is counted by the connector, so a stream
// the application stopped stays stopped. Never raises.
class AcquisitionHelper {
public:
    AcquisitionHelper(FeatureData* data, bool stopOnSynchron);
    AcquisitionHelper(const AcquisitionHelper&) = delete;
    AcquisitionHelper& operator=(const AcquisitionHelper&) = delete;
    virtual ~AcquisitionHelper();

private:
    bool stopped = false;
    FeatureData* data;
};
