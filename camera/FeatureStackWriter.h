#pragma once

// Applies a FeatureStack to a camera in one stacked batch, with one acquisition stop
// around the whole batch when needed.

namespace Vireon {
class CamBase;
class FeatureStack;
}  // namespace Vireon

class CameraConnector;

class FeatureStackWriter {
public:
    FeatureStackWriter(Vireon::CamBase& camera, CameraConnector& connector);

    // The caller has run the availability check.
    void Write(const Vireon::FeatureStack& stack);

private:
    Vireon::CamBase& camera;
    CameraConnector& connector;
};
