#pragma once

#include <cstdint>

#include "vireon/VireonExport.h"

class FeatureStackData;
class FeatureStackAccess;

namespace Vireon {

class ZylString;

// An ordered batch of feature writes, applied at once by CamBase::WriteFeatureStack.
class VIREON_API FeatureStack {
public:
    FeatureStack();
    FeatureStack(const FeatureStack& other);
    const FeatureStack& operator=(const FeatureStack& other);

    virtual ~FeatureStack();
    // A command to execute.
    virtual FeatureStack& Add(const ZylString& name);
    virtual FeatureStack& Add(const ZylString& name, const ZylString& value);
    virtual FeatureStack& Add(const ZylString& name, const char* value);
    virtual FeatureStack& Add(const ZylString& name, bool value);
    virtual FeatureStack& Add(const ZylString& name, double value);
    virtual FeatureStack& Add(const ZylString& name, std::int64_t value);
    virtual FeatureStack& Add(const ZylString& name, int value);
    virtual FeatureStack& Clear();
    virtual FeatureStack& SetReplaceMode(bool replace);

private:
    friend class ::FeatureStackAccess;
    FeatureStackData* data;
};

}  // namespace Vireon
