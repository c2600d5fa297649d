#pragma once

#include "vireon/BaseFeature.h"

namespace Vireon {

class VIREON_API CommandFeature : public BaseFeature {
public:
    CommandFeature(CamBase* camera, const ZylString& name);
    CommandFeature(const CommandFeature& other);
    ~CommandFeature() override;

    // A command has no value to copy: assignment rebinds camera and name, as BaseFeature's does.
    const CommandFeature& operator=(const CommandFeature& other);

    virtual CommandFeature& Execute();
    virtual bool IsDone() const;
    virtual ZylString GetString();
};

}  // namespace Vireon
