/*
 * Implements the public feature object over a FeatureData record that is bound to a
 * consumer-library node, holds stored values (ChunkData), or is empty. Queries go through Query: a
 * live node answers first, else the stored values answer when their condition holds, else
 * FeatureFailure raises the operation's failure. Any exception along the way is traced as the
 * cause and replaced by that failure. Writes on a node adjust numeric values and run inside an
 * AcquisitionHelper stop; writes on stored values can only switch a writable selector. Entry lists
 * and selected-feature lists are built lazily and published on the record.
 */
#include "vireon/Feature.h"

#include <optional>
#include <stdexcept>
#include <string>

#include "core/ExceptionText.h"
#include "core/TraceMessage.h"
#include "core/TraceValue.h"
#include "core/lifecycle/ForkGate.h"
#include "feature/AcquisitionHelper.h"
#include "feature/ChunkData.h"
#include "feature/ConsumerNodes.h"
#include "feature/FeatureData.h"
#include "feature/FeatureFailure.h"
#include "feature/FeatureListInternal.h"
#include "feature/StoredSelector.h"
#include "feature/ValueAdjust.h"

using Vireon::Feature;
using Vireon::FeatureList;
using Vireon::ZylString;

namespace {

// One trace rendering per value type that Query and Increment return, chosen by overload.
std::string TraceText(const ZylString& value) { return value.c_str(); }
std::string TraceText(bool value) { return TraceBool(value); }
std::string TraceText(int64_t value) { return std::to_string(value); }
std::string TraceText(uint64_t value) { return std::to_string(value); }
std::string TraceText(double value) { return TraceNumber(value); }

// Gives the qualified name used as the trace location, for example "Vireon::Feature::GetInt".
std::string Method(const char* operation)
{
    return std::string("Vireon::Feature::") + operation;
}

void TraceCall(const Feature* self, const FeatureData& data, int level, const char* operation,
               const std::string& text)
{
    if (TraceActive()) {
        TraceMessage(level, text, data.label, Method(operation), self);
    }
}

// Inside the catch block of a failed operation: its cause, which the operation's own failure replaces.
void TraceCause(const Feature* self, const FeatureData& data, const char* operation)
{
    if (TraceActive()) {
        TraceCall(self, data, 4, operation, "failed: " + CurrentExceptionText("unknown failure"));
    }
}

// Only for features with stored values; the caller must already have checked that storedValues is
// non-null.
std::string StoredName(const FeatureData& data)
{
    return data.storedValues->name.c_str();
}

// Only integer and float features keep a representation and limits in stored form.
bool IsNumber(const ChunkData& stored)
{
    return stored.interfaceType == "IInteger" || stored.interfaceType == "IFloat";
}

// The node of a bound feature, or null for a stored or empty one. A binding
// whose camera is gone raises, which turns into the operation's failure.
TARVEX2::Node* LiveNode(const FeatureData& data)
{
    // In a child of fork the node is the parent's device's (FeatureFailure raises the fork text).
    if (data.node && ForkGate::InChild()) {
        // Raising here sends control to the caller's catch, where the failure is traced as the
        // cause and replaced by the operation's own failure.
        throw std::runtime_error("child of fork");
    }
    if (data.node && FeatureFailure::BindingGone(data)) {
        // Checked on every access, so a feature kept after its camera went away raises instead of
        // touching the node.
        throw std::runtime_error("camera gone");
    }
    // Null when there is no node; callers then fall back to stored values.
    return data.node;
}

// The frame of every query: live answer, else stored answer when its condition
// holds, else (and on any exception) the operation's failure.
template <class T, class Live, class Stored>
T Query(const Feature* self, const FeatureData& data, const char* operation, Live live, Stored stored)
{
    try {
        if (TARVEX2::Node* node = LiveNode(data)) {
            T value = live(node);
            if (TraceActive()) {
                // Bound features trace with the record's name, stored ones with the stored name.
                TraceCall(self, data, 1, operation, "returns " + TraceText(value) + " - " + data.name);
            }
            return value;
        }
        if (data.storedValues) {
            // The stored lambda returns nullopt when its condition fails, for example GetInt on an
            // unreadable stored feature, which then falls through to Raise.
            std::optional<T> value = stored(*data.storedValues);
            if (value) {
                if (TraceActive()) {
                    TraceCall(self, data, 1, operation,
                              "returns " + TraceText(*value) + " - " + StoredName(data));
                }
                return *value;
            }
        }
    } catch (...) {
        // The operation raises its own failure below; the trace keeps the cause.
        TraceCause(self, data, operation);
    }
    // Reached when there is neither a node nor a stored answer, when the stored condition fails,
    // or after any exception caught above.
    FeatureFailure::Raise(self, data, operation);
}

// Wraps a stored field that answers without any condition.
template <class T>
std::optional<T> Always(T value)
{
    return value;
}

template <class T>
std::optional<T> When(bool condition, T value)
{
    // Example: When(false, 5) is empty, so Query raises instead of answering 5.
    return condition ? std::optional<T>(value) : std::nullopt;
}

} // namespace

