// A small plug-in for the host's own tests: skill "Probe" with a Device (top-level, a task that
// records the stage calls, a synthetic "Status" child) and Point children (a writable value: a
// double, or as configured by "type" a boolean or an integer, whose write raises for a negative one).
#include <solvane/SolvanePlugin.h>

#include <atomic>
#include <stdexcept>
#include <type_traits>

namespace probe {

using namespace solvane;
using utils::core::Uuid;

// Shared by every Device and Point cleanup. The pre-increment gives the first cleaned element 1,
// the next 2, and so on, so a test can compare cleanupSequence attributes to see the order of
// cleanup. The atomic increment keeps the numbers distinct even if cleanups run on several
// threads.
std::atomic<std::int64_t> gCleanupSequence{0};

// Each accessor builds its attribute once as a function-local static and returns that same object
// on every call. So the attributes compared with == in the handle lookups are the ones handed to
// visitors.
const model::Attribute& stagesAttribute()
{
    static const model::Attribute attribute(Uuid::fromString("6b1f6c2e-3a8e-4f5c-9d3e-1c2b3a4d5e6f"), "stages",
                                            model::Attribute::Access::kReadOnly, data::DataType::kString);
    return attribute;
}
const model::Attribute& cleanupAttribute()
{
    static const model::Attribute attribute(Uuid::fromString("7c2a7d3f-4b9f-4a6d-8e4f-2d3c4b5e6f70"),
                                            "cleanupSequence", model::Attribute::Access::kReadOnly,
                                            data::DataType::kInteger);
    return attribute;
}
const model::Attribute& labelAttribute()
{
    static const model::Attribute attribute(Uuid::fromString("8d3b8e4a-5ca0-4b7e-9f50-3e4d5c6f7081"), "label",
                                            model::Attribute::Access::kReadOnly, data::DataType::kString);
    return attribute;
}
// All three value attributes use model::Attribute::kValue and differ only in data type.
// Point::valueAttribute picks one of them from the configured type.
const model::Attribute& pointValueAttribute()
{
    static const model::Attribute attribute(model::Attribute::kValue, model::Attribute::Access::kReadWrite,
                                            data::DataType::kFloatingPoint);
    return attribute;
}
const model::Attribute& flagValueAttribute()
{
    static const model::Attribute attribute(model::Attribute::kValue, model::Attribute::Access::kReadWrite,
                                            data::DataType::kBoolean);
    return attribute;
}
const model::Attribute& countValueAttribute()
{
    static const model::Attribute attribute(model::Attribute::kValue, model::Attribute::Access::kReadWrite,
                                            data::DataType::kInteger);
    return attribute;
}
// Read-only, unlike the Point value attributes, since Status only ever reports a fixed text.
const model::Attribute& statusValueAttribute()
{
    static const model::Attribute attribute(model::Attribute::kValue, model::Attribute::Access::kReadOnly,
                                            data::DataType::kString);
    return attribute;
}

// Laid out in the Device memory block through kDeviceHandler. deviceState stays false and stages
// stays empty until the task first calls Device::record. cleanupSequence stays 0 until cleanup.
struct DeviceState {
    bool deviceState = false;
    std::string stages;
    std::int64_t cleanupSequence = 0;
};

// Only the field matching the Point's type is exposed as its value; the other two of value, flag
// and count keep their defaults.
struct PointState {
    double value = 0.0;
    bool flag = false;
    std::int64_t count = 0;
    std::int64_t cleanupSequence = 0;
};

const memory::TypedHandler<DeviceState> kDeviceHandler;
const memory::TypedHandler<PointState> kPointHandler;

const skill::Element::ConcreteClass kDeviceClass("Device", Uuid::fromString("11111111-2222-4333-8444-555555555555"),
                                                 "probe device");
const skill::Element::ConcreteClass kPointClass("Point", Uuid::fromString("21111111-2222-4333-8444-555555555555"),
                                                "probe point");
const skill::Element::ConcreteClass kStatusClass("Status", Uuid::fromString("31111111-2222-4333-8444-555555555555"),
                                                 "probe status");

class Device;

// Offered as the Device's reconnect task. Each stage override appends its own name to the device's
// stages attribute through Device::record, so a test can read back which stages ran and in what
// order.
class StageTask final : public process::Task {
public:
    // Keeps only a reference; the Device owns this task as a member, so the referenced device
    // outlives the task.
    explicit StageTask(Device& device) : device_(device) {}
    Timing timing() const override { return Timing{std::chrono::milliseconds(10)}; }
    process::Stages stages() const override { return process::Stages::fromBits(14); }
    Status preparePreOperational(process::ExecutionContext&) override;
    Status preOperational(process::ExecutionContext&) override;
    void operational(process::ExecutionContext&) override;
    Status preparePostOperational(process::ExecutionContext&) override;

private:
    Device& device_;
};

// Not made by either factory; it exists only as the synthetic child that Device::load adds. Each
// read handle carries a newly allocated "ok".
class Status final : public skill::DataPoint {
public:
    data::DataType dataType() const override { return data::DataType::kString; }
    data::Directions directions() const override { return data::Direction::kRead; }
    bool forEachAttribute(const model::ForEachAttributeFunction& visitor) override
    {
        return visitor(statusValueAttribute());
    }
    std::optional<data::ReadHandle> makeReadHandle(const model::Attribute& attribute) override
    {
        if (attribute == statusValueAttribute()) {
            return data::ReadHandle::text(std::make_shared<const std::string>("ok"));
        }
        return std::nullopt;
    }
};

// Keeps its value in its own memory block. The "type" read by load decides which PointState field,
// data type and value attribute the read and write handles use.
class Point final : public skill::DataPoint, public skill::EnableSharedFromThis<Point> {
public:
    // What the value is: "number" (the default), "boolean" or "integer".
    enum class Type { kNumber, kBoolean, kInteger };

