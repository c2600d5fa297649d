/*
 * Makes a write-only boolean data point that fires a camera trigger. load() parses the selector,
 * the source and an optional delay, and refuses a selector already used by a loaded sibling. A
 * platform write stores a byte in the atomic pending_ and wakes the worker. On the worker,
 * requireFeatures checks the camera's features, prepareFiring positions the selectors, and execute
 * takes the pending byte and fires through a software signal or TriggerSoftware. Success updates
 * writeState_ and raises triggered; failure publishes a write error and raises triggerFailed.
 */
#include "plugin/Trigger.h"

#include <chrono>
#include <exception>
#include <stdexcept>
#include <string>

#include <solvane/config/Context.h>

#include "vireon/BaseFeature.h"
#include "vireon/CommandFeature.h"
#include "vireon/EnumerationFeature.h"
#include "vireon/FeatureAccess.h"
#include "vireon/FeatureList.h"
#include "vireon/FeatureListIterator.h"
#include "vireon/ZylException.h"
#include "vireon/ZylString.h"

#include "plugin/ConfigError.h"
#include "plugin/Registration.h"
#include "plugin/TriggerTables.h"

namespace solvane::plugins::kestrovan {
namespace {

using solvane::utils::json::decoder::Member;
using solvane::utils::json::decoder::Object;
using solvane::utils::json::decoder::Value;

// Reads a name from the configuration and looks it up; the messages name the parameter.
template <class Lookup>
auto parseNamed(const Value& value, std::string_view parameter, Lookup lookup) {
    const std::string_view name = value.asString();
    if (name.empty()) {
        throwConfigError(std::string(parameter) + " parameter must not be empty", value.location());
    }
    rejectNulCharacter(name, std::string(parameter) + " parameter", value.location());
    const auto found = lookup(name);
    if (!found) {
        throwConfigError(
            std::string(parameter) + " " + solvane::utils::json::decoder::escaped(name) + " is not supported",
            value.location());
    }
    return *found;
}

// A selector write stops and restarts the camera's acquisition (the library's synchron feature
// mode, on by default), and with it drops a trigger that the camera has not acted on yet; a read
// does not. So the selector is written only when it stands at another entry.
void selectEntry(Vireon::EnumerationFeature& selector, std::string_view entry) {
    const Vireon::ZylString name(std::string(entry).c_str());
    // Reads first, so the selector is written only when it stands at a different entry.
    if (!(selector.GetString() == name)) selector.SetString(name);
}

bool offers(const Vireon::EnumerationFeature& selector, std::string_view entry) {
    const Vireon::FeatureList& entries = selector.GetEnumValueList();
    const Vireon::FeatureListIterator found = entries.find(Vireon::ZylString(std::string(entry).c_str()));
    // The entry must exist in the list and also be available right now.
    return found != entries.end() && (*found).IsAvailable();
}

}  // namespace

Trigger::Trigger(Camera& camera, Camera::Worker& worker)
    : camera_(camera.weakFromThis()),
      worker_(worker.link()),
      triggered_(solvane::data::Direction::kRead),
      triggerFailed_(solvane::data::Direction::kRead) {}

Trigger::~Trigger() = default;

bool Trigger::forEachAttribute(const solvane::model::ForEachAttributeFunction& visitor) {
    return visitor(kTriggerValueAttribute) || writeState_.forEachAttribute(visitor) ||
           Camera::forEachChildAttribute(visitor);
}

bool Trigger::forEachEvent(const solvane::model::ForEachEventFunction& visitor) {
    const std::shared_ptr<Trigger> self = sharedFromThis();
    // The aliasing constructor shares ownership of the whole Trigger while pointing at the member
    // event, so an event handle keeps its Trigger alive.
    return visitor(kTriggeredEvent, std::shared_ptr<solvane::process::Event>(self, &triggered_)) ||
           visitor(kTriggerFailedEvent, std::shared_ptr<solvane::process::Event>(self, &triggerFailed_));
}

std::optional<solvane::data::ReadHandle> Trigger::makeReadHandle(const solvane::model::Attribute& attribute) {
    if (std::optional<solvane::data::ReadHandle> handle = writeState_.makeReadHandle(attribute)) {
        return handle;
    }
    return Camera::makeChildReadHandle(camera_, attribute);
}

std::optional<solvane::data::WriteHandle> Trigger::makeWriteHandle(const solvane::model::Attribute& attribute) {
    if (!(attribute == kTriggerValueAttribute)) {
        return std::nullopt;
    }
    // The handle holds the Trigger weakly. A write after the Trigger is destroyed throws, and the
    // lock keeps it alive during handleWrite.
    return solvane::data::WriteHandle::make<bool>([trigger = weakFromThis()](const bool& value) {
        const std::shared_ptr<Trigger> self = trigger.lock();
        if (!self) {
            throw std::runtime_error(dataPointGoneText());
        }
        self->handleWrite(value);
    });
}

void Trigger::load(const Object& object, solvane::config::Context&) {
    std::optional<Vireon::TriggerSelector> selector;
    std::optional<Vireon::TriggerSource> source;
    std::optional<Value> selectorValue;
    object.forEachMember([&](const Member& member) {
        if (member.key == "selector") {
            selector = parseSelector(member.value);
            // The raw value is kept for the error message's text and location if the selector
            // proves to be taken.
            selectorValue = member.value;
        } else if (member.key == "source") {
            source = parseSource(member.value);
        } else if (member.key == "delay") {
            // The duration is counted in nanoseconds and divided by 1000, so delay_ is in
            // microseconds. For example, 1.5 ms is 1,500,000 ns, which gives 1500.0.
            delay_ = static_cast<double>(member.value.asDuration(std::chrono::nanoseconds(1)).count()) / 1000.0;
        } else {
            throwUnknownParameter(member, R"(a Trigger takes "selector", "source" and "delay")");
        }
        return false;
    });
    // Selector and source are required; the delay is optional.
    if (!selector) {
        throwConfigError("Trigger data point selector is not set", object.location());
    }
    if (!source) {
        throwConfigError("Trigger data point source is not set", object.location());
    }
    // Each Trigger owns its selector's mode: a second one would switch the first's set-up.
    if (selectorTakenBySibling(*selector)) {
        throwConfigError("selector " + solvane::utils::json::decoder::quoted(selectorValue->asString()) +
                             " is taken by another Trigger of this Camera",
                         selectorValue->location());
    }
    selector_ = *selector;
    source_ = *source;
    loaded_ = true;
}

bool Trigger::selectorTakenBySibling(Vireon::TriggerSelector selector) const {
    const std::shared_ptr<Camera> camera = camera_.lock();
    // With the Camera gone there are no siblings, so no conflict is reported.
    if (!camera) {
        return false;
    }
    for (const std::weak_ptr<Trigger>& weakSibling : camera->triggers()) {
        const std::shared_ptr<Trigger> sibling = weakSibling.lock();
        // Skips this Trigger, destroyed siblings and siblings that are not loaded.
        if (sibling && sibling.get() != this && sibling->loaded_ && sibling->selector_ == selector) {
            return true;
        }
    }
    return false;
}

void Trigger::realize() { writeState_.realize(); }

solvane::data::DataType Trigger::dataType() const { return kTriggerValueAttribute.dataType(); }

solvane::data::Directions Trigger::directions() const { return solvane::data::Direction::kWrite; }

void Trigger::handleWrite(bool value) {
    worker_.refuseUnlessAvailable(writeState_);
    // The value is stored as 1 or 0 after the refusal check. A later write overwrites a byte that
    // has not yet been fired.
    pending_.store(value ? 1 : 0);
    worker_.notify();
}

void Trigger::requireFeatures(Vireon::Cam& camera) const {
    const auto require = [&](const char* feature, const std::string& purpose) {
        // The feature is looked up by name on the camera, so the check also covers features that
        // have no typed member.
        if (!Vireon::BaseFeature(&camera, feature).IsAvailable())
            throw std::runtime_error("camera feature " + std::string(feature) +
                                     " is not available for the configured " + purpose);
    };
    // TriggerDelay is needed only when a delay was configured.
    if (delay_) require("TriggerDelay", "delay");
    // What fire() uses for the source.
    if (const std::optional<std::string_view> signal = softwareSignalOf(source_)) {
        const std::string purpose = "source " + std::string(*signal);
        require("SoftwareSignalSelector", purpose);
        require("SoftwareSignalPulse", purpose);
    } else {
        require("TriggerSoftware", "source Software");
    }
}

void Trigger::execute(Vireon::Cam& camera, const DeviceGoneCheck& deviceGone) {
    // Wraps the real firing in the callable overload below, which holds all pending and error
    // handling.
    execute([&] { fire(camera); }, deviceGone);
}

void Trigger::prepareFiring(Vireon::Cam& camera) const {
    // A signal selector is moved only if it offers the entry, so preparing never throws for a
    // missing entry. With the selector already in place, fire() then finds it set and does not
    // write it.
    if (const std::optional<std::string_view> signal = softwareSignalOf(source_)) {
        Vireon::EnumerationFeature signalSelector(&camera, "SoftwareSignalSelector");
        if (offers(signalSelector, *signal)) selectEntry(signalSelector, *signal);
        return;
    }
    selectEntry(camera.f().TriggerSelector, triggerSelectorName(selector_));
}

void Trigger::fire(Vireon::Cam& camera) const {
    if (const std::optional<std::string_view> signal = softwareSignalOf(source_)) {
        // Neither has a typed feature; TriggerSoftware would leave a signal source untouched, so a
        // camera without them is refused at the connect and one that loses them fails here.
        Vireon::EnumerationFeature signalSelector(&camera, "SoftwareSignalSelector");
        // Here there is no offers() check: a missing entry throws, and execute handles the
        // exception.
        selectEntry(signalSelector, *signal);
        Vireon::CommandFeature(&camera, "SoftwareSignalPulse").Execute();
        return;
    }
    // The camera's selector may stand at another Trigger's.
    Vireon::FeatureAccess& features = camera.f();
    selectEntry(features.TriggerSelector, triggerSelectorName(selector_));
    features.TriggerSoftware.Execute();
}

void Trigger::execute(const std::function<void()>& fireSoftwareTrigger, const DeviceGoneCheck& deviceGone) {
    // exchange takes the byte and clears it in one step, so a write that arrives during firing
    // stays pending for the next run.
    const std::uint8_t value = pending_.exchange(kNothingPending);
    if (value == kNothingPending) {
        return;
    }
    // The original exception goes on, so that the worker publishes its own text.
    try {
        fireSoftwareTrigger();
    } catch (...) {
        // The byte is restored only if no newer write arrived in the meantime; a newer value wins
        // over the failed one.
        if (deviceGone()) {
            // Fired at the next connect, as a write made while disconnected is.
            std::uint8_t nothing = kNothingPending;
            pending_.compare_exchange_strong(nothing, value);
            throwDeviceOffline();
        }
        // Otherwise the failure is published with a write error and the triggerFailed event, and
        // the exception is raised again.
        publishFailure(describeCurrentException());
        throw;
    }
    // One time stamp serves both the write state and the triggered event.
    const TimePoint now = std::chrono::system_clock::now();
    writeState_.update(now);
    triggered_.raise(now);
}

Vireon::TriggerSelector Trigger::parseSelector(const Value& value) {
    return parseNamed(value, "selector", triggerSelectorNamed);
}

Vireon::TriggerSource Trigger::parseSource(const Value& value) { return parseNamed(value, "source", triggerSourceNamed); }

// Sets the write error and raises triggerFailed at the same instant.
void Trigger::publishFailure(std::string_view text) {
    const TimePoint now = std::chrono::system_clock::now();
    writeState_.update(now, ErrorText{text});
    triggerFailed_.raise(now);
}

}  // namespace solvane::plugins::kestrovan