Feature::Feature()
{
    if (TraceActive()) {
        TraceMessage(0, "Called", "", "Vireon::Feature::Feature", this);
    }
    // The record belongs to this object and is deleted in the destructor.
    data = new FeatureData();
}

Feature::Feature(const Feature& other)
{
    if (TraceActive()) {
        TraceMessage(0, "Called", "", "Vireon::Feature::Feature", this);
    }
    // The copy gets its own record, made through FeatureData's copy constructor, instead of
    // sharing the pointer.
    data = new FeatureData(*other.data);
}

Feature::~Feature()
{
    if (TraceActive()) {
        TraceMessage(0, "Called", data->label, "Vireon::Feature::~Feature", this);
    }
    delete data;
}

const Feature& Feature::operator=(const Feature& other)
{
    // Assignment copies the other feature's value, not its binding: the other's interface picks
    // the typed getter and setter, and every other type goes through the string form. Example:
    // assigning from an IInteger feature holding 7 calls SetInt(7) on this one.
    TraceCall(this, *data, 1, "operator =", "Called");
    const ZylString type = other.GetInterface();
    if (type == "IInteger") {
        SetInt(other.GetInt());
    } else if (type == "IFloat") {
        SetDouble(other.GetDouble());
    } else if (type == "IBoolean") {
        SetBool(other.GetBool());
    } else {
        SetString(other.GetString());
    }
    return *this;
}

// Each assignment from a plain value forwards to the setter of the matching type; integer types
// widen to int64_t first.
Feature& Feature::operator=(const ZylString& value) { return SetString(value); }
Feature& Feature::operator=(const char* value) { return SetString(ZylString(value)); }
Feature& Feature::operator=(int value) { return SetInt(static_cast<int64_t>(value)); }
Feature& Feature::operator=(long value) { return SetInt(static_cast<int64_t>(value)); }
Feature& Feature::operator=(long long value) { return SetInt(static_cast<int64_t>(value)); }
Feature& Feature::operator=(bool value) { return SetBool(value); }
Feature& Feature::operator=(double value) { return SetDouble(value); }

Feature::operator ZylString() const { return GetString(); }
Feature::operator int() const { return static_cast<int>(static_cast<uint32_t>(GetInt())); }
Feature::operator long() const { return static_cast<long>(GetInt()); }
Feature::operator long long() const { return static_cast<long long>(GetInt()); }
Feature::operator double() const { return GetDouble(); }
Feature::operator bool() const { return GetBool(); }

ZylString Feature::GetInterface() const
{
    // The descriptive getters below share this pattern: the node's text converted byte for byte,
    // or the stored field without any condition.
    return Query<ZylString>(
        this, *data, "GetInterface", [](TARVEX2::Node* n) { return NodeZylText(n->GetInterface()); },
        [](const ChunkData& s) { return Always(s.interfaceType); });
}

ZylString Feature::GetToolTip() const
{
    return Query<ZylString>(
        this, *data, "GetToolTip", [](TARVEX2::Node* n) { return NodeZylText(n->GetToolTip()); },
        [](const ChunkData& s) { return Always(s.toolTip); });
}

