#pragma once

#include "vireon/VireonExport.h"
#include "vireon/ZylString.h"

namespace Vireon {

class CamBase;
class Feature;

// Typed access to one feature of one camera. A handle holds only the camera, which it does
// not own, and the feature name; every call resolves the feature through the camera anew, so
// a handle keeps working across disconnects and reconnects.
class VIREON_API BaseFeature {
public:
    // A null camera raises NoAccessException "Invalid camera pointer!". Nothing is looked up.
    BaseFeature(CamBase* camera, const ZylString& name);
    BaseFeature(const BaseFeature& other);
    virtual ~BaseFeature();

    // Rebinds this handle to the other's camera and name; no feature is read or written.
    const BaseFeature& operator=(const BaseFeature& other);

    virtual ZylString GetInterface();
    virtual ZylString GetToolTip();
    virtual ZylString GetDescription();
    // The name that the camera's feature reports, not the stored one.
    virtual ZylString GetName();
    virtual ZylString GetDisplayName();
    virtual ZylString GetVisibility();
    // These three never raise: any failure, an unconnected camera included, reads as false.
    virtual bool IsReadable() const;
    virtual bool IsWritable() const;
    virtual bool IsAvailable() const;

protected:
    // The camera's feature of this name, resolved now.
    Feature& Resolve() const;

private:
    bool Query(bool (Feature::*query)() const) const;

    CamBase* camera;
    ZylString name;
};

}  // namespace Vireon
