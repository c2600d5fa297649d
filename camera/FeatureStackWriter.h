#pragma once

// Applies a FeatureStack to a camera in one stacked batch, with one acquisition stop
// around the whole batch when needed.

namespace Vireon {
class CamBase;
class FeatureStack;
}  // namespace Vireon

class CameraConnector;

namespace TARVEX2 {
class Device;
}  // namespace TARVEX2

class FeatureStackWriter {
public:
    FeatureStackWriter(Vireon::CamBase& camera, CameraConnector& connector);

    // The caller has run the availability check.
    void Write(const Vireon::FeatureStack& stack);

private:
    // Out of the catch block, where the lock analysis does not look.
    void RememberUncancelled(TARVEX2::Device* device);

    Vireon::CamBase& camera;
    CameraConnector& connector;
};