ZylString Feature::GetDescription() const
{
    return Query<ZylString>(
        this, *data, "GetDescription", [](TARVEX2::Node* n) { return NodeZylText(n->GetDescription()); },
        [](const ChunkData& s) { return Always(s.description); });
}

ZylString Feature::GetName() const
{
    return Query<ZylString>(
        this, *data, "GetName", [](TARVEX2::Node* n) { return NodeZylText(n->GetName()); },
        [](const ChunkData& s) { return Always(s.name); });
}

ZylString Feature::GetDisplayName() const
{
    return Query<ZylString>(
        this, *data, "GetDisplayName", [](TARVEX2::Node* n) { return NodeZylText(n->GetDisplayName()); },
        [](const ChunkData& s) { return Always(s.displayName); });
}

ZylString Feature::GetVisibility() const
{
    return Query<ZylString>(
        this, *data, "GetVisibility", [](TARVEX2::Node* n) { return NodeZylText(n->GetVisibility()); },
        [](const ChunkData& s) { return Always(s.visibility); });
}

bool Feature::IsReadable() const
{
    return Query<bool>(
        this, *data, "IsReadable", [](TARVEX2::Node* n) { return static_cast<bool>(n->IsReadable()); },
        [](const ChunkData& s) { return Always(s.readable); });
}

bool Feature::IsWritable() const
{
    // The record pointer is captured so the lambda can build an AcquisitionHelper on it; the stop
    // lasts only while IsWriteable is asked.
    FeatureData* d = data;
    return Query<bool>(
        this, *data, "IsWritable",
        [d](TARVEX2::Node* n) {
            AcquisitionHelper stop(d, true);
            return static_cast<bool>(n->IsWriteable());
        },
        [](const ChunkData& s) { return Always(s.writable); });
}

ZylString Feature::GetRepresentation() const
{
    return Query<ZylString>(
        this, *data, "GetRepresentation", [](TARVEX2::Node* n) { return NodeZylText(n->GetRepresentation()); },
        [](const ChunkData& s) { return When(IsNumber(s), s.representation); });
}

ZylString Feature::GetUnit() const
{
    return Query<ZylString>(
        this, *data, "GetUnit",
        [](TARVEX2::Node* n) { return n->HasUnit() ? NodeZylText(n->GetUnit()) : ZylString(); },
        [](const ChunkData& s) { return Always(s.unit); });
}

bool Feature::IsAvailable() const
{
    return Query<bool>(
        this, *data, "IsAvailable", [](TARVEX2::Node* n) { return static_cast<bool>(n->GetAvailable()); },
        [](const ChunkData& s) { return Always(s.available); });
}

namespace {

// Entry and selected-feature lists of a bound feature are built on first use, outside the lock
// (the walk is consumer calls), and published whole; when two threads build at once, the first
// list published is the one every caller gets.
FeatureList& LazyList(const Feature* self, FeatureData& data, const char* operation, FeatureData::List which,
                      TARVEX2::NodeMap* (*nodesOf)(TARVEX2::Node*))
{
    try {
        if (TARVEX2::Node* node = LiveNode(data)) {
            // A list already published is reused; the lookup returns null until the first build
            // has been published.
            std::shared_ptr<FeatureListInternal> ready = data.Published(which);
            if (!ready) {
                auto built = std::make_shared<FeatureListInternal>();
                // The new list is connected to the node's child map and to the same camera binding
                // as this feature.
                built->Connect(nodesOf(node), data.camera);
                ready = data.Publish(which, std::move(built));
            }
            if (TraceActive()) {
                TraceCall(self, data, 1, operation, "called - " + data.name);
            }
            return *ready;
        }
        // A stored feature answers only with a list published earlier; having no node, it never
        // builds one.
        const std::shared_ptr<FeatureListInternal> stored = data.Published(which);
        if (data.storedValues && stored) {
            if (TraceActive()) {
                TraceCall(self, data, 1, operation, "called - " + StoredName(data));
            }
            return *stored;
        }
    } catch (...) {
        // The operation raises its own failure below; the trace keeps the cause.
        TraceCause(self, data, operation);
    }
    FeatureFailure::Raise(self, data, operation);
}

} // namespace

