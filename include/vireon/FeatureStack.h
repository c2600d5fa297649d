#pragma once

#include <cstdint>

#include "vireon/VireonExport.h"
#include "vireon/WideInteger.h"

class FeatureStackData;
class FeatureStackAccess;

namespace Vireon {

class ZylString;

/// An ordered batch of feature writes, applied at once by CamBase::WriteFeatureStack, which puts the
/// camera into stacking mode, writes every entry in order and commits; on a failure nothing of the
/// stack stays applied. Adding checks nothing; a name may appear several times and is written each
/// time. A stack may be written again and to other cameras.
///
/// Threads: no lock; do not change a stack on one thread while another writes it to a camera.
/// No operation raises.
class VIREON_API FeatureStack {
public:
    /// An empty stack, replace mode off.
    FeatureStack();
    /// Copies of the other's entries and its replace mode.
    FeatureStack(const FeatureStack& other);
    /// Takes copies of the other's entries and its replace mode.
    const FeatureStack& operator=(const FeatureStack& other);

    virtual ~FeatureStack();
    /// Adds a command to execute.
    virtual FeatureStack& Add(const ZylString& name);
    /// Adds a string write.
    virtual FeatureStack& Add(const ZylString& name, const ZylString& value);
    /// Adds a string write; value must not be null.
    virtual FeatureStack& Add(const ZylString& name, const char* value);
    /// Adds a boolean write.
    virtual FeatureStack& Add(const ZylString& name, bool value);
    /// Adds a floating-point write.
    virtual FeatureStack& Add(const ZylString& name, double value);
    /// Adds an integer write.
    virtual FeatureStack& Add(const ZylString& name, std::int64_t value);
    /// Adds an integer write.
    virtual FeatureStack& Add(const ZylString& name, int value);
    /// Adds an integer write, for the other integer types. A value above INT64_MAX fits no integer
    /// feature: the stack's write refuses it as Feature::operator= does, and the stack is not applied.
    template <class T, EnableIfWideInteger<T> = 0>
    FeatureStack& Add(const ZylString& name, T value)
    {
        return FitsInt64(value) ? Add(name, static_cast<std::int64_t>(value))
                                : AddAboveInt64(name, static_cast<std::uint64_t>(value));
    }
    /// Removes every entry; the replace mode stays.
    virtual FeatureStack& Clear();
    /// Whether the camera's stacking replaces earlier writes of the same feature within the stack.
    virtual FeatureStack& SetReplaceMode(bool replace);

private:
    FeatureStack& AddAboveInt64(const ZylString& name, std::uint64_t value);

    friend class ::FeatureStackAccess;
    FeatureStackData* data;
};

}  // namespace Vireon
