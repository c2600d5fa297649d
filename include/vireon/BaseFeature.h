#pragma once

#include "vireon/VireonExport.h"
#include "vireon/ZylString.h"

namespace Vireon {

class CamBase;
class Feature;

/// Typed access to one feature of one camera, the base of IntegerFeature, DoubleFeature, BoolFeature,
/// StringFeature, CommandFeature, EnumerationFeature and RegisterFeature. A handle holds only the
/// camera, which it does not own, and the feature name; every call resolves the feature through the
/// camera anew, so a handle keeps working across disconnects and reconnects. Keep the camera object
/// alive while its handles are used.
///
/// Every operation except IsReadable, IsWritable and IsAvailable raises what CamBase::GetFeature
/// raises (NotConnectedException, NoAccessException when the camera is offline or in update mode,
/// FeatureAccessException for a name the camera does not have) and what the Feature operation raises
/// (FeatureAccessException). Threads: as the camera's feature operations; a handle has no state that
/// changes, except through assignment.
class VIREON_API BaseFeature {
public:
    /// A handle for the camera's feature of this name. Nothing is looked up: the camera need not be
    /// connected. A null camera raises NoAccessException "Invalid camera pointer!".
    BaseFeature(CamBase* camera, const ZylString& name);
    /// The same camera and name as the other.
    BaseFeature(const BaseFeature& other);
    virtual ~BaseFeature();

    /// Rebinds this handle to the other's camera and name; no feature is read or written.
    const BaseFeature& operator=(const BaseFeature& other);

    /// The feature's GenICam interface type (Feature::GetInterface).
    virtual ZylString GetInterface();
    /// The feature's tool tip.
    virtual ZylString GetToolTip();
    /// The feature's description.
    virtual ZylString GetDescription();
    /// The name that the camera's feature reports, not the stored one.
    virtual ZylString GetName();
    /// The feature's display name.
    virtual ZylString GetDisplayName();
    /// The feature's visibility ("Beginner", "Expert", "Guru", "Invisible").
    virtual ZylString GetVisibility();
    /// Whether the feature can be read now; false on any failure, never raises.
    virtual bool IsReadable() const;
    /// Whether the feature can be written now (may stop acquisition to find out); false on any
    /// failure, never raises.
    virtual bool IsWritable() const;
    /// Whether the feature is available now; false on any failure, never raises.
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