const FeatureList& Feature::GetEnumValueList() const
{
    return LazyList(this, *data, "GetEnumValueList", FeatureData::List::Entries,
                    [](TARVEX2::Node* n) { return NodeEnumEntries(n); });
}

int64_t Feature::GetInt() const
{
    return Query<int64_t>(
        this, *data, "GetInt", [](TARVEX2::Node* n) { return static_cast<int64_t>(n->GetInt()); },
        [](const ChunkData& s) { return When(s.readable, s.value.intValue); });
}

namespace {

// A write to a stored feature switches it when it is a writable selector.
template <class Matches>
void StoredWrite(const Feature* self, FeatureData& data, const char* operation, const std::string& argument,
                 Matches matches)
{
    // A stored feature refuses writes unless its stored flag says writable; the throw becomes the
    // operation's failure through the caller's catch.
    if (!data.storedValues->writable) {
        throw std::runtime_error("not writable");
    }
    if (TraceActive()) {
        TraceCall(self, data, 2, operation, "called with " + argument + " - " + StoredName(data));
    }
    // Only a stored feature with a published selected-features list counts as a selector, which
    // matches IsSelector's stored answer.
    if (!data.Published(FeatureData::List::SelectedFeatures)) {
        throw std::runtime_error("not a selector");
    }
    StoredSelector::Switch(data, matches);
}

// A write on the node inside the acquisition stop around it. The lines of a refusal are taken before
// acquisition restarts: a camera that locks a feature while it streams shows it read-only again
// then, although the write met it writable.
template <class Write>
void StoppedWrite(FeatureData& data, bool stopOnSynchron, std::optional<std::string>& nodeLines, Write write)
{
    // The helper's destructor restarts acquisition when this scope ends, whether write returns or
    // raises.
    AcquisitionHelper stop(&data, stopOnSynchron);
    try {
        write();
    } catch (...) {
        nodeLines = FeatureFailure::NodeLines(data);
        throw;
    }
}

// SetInt's frame. A value without a signed 64-bit form (none) fits no integer feature: it is refused
// where the node refuses an out-of-range value, with the value as the caller gave it.
Feature& IntWrite(Feature& self, FeatureData& data, const std::string& argument, std::optional<int64_t> value)
{
    // Declared outside the try so that the path through the catch can hand the lines to Raise.
    std::optional<std::string> nodeLines;
    try {
        if (TARVEX2::Node* node = LiveNode(data)) {
            // Here stopOnSynchron is true: typed writes stop acquisition in synchron mode as well
            // as on a read-only node.
            StoppedWrite(data, true, nodeLines, [&] {
                if (TraceActive()) {
                    TraceCall(&self, data, 2, "SetInt", "called with " + argument + " - " + data.name);
                }
                // The range check runs inside the stop, so an out-of-range value also stops and
                // restarts acquisition, as a refusal by the node would.
                if (!value) {
                    throw std::out_of_range("beyond the signed 64-bit range");
                }
                // The adjusted value, not the caller's, reaches the node; the trace shows the
                // caller's value.
                node->SetInt(ValueAdjust(&data).Adjust(*value));
            });
            return self;
        }
        if (data.storedValues) {
            // A missing value makes the predicate false for every entry.
            StoredWrite(&self, data, "SetInt", argument,
                        [value](const Feature& entry) { return value && entry.GetInt() == *value; });
            return self;
        }
    } catch (...) {
        // The operation raises its own failure below; the trace keeps the cause.
        TraceCause(&self, data, "SetInt");
    }
    // nodeLines holds the node's lines only when the node write itself raised; otherwise it stays
    // empty.
    FeatureFailure::Raise(&self, data, "SetInt", argument, nodeLines);
}

} // namespace

Feature& Feature::SetInt(int64_t value)
{
    return IntWrite(*this, *data, TraceText(value), value);
}