    // Follows the configured type, so it reports floating point until load sets type_ to boolean
    // or integer.
    data::DataType dataType() const override { return valueAttribute().dataType(); }
    data::Directions directions() const override { return data::kReadWrite; }
    bool forEachAttribute(const model::ForEachAttributeFunction& visitor) override
    {
        // The || stops at the first visitor call that returns true, so the cleanup attribute is
        // offered only when the visitor returned false for the value attribute.
        return visitor(valueAttribute()) || visitor(cleanupAttribute());
    }
    bool forEachEvent(const model::ForEachEventFunction& visitor) override
    {
        // The aliasing shared_ptr points at changed_ but shares ownership of the Point, so the
        // Point stays alive while anyone holds the event.
        return visitor(process::Event::kChanged, std::shared_ptr<process::Event>(sharedFromThis(), &changed_));
    }
    std::optional<data::ReadHandle> makeReadHandle(const model::Attribute& attribute) override
    {
        // kNumber breaks out of the switch and falls through to the default read of the double
        // field.
        if (attribute == valueAttribute()) {
            switch (type_) {
            case Type::kBoolean:
                return data::ReadHandle::field(block_, &PointState::flag);
            case Type::kInteger:
                return data::ReadHandle::field(block_, &PointState::count);
            case Type::kNumber:
                break;
            }
            return data::ReadHandle::field(block_, &PointState::value);
        }
        if (attribute == cleanupAttribute()) {
            return data::ReadHandle::field(block_, &PointState::cleanupSequence);
        }
        return std::nullopt;
    }
    std::optional<data::WriteHandle> makeWriteHandle(const model::Attribute& attribute) override
    {
        // Only the value attribute is writable; cleanupSequence never gets a write handle.
        if (!(attribute == valueAttribute())) {
            return std::nullopt;
        }
        switch (type_) {
        case Type::kBoolean:
            return writeHandle(&PointState::flag);
        case Type::kInteger:
            return writeHandle(&PointState::count);
        case Type::kNumber:
            break;
        }
        return writeHandle(&PointState::value);
    }
    void load(const utils::json::decoder::Object& object, config::Context&) override
    {
        // For any key other than "type", type is empty, matches none of the three names, and so
        // throws. A "type" with any other string throws too. For example, {"type": "integer"} sets
        // kInteger, {"type": "number"} leaves kNumber, and {"kind": "integer"} throws.
        object.forEachMember([this](const utils::json::decoder::Member& member) {
            const std::string_view type = member.key == "type" ? member.value.asString() : "";
            if (type == "boolean") {
                type_ = Type::kBoolean;
            } else if (type == "integer") {
                type_ = Type::kInteger;
            } else if (type != "number") {
                config::throwUnknownParameterError(member);
            }
            return false;
        });
    }
    // Both handle kinds refer to block_, which gets its PointState storage only here.
    void realize() override { block_ = memory::MemoryBlock(memory::memoryResources::data(), kPointHandler); }
    void cleanup() override
    {
        memory::WriteSentinel sentinel(block_);
        sentinel.placementAs<PointState>().cleanupSequence = ++gCleanupSequence;
        sentinel.commit(std::chrono::system_clock::now());
    }

private:
    const model::Attribute& valueAttribute() const
    {
        switch (type_) {
        case Type::kBoolean:
            return flagValueAttribute();
        case Type::kInteger:
            return countValueAttribute();
        case Type::kNumber:
            break;
        }
        return pointValueAttribute();
    }

