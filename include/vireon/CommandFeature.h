#pragma once

#include "vireon/BaseFeature.h"

namespace Vireon {

/// Typed handle of a command feature ("ICommand"). Failures and threads as BaseFeature.
class VIREON_API CommandFeature : public BaseFeature {
public:
    /// A handle for the camera's feature of this name; see BaseFeature.
    CommandFeature(CamBase* camera, const ZylString& name);
    CommandFeature(const CommandFeature& other);
    ~CommandFeature() override;

    /// Rebinds camera and name, as BaseFeature's assignment does; a command has no value to copy.
    const CommandFeature& operator=(const CommandFeature& other);

    /// Executes the command (may stop acquisition around it when the command is not writable now).
    virtual CommandFeature& Execute();
    /// Whether the last Execute has finished.
    virtual bool IsDone() const;
    /// The command's value as text.
    virtual ZylString GetString();
};

}  // namespace Vireon