Feature& Feature::SetIntAboveInt64(uint64_t value)
{
    // Every value passed here is treated as out of range, and the failure keeps its unsigned text,
    // for example 18446744073709551615.
    return IntWrite(*this, *data, TraceText(value), std::nullopt);
}

int64_t Feature::GetIntMin() const
{
    return Query<int64_t>(
        this, *data, "GetIntMin", [](TARVEX2::Node* n) { return static_cast<int64_t>(n->GetIntMin()); },
        [](const ChunkData& s) { return When(s.readable && IsNumber(s), s.value.intMin); });
}

int64_t Feature::GetIntMax() const
{
    return Query<int64_t>(
        this, *data, "GetIntMax", [](TARVEX2::Node* n) { return static_cast<int64_t>(n->GetIntMax()); },
        [](const ChunkData& s) { return When(s.readable && IsNumber(s), s.value.intMax); });
}

namespace {

// A missing increment is no failure: a level-3 line and zero.
template <class T, class LiveInc>
T Increment(const Feature* self, const FeatureData& data, const char* operation, LiveInc liveInc, T storedInc)
{
    // With neither a node nor stored values the failure is raised outside the try, so no cause is
    // traced.
    if (!data.node && !data.storedValues) {
        FeatureFailure::Raise(self, data, operation);
    }
    try {
        std::optional<T> value;
        std::string name;
        if (TARVEX2::Node* node = LiveNode(data)) {
            name = data.name;
            // Both are asked on each call; if either is false, the zero answer below follows.
            if (node->IsReadable() && node->HasInc()) {
                value = liveInc(node);
            }
        } else {
            name = StoredName(data);
            // The stored increment answers only when the stored feature was readable; otherwise
            // the result is zero with the level-3 line.
            if (data.storedValues->readable) {
                value = storedInc;
            }
        }
        if (!value) {
            TraceCall(self, data, 3, operation, "could not get increment");
            // T{} gives 0 for int64_t and 0.0 for double.
            return T{};
        }
        if (TraceActive()) {
            TraceCall(self, data, 1, operation, "returns " + TraceText(*value) + " - " + name);
        }
        return *value;
    } catch (...) {
        // The operation raises its own failure below; the trace keeps the cause.
        TraceCause(self, data, operation);
    }
    FeatureFailure::Raise(self, data, operation);
}

} // namespace

int64_t Feature::GetIntInc() const
{
    // This is 0 when there are no stored values; Increment uses it only on the stored path, which
    // requires stored values.
    const int64_t stored = data->storedValues ? data->storedValues->value.intInc : 0;
    return Increment<int64_t>(
        this, *data, "GetIntInc", [](TARVEX2::Node* n) { return static_cast<int64_t>(n->GetIntInc()); }, stored);
}

double Feature::GetDouble() const
{
    return Query<double>(
        this, *data, "GetDouble", [](TARVEX2::Node* n) { return static_cast<double>(n->GetDouble()); },
        [](const ChunkData& s) { return When(s.readable, s.value.doubleValue); });
}

Feature& Feature::SetDouble(double value)
{
    const std::string argument = TraceText(value);
    std::optional<std::string> nodeLines;
    try {
        if (TARVEX2::Node* node = LiveNode(*data)) {
            StoppedWrite(*data, true, nodeLines, [&] {
                if (TraceActive()) {
                    TraceCall(this, *data, 2, "SetDouble", "called with " + argument + " - " + data->name);
                }
                node->SetDouble(ValueAdjust(data).Adjust(value));
            });
            return *this;
        }
        if (data->storedValues) {
            // exact comparison; a NaN never matches
            StoredWrite(this, *data, "SetDouble", argument,
                        [value](const Feature& entry) { return entry.GetDouble() == value; });
            return *this;
        }
    } catch (...) {
        // The operation raises its own failure below; the trace keeps the cause.
        TraceCause(this, *data, "SetDouble");
    }
    // Same frame as IntWrite: a node write under a stop, else a stored selector switch, else the
    // failure.
    FeatureFailure::Raise(this, *data, "SetDouble", argument, nodeLines);
}