    template <typename T>
    data::WriteHandle writeHandle(T PointState::*field)
    {
        // A weak reference, so a handed-out write handle does not keep the Point alive; a write
        // that arrives after the Point is gone is dropped.
        std::weak_ptr<Point> self = weakFromThis();
        return data::WriteHandle::make<T>([self, field](const T& value) {
            // Only the integer field, count, has this check. It runs before anything is locked or
            // written, so writing -1 throws std::invalid_argument and leaves count unchanged.
            if constexpr (std::is_same_v<T, std::int64_t>) {
                if (value < 0) {
                    throw std::invalid_argument("a count is never negative");
                }
            }
            if (auto point = self.lock()) {
                memory::WriteSentinel sentinel(point->block_);
                sentinel.placementAs<PointState>().*field = value;
                // Passing changed_ to commit ties the changed event to every successful write.
                sentinel.commit(std::chrono::system_clock::now(), {&point->changed_});
            }
        });
    }

    Type type_ = Type::kNumber;
    process::Event changed_{data::Direction::kRead};
    memory::MemoryBlock block_;
};

// The top-level element. It owns the stage task, the connected event, a DeviceState block and the
// label read from its configuration.
class Device final : public skill::Element, public skill::EnableSharedFromThis<Device> {
public:
    Device() : task_(*this) {}

    // Only Point children are built here; Status comes from load, and any other class yields
    // nullptr.
    std::shared_ptr<Element> createChildElement(const Class& elementClass, skill::ElementFactory& factory) override
    {
        if (&elementClass == &kPointClass) {
            return factory.make<Point>();
        }
        return nullptr;
    }
    bool forEachAttribute(const model::ForEachAttributeFunction& visitor) override
    {
        // Uses the same short-circuit as Point: visiting stops at the first visitor call that
        // returns true.
        return visitor(model::Attribute::kDeviceState) || visitor(stagesAttribute()) ||
               visitor(cleanupAttribute()) || visitor(labelAttribute());
    }
    bool forEachEvent(const model::ForEachEventFunction& visitor) override
    {
        return visitor(process::Event::kConnected, std::shared_ptr<process::Event>(sharedFromThis(), &connected_));
    }
    bool forEachTask(const model::ForEachTaskFunction& visitor) override
    {
        // Aliasing pointer again: the task is handed out under kReconnect while the Device itself
        // stays owned.
        return visitor(process::Task::kReconnect, std::shared_ptr<process::Task>(sharedFromThis(), &task_));
    }
    std::optional<data::ReadHandle> makeReadHandle(const model::Attribute& attribute) override
    {
        if (attribute == model::Attribute::kDeviceState) {
            return data::ReadHandle::field(block_, &DeviceState::deviceState);
        }
        if (attribute == stagesAttribute()) {
            return data::ReadHandle::field(block_, &DeviceState::stages);
        }
        if (attribute == cleanupAttribute()) {
            return data::ReadHandle::field(block_, &DeviceState::cleanupSequence);
        }
        if (attribute == labelAttribute()) {
            // Served straight from label_ rather than from the memory block, through a pointer
            // that keeps the Device alive.
            return data::ReadHandle::text(std::shared_ptr<const std::string>(sharedFromThis(), &label_));
        }
        return std::nullopt;
    }
    Category category() const override { return Category::kDevice; }
    void load(const utils::json::decoder::Object& object, config::Context& context) override
    {
        // Any key other than "label" throws. If "label" appears twice, the last value wins.
        object.forEachMember([this](const utils::json::decoder::Member& member) {
            if (member.key != "label") {
                config::throwUnknownParameterError(member);
            }
            label_ = std::string(member.value.asString());
            return false;
        });
        // Also rejects a configuration with no label at all, since label_ starts empty.
        if (label_.empty()) {
            throw utils::json::decoder::Exception("label must not be empty", object.location());
        }
        // Runs only after the label check, so a rejected configuration adds no Status child.
        context.createSyntheticChild<Status>(kStatusClass, "Status");
    }
    // record and cleanup both write through block_, which gets its DeviceState storage here.
    void realize() override { block_ = memory::MemoryBlock(memory::memoryResources::data(), kDeviceHandler); }
    void cleanup() override
    {
        memory::WriteSentinel sentinel(block_);
        sentinel.placementAs<DeviceState>().cleanupSequence = ++gCleanupSequence;
        sentinel.commit(std::chrono::system_clock::now());
    }

