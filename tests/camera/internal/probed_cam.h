#pragma once

// A camera object whose connector the white-box tests of this folder reach.

#include "camera/CamData.h"
#include "camera/CameraConnector.h"
#include "vireon/vireon.h"

namespace camtest {

class ProbedCam : public Vireon::Cam {
public:
    CameraConnector& Connector() { return *camData->Connector(); }
    bool IsUpdateMode() { return camData->IsUpdateMode(); }
};

}  // namespace camtest
