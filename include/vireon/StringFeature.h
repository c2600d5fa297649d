#pragma once

#include <cstdint>

#include "vireon/BaseFeature.h"

namespace Vireon {

/// Typed handle of a string feature ("IString"). Failures and threads as BaseFeature.
class VIREON_API StringFeature : public BaseFeature {
public:
    /// A handle for the camera's feature of this name; see BaseFeature.
    StringFeature(CamBase* camera, const ZylString& name);
    StringFeature(const StringFeature& other);
    ~StringFeature() override;

    /// The longest text the feature takes.
    virtual std::int64_t GetMaxStringLength() const;
    /// The text.
    virtual ZylString GetString();
    /// Writes the text.
    virtual StringFeature& SetString(const ZylString& text);

    /// SetString(text).
    StringFeature& operator=(const ZylString& text);
    /// SetString(text); text must not be null.
    StringFeature& operator=(const char* text);
    /// Copies the value: reads the other handle's feature, then writes this one's.
    const StringFeature& operator=(const StringFeature& other);
    /// GetString().
    operator ZylString();
};

}  // namespace Vireon