    void record(const char* stage, bool connect)
    {
        memory::WriteSentinel sentinel(block_);
        DeviceState& state = sentinel.placementAs<DeviceState>();
        // Entries are comma-separated after the first. After the two pre-operational stages,
        // stages reads "preparePreOperational,preOperational".
        state.stages += state.stages.empty() ? stage : std::string(",") + stage;
        // oldDataAs gives the state from before this write, so the connected event fires only on a
        // false-to-true change. The first record with true raises it, later ones with true do not,
        // and the false from preparePostOperational never does.
        const bool wasConnected = sentinel.oldDataAs<DeviceState>().deviceState;
        state.deviceState = connect;
        if (connect && !wasConnected) {
            sentinel.commit(std::chrono::system_clock::now(), {&connected_});
        } else {
            sentinel.commit(std::chrono::system_clock::now());
        }
    }

private:
    process::Event connected_{data::Direction::kRead};
    StageTask task_;
    memory::MemoryBlock block_;
    std::string label_;
};

// Both pre-operational stages mark the device connected and finish at once with kDone.
process::Task::Status StageTask::preparePreOperational(process::ExecutionContext&)
{
    device_.record("preparePreOperational", true);
    return Status::kDone;
}
process::Task::Status StageTask::preOperational(process::ExecutionContext&)
{
    device_.record("preOperational", true);
    return Status::kDone;
}
void StageTask::operational(process::ExecutionContext& context)
{
    // Recorded on cycle 0 only, so stages gains "operational" once, however many 10 ms cycles run.
    if (context.cycle() == 0) {
        device_.record("operational", true);
    }
}
process::Task::Status StageTask::preparePostOperational(process::ExecutionContext&)
{
    // Marks the device disconnected before returning kInBackground.
    device_.record("preparePostOperational", false);
    return Status::kInBackground;
}

class ProbeSkill final : public skill::Skill {
public:
    // Only Device is built at top level. Point comes from Device::createChildElement and Status
    // from Device::load, so both get nullptr here.
    std::shared_ptr<skill::Element> createElement(const skill::Element::Class& elementClass,
                                                  skill::ElementFactory& factory) override
    {
        if (&elementClass == &kDeviceClass) {
            return factory.make<Device>();
        }
        return nullptr;
    }
};

// Ties all three element classes to the skill "Probe". As a namespace-scope object it lives for
// the rest of the program, and while it exists it can be found in the registry.
const skill::Skill::ConcreteClass<ProbeSkill> kSkillClass("Probe", Uuid::fromString("01234567-89ab-4cde-8f01-23456789abcd"),
                                                          {&kDeviceClass, &kPointClass, &kStatusClass});

} // namespace probe
