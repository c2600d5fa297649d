#pragma once

#include <cstdint>

#include "vireon/VireonExport.h"
#include "vireon/ZylString.h"

class FeatureData;
class FeatureInternal;

namespace Vireon {

class FeatureList;

// One camera feature of any GenICam type: bound to a live node, holding stored
// values (a snapshot), or neither, in which case every operation fails.
class VIREON_API Feature {
public:
    Feature();
    Feature(const Feature& other);
    virtual ~Feature();

    // Copies the value, not the binding.
    const Feature& operator=(const Feature& other);

    Feature& operator=(const ZylString& value);
    Feature& operator=(const char* value);
    Feature& operator=(int value);
    Feature& operator=(long value);
    Feature& operator=(long long value);
    Feature& operator=(bool value);
    Feature& operator=(double value);

    operator ZylString() const;
    operator int() const;
    operator long() const;
    operator long long() const;
    operator double() const;
    operator bool() const;

    virtual ZylString GetInterface() const;
    virtual ZylString GetToolTip() const;
    virtual ZylString GetDescription() const;
    virtual ZylString GetName() const;
    virtual ZylString GetDisplayName() const;
    virtual ZylString GetVisibility() const;
    virtual bool IsReadable() const;
    virtual bool IsWritable() const;
    virtual ZylString GetRepresentation() const;
    virtual ZylString GetUnit() const;
    virtual bool IsAvailable() const;
    virtual const FeatureList& GetEnumValueList() const;
    virtual int64_t GetInt() const;
    virtual Feature& SetInt(int64_t value);
    virtual int64_t GetIntMin() const;
    virtual int64_t GetIntMax() const;
    virtual int64_t GetIntInc() const;
    virtual double GetDouble() const;
    virtual Feature& SetDouble(double value);
    virtual double GetDoubleMin() const;
    virtual double GetDoubleMax() const;
    virtual double GetDoubleInc() const;
    virtual uint64_t GetDoublePrecision() const;
    virtual int64_t GetMaxStringLength() const;
    virtual ZylString GetString() const;
    virtual Feature& SetString(const ZylString& value);
    virtual Feature& Execute();
    virtual bool IsDone() const;
    virtual bool GetBool() const;
    virtual Feature& SetBool(bool value);
    virtual bool IsSelector() const;
    virtual FeatureList& GetSelectedFeatureList() const;
    virtual uint64_t GetRegisterLength() const;
    virtual uint64_t GetRegisterAddress() const;
    virtual Feature& GetRegister(void* buffer, uint64_t length);
    virtual Feature& SetRegister(void* buffer, uint64_t length);

private:
    friend class ::FeatureInternal;
    FeatureData* data;
};

} // namespace Vireon