double Feature::GetDoubleMin() const
{
    return Query<double>(
        this, *data, "GetDoubleMin", [](TARVEX2::Node* n) { return static_cast<double>(n->GetDoubleMin()); },
        [](const ChunkData& s) { return When(s.readable && IsNumber(s), s.value.doubleMin); });
}

double Feature::GetDoubleMax() const
{
    return Query<double>(
        this, *data, "GetDoubleMax", [](TARVEX2::Node* n) { return static_cast<double>(n->GetDoubleMax()); },
        [](const ChunkData& s) { return When(s.readable && IsNumber(s), s.value.doubleMax); });
}

double Feature::GetDoubleInc() const
{
    // Same as GetIntInc, with the double increment.
    const double stored = data->storedValues ? data->storedValues->value.doubleInc : 0.0;
    return Increment<double>(
        this, *data, "GetDoubleInc", [](TARVEX2::Node* n) { return static_cast<double>(n->GetDoubleInc()); },
        stored);
}

uint64_t Feature::GetDoublePrecision() const
{
    return Query<uint64_t>(
        this, *data, "GetDoublePrecision",
        [](TARVEX2::Node* n) { return static_cast<uint64_t>(n->GetDoublePrecision()); },
        [](const ChunkData& s) { return When(s.interfaceType == "IFloat" && s.readable, s.value.precision); });
}

int64_t Feature::GetMaxStringLength() const
{
    return Query<int64_t>(
        this, *data, "GetMaxStringLength",
        [](TARVEX2::Node* n) { return static_cast<int64_t>(n->GetMaxStringLength()); },
        [](const ChunkData& s) {
            // The stored length answers only for readable IString features.
            return When(s.interfaceType == "IString" && s.readable, s.value.maxStringLength);
        });
}

ZylString Feature::GetString() const
{
    return Query<ZylString>(
        this, *data, "GetString", [](TARVEX2::Node* n) { return NodeZylText(n->GetValue()); },
        [](const ChunkData& s) { return Always(s.value.text); });
}

Feature& Feature::SetString(const ZylString& value)
{
    // The text is copied into a std::string once, and the node receives a library string built
    // from it.
    const std::string argument = value.c_str();
    std::optional<std::string> nodeLines;
    try {
        if (TARVEX2::Node* node = LiveNode(*data)) {
            // The trace line is written only after the write succeeds; a refused write leaves only
            // the cause line.
            StoppedWrite(*data, true, nodeLines, [&] { node->SetValue(TARVEX2::String(argument.c_str())); });
            if (TraceActive()) {
                TraceCall(this, *data, 2, "SetString", "called with " + argument + " - " + data->name);
            }
            return *this;
        }
        if (data->storedValues) {
            StoredWrite(this, *data, "SetString", argument,
                        [&argument](const Feature& entry) { return argument == entry.GetString().c_str(); });
            return *this;
        }
    } catch (...) {
        // The operation raises its own failure below; the trace keeps the cause.
        TraceCause(this, *data, "SetString");
    }
    FeatureFailure::Raise(this, *data, "SetString", argument, nodeLines);
}

Feature& Feature::Execute()
{
    std::optional<std::string> nodeLines;
    try {
        if (TARVEX2::Node* node = LiveNode(*data)) {
            // Commands pass stopOnSynchron false, so they stop acquisition only when the node is
            // not writable, never because of synchron mode.
            StoppedWrite(*data, false, nodeLines, [&] { node->Execute(); });
            if (TraceActive()) {
                TraceCall(this, *data, 2, "Execute", "called - " + data->name);
            }
            return *this;
        }
    } catch (...) {
        // The operation raises its own failure below; the trace keeps the cause.
        TraceCause(this, *data, "Execute");
    }
    // There is no stored path here, so a stored or empty feature always raises.
    FeatureFailure::Raise(this, *data, "Execute", nodeLines);
}

bool Feature::IsDone() const
{
    return Query<bool>(
        this, *data, "IsDone", [](TARVEX2::Node* n) { return static_cast<bool>(n->IsDone()); },
        [](const ChunkData&) { return std::optional<bool>(); });
}

