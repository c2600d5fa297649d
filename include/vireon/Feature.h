#pragma once

#include <cstdint>

#include "vireon/VireonExport.h"
#include "vireon/WideInteger.h"
#include "vireon/ZylString.h"

class FeatureData;
class FeatureInternal;

namespace Vireon {

class FeatureList;

/// One camera feature of any GenICam type (integer, floating point, boolean, string, command,
/// enumeration, register): bound to a live node of the camera, holding stored values (a snapshot,
/// as in an image's chunk list), or neither, in which case every operation fails.
///
/// Every failed operation raises FeatureAccessException whose message names the operation ("GetInt
/// not possible!") and, for a bound feature, adds the node's access mode, interface and description
/// (for a write, as the write met them, before acquisition was started again); a write's message
/// shows the value the caller passed. Writes (SetInt, SetDouble, SetString, SetBool,
/// SetRegister, Execute, and IsWritable) may stop the camera's acquisition around themselves and start
/// it again (see CamBase::SetSynchronFeatureMode); SetInt and SetDouble adjust the value into range
/// first (CamBase::SetAdjustFeatureValueMode).
///
/// Threads: a Feature takes no lock. A bound feature may be used from several threads (calls reach the
/// camera's node, which serialises them; acquisition stops are counted under the camera's locks). A
/// stored feature, and the first GetEnumValueList/GetSelectedFeatureList call on any feature, must not
/// run on two threads at once. Copies share the node, stored values and lists.
class VIREON_API Feature {
public:
    /// A feature that is neither bound nor stored: every operation fails.
    Feature();
    /// Shares the other's node, stored values and lists.
    Feature(const Feature& other);
    virtual ~Feature();

    /// Copies the value, not the binding: reads the other feature by its interface type and writes
    /// this one (integer, floating point, boolean, else as text). Raises FeatureAccessException.
    const Feature& operator=(const Feature& other);

    /// SetString(value). Raises FeatureAccessException.
    Feature& operator=(const ZylString& value);
    /// SetString(value). Raises FeatureAccessException.
    Feature& operator=(const char* value);
    /// SetInt(value). Raises FeatureAccessException.
    Feature& operator=(int value);
    /// SetInt(value). Raises FeatureAccessException.
    Feature& operator=(long value);
    /// SetInt(value). Raises FeatureAccessException.
    Feature& operator=(long long value);
    /// SetInt(value) for the other integer types (unsigned, unsigned 64-bit, ...). A value above
    /// INT64_MAX fits no integer feature: refused with SetInt's failure text naming it, also when the
    /// camera's adjust mode is on. Raises FeatureAccessException.
    template <class T, EnableIfWideInteger<T> = 0>
    Feature& operator=(T value)
    {
        return FitsInt64(value) ? SetInt(static_cast<std::int64_t>(value))
                                : SetIntAboveInt64(static_cast<std::uint64_t>(value));
    }
    /// SetBool(value). Raises FeatureAccessException.
    Feature& operator=(bool value);
    /// SetDouble(value). Raises FeatureAccessException.
    Feature& operator=(double value);

    /// GetString(). Raises FeatureAccessException.
    operator ZylString() const;
    /// GetInt(), keeping the low 32 bits. Raises FeatureAccessException.
    operator int() const;
    /// GetInt(). Raises FeatureAccessException.
    operator long() const;
    /// GetInt(). Raises FeatureAccessException.
    operator long long() const;
    /// GetDouble(). Raises FeatureAccessException.
    operator double() const;
    /// GetBool(). Raises FeatureAccessException.
    operator bool() const;

    /// The GenICam interface type: "IInteger", "IFloat", "IBoolean", "IString", "ICommand",
    /// "IEnumeration", "IRegister", "ICategory". Raises FeatureAccessException.
    virtual ZylString GetInterface() const;
    /// The node's tool tip. Raises FeatureAccessException.
    virtual ZylString GetToolTip() const;
    /// The node's description. Raises FeatureAccessException.
    virtual ZylString GetDescription() const;
    /// The feature's name. Raises FeatureAccessException.
    virtual ZylString GetName() const;
    /// The feature's display name. Raises FeatureAccessException.
    virtual ZylString GetDisplayName() const;
    /// "Beginner", "Expert", "Guru" or "Invisible". Raises FeatureAccessException.
    virtual ZylString GetVisibility() const;
    /// Whether the value can be read now. Raises FeatureAccessException.
    virtual bool IsReadable() const;
    /// Whether the value can be written now; may stop acquisition to find out, as a write does.
    /// Raises FeatureAccessException.
    virtual bool IsWritable() const;
    /// The representation of a number ("Linear", "HexNumber", "IPV4Address", ...).
    /// Raises FeatureAccessException (also for features that are not numbers and have stored values).
    virtual ZylString GetRepresentation() const;
    /// The unit, or an empty text. Raises FeatureAccessException.
    virtual ZylString GetUnit() const;
    /// Whether the feature is available now. Raises FeatureAccessException.
    virtual bool IsAvailable() const;
    /// The entries of an enumeration as features; built on the first call, then kept. The list lives as
    /// long as this feature or a copy sharing it. Raises FeatureAccessException.
    virtual const FeatureList& GetEnumValueList() const;
    /// The integer value (an enumeration's entry value). Raises FeatureAccessException.
    virtual int64_t GetInt() const;
    /// Writes an integer value, adjusted into range and increment first when the camera's adjust mode
    /// is on. Raises FeatureAccessException.
    virtual Feature& SetInt(int64_t value);
    /// The smallest integer value. Raises FeatureAccessException.
    virtual int64_t GetIntMin() const;
    /// The largest integer value. Raises FeatureAccessException.
    virtual int64_t GetIntMax() const;
    /// The increment, or 0 when the feature has none or is not readable.
    /// Raises FeatureAccessException for a feature that is neither bound nor stored.
    virtual int64_t GetIntInc() const;
    /// The floating-point value. Raises FeatureAccessException.
    virtual double GetDouble() const;
    /// Writes a floating-point value, adjusted into range first when the camera's adjust mode is on.
    /// Raises FeatureAccessException.
    virtual Feature& SetDouble(double value);
    /// The smallest floating-point value. Raises FeatureAccessException.
    virtual double GetDoubleMin() const;
    /// The largest floating-point value. Raises FeatureAccessException.
    virtual double GetDoubleMax() const;
    /// The increment, or 0 when the feature has none or is not readable.
    /// Raises FeatureAccessException for a feature that is neither bound nor stored.
    virtual double GetDoubleInc() const;
    /// The number of digits to show of a floating-point value. Raises FeatureAccessException.
    virtual uint64_t GetDoublePrecision() const;
    /// The longest text a string feature takes. Raises FeatureAccessException.
    virtual int64_t GetMaxStringLength() const;
    /// The value as text (an enumeration's entry name). Raises FeatureAccessException.
    virtual ZylString GetString() const;
    /// Writes the value as text (an enumeration's entry name). Raises FeatureAccessException.
    virtual Feature& SetString(const ZylString& value);
    /// Executes a command feature. Raises FeatureAccessException.
    virtual Feature& Execute();
    /// Whether the last Execute has finished. Raises FeatureAccessException.
    virtual bool IsDone() const;
    /// The boolean value. Raises FeatureAccessException.
    virtual bool GetBool() const;
    /// Writes a boolean value. Raises FeatureAccessException.
    virtual Feature& SetBool(bool value);
    /// Whether the feature selects others (e.g. "GainSelector"). Raises FeatureAccessException.
    virtual bool IsSelector() const;
    /// The features this selector selects; built on the first call, then kept. The list lives as long
    /// as this feature or a copy sharing it. Raises FeatureAccessException.
    virtual FeatureList& GetSelectedFeatureList() const;
    /// The length of a register in bytes. Raises FeatureAccessException.
    virtual uint64_t GetRegisterLength() const;
    /// The address of a register in the camera's memory. Raises FeatureAccessException.
    virtual uint64_t GetRegisterAddress() const;
    /// Reads length bytes of a register into buffer. Raises FeatureAccessException.
    virtual Feature& GetRegister(void* buffer, uint64_t length);
    /// Writes length bytes from buffer into a register. Raises FeatureAccessException.
    virtual Feature& SetRegister(void* buffer, uint64_t length);

private:
    // SetInt's refusal of a value that has no signed 64-bit form.
    Feature& SetIntAboveInt64(std::uint64_t value);

    friend class ::FeatureInternal;
    FeatureData* data;
};

} // namespace Vireon