bool Feature::GetBool() const
{
    return Query<bool>(
        this, *data, "GetBool", [](TARVEX2::Node* n) { return static_cast<bool>(n->GetBool()); },
        [](const ChunkData& s) { return When(s.interfaceType == "IBoolean", s.value.boolValue); });
}

Feature& Feature::SetBool(bool value)
{
    const std::string argument = TraceText(value);
    std::optional<std::string> nodeLines;
    try {
        if (TARVEX2::Node* node = LiveNode(*data)) {
            // There is no stored path: writing a bool to a stored feature raises even when that
            // feature is a selector.
            StoppedWrite(*data, true, nodeLines, [&] { node->SetBool(value); });
            if (TraceActive()) {
                TraceCall(this, *data, 2, "SetBool", "with value = " + argument + " - " + data->name);
            }
            return *this;
        }
    } catch (...) {
        // The operation raises its own failure below; the trace keeps the cause.
        TraceCause(this, *data, "SetBool");
    }
    FeatureFailure::Raise(this, *data, "SetBool", argument, nodeLines);
}

bool Feature::IsSelector() const
{
    // The stored lambda captures the record because the selector test looks at its published
    // lists, not at the ChunkData.
    const FeatureData& record = *data;
    return Query<bool>(
        this, record, "IsSelector", [](TARVEX2::Node* n) { return static_cast<bool>(n->IsSelector()); },
        [&record](const ChunkData&) {
            // A stored feature counts as a selector exactly when a selected-features list has been
            // published on the record.
            return Always(record.Published(FeatureData::List::SelectedFeatures) != nullptr);
        });
}

FeatureList& Feature::GetSelectedFeatureList() const
{
    return LazyList(this, *data, "GetSelectedFeatureList", FeatureData::List::SelectedFeatures,
                    [](TARVEX2::Node* n) { return NodeSelectedNodes(n); });
}

uint64_t Feature::GetRegisterLength() const
{
    // Stored register fields stay 0 unless the source was a readable IRegister.
    return Query<uint64_t>(
        this, *data, "GetRegisterLength", [](TARVEX2::Node* n) { return static_cast<uint64_t>(n->getLength()); },
        [](const ChunkData& s) { return Always(s.registerLength); });
}

uint64_t Feature::GetRegisterAddress() const
{
    return Query<uint64_t>(
        this, *data, "GetRegisterAddress",
        [](TARVEX2::Node* n) { return static_cast<uint64_t>(n->getAddress()); },
        [](const ChunkData& s) { return Always(s.registerAddress); });
}

Feature& Feature::GetRegister(void* buffer, uint64_t length)
{
    const std::string argument = TracePointer(buffer) + ", " +
                                 std::to_string(length);
    try {
        if (TARVEX2::Node* node = LiveNode(*data)) {
            // Reads length bytes into the caller's buffer without an acquisition stop; the caller
            // owns the buffer and its size.
            node->get(buffer, length);
            if (TraceActive()) {
                TraceCall(this, *data, 2, "GetRegister", "Called with " + argument + " - " + data->name);
            }
            return *this;
        }
    } catch (...) {
        // The operation raises its own failure below; the trace keeps the cause.
        TraceCause(this, *data, "GetRegister");
    }
    // Unlike the writes, this failure carries no argument and no node lines.
    FeatureFailure::Raise(this, *data, "GetRegister");
}

Feature& Feature::SetRegister(void* buffer, uint64_t length)
{
    const std::string argument = TracePointer(buffer) + ", " +
                                 std::to_string(length);
    std::optional<std::string> nodeLines;
    try {
        if (TARVEX2::Node* node = LiveNode(*data)) {
            // Register writes stop acquisition like the typed setters do.
            StoppedWrite(*data, true, nodeLines, [&] { node->set(buffer, length); });
            if (TraceActive()) {
                TraceCall(this, *data, 2, "SetRegister", "Called with " + argument + " - " + data->name);
            }
            return *this;
        }
    } catch (...) {
        // The operation raises its own failure below; the trace keeps the cause.
        TraceCause(this, *data, "SetRegister");
    }
    FeatureFailure::Raise(this, *data, "SetRegister", argument, nodeLines);
}
