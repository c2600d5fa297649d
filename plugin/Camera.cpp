/*
 * Implements the Camera element. load takes exactly one "cameraIdentifier", refuses an empty one
 * or one a loaded sibling already holds, and then creates the synthetic Frame child. realize
 * allocates the state block and starts the worker with that identifier, and cleanup and the
 * destructor stop the worker. The worker reports connection outcomes through updateState, which
 * writes deviceState, connectionTime and error into the block the read handles expose and fires
 * the connected or disconnected event when connectivity flips. Child Settings and Triggers are
 * kept weakly, newest first.
 */
#include "plugin/Camera.h"

#include <optional>
#include <system_error>

#include <solvane/config/Context.h>
#include <solvane/memory/MemoryResources.h>
#include <solvane/memory/TypeHandler.h>
#include <solvane/memory/WriteSentinel.h>
#include <solvane/utils/json/Decoder.h>

#include "plugin/ConfigError.h"
#include "plugin/Frame.h"
#include "plugin/Registration.h"
#include "plugin/Setting.h"
#include "plugin/Trigger.h"

namespace solvane::plugins::kestrovan {
namespace {

using solvane::data::ReadHandle;
using solvane::model::Attribute;

const solvane::memory::TypedHandler<Camera::State> kStateHandler;

}  // namespace

// The published outcome starts as a failure with the not-connected text, the same as State's
// default error.
Camera::Camera(std::shared_ptr<const Siblings> siblings)
    : connected_(solvane::data::Direction::kRead),
      disconnected_(solvane::data::Direction::kRead),
      reconnectTask_(*this),
      publishedOutcome_(ConnectionOutcome::failure(notConnectedText())),
      siblings_(std::move(siblings)),
      worker_(*this) {}

Camera::~Camera() {
    // The worker's last disconnect walks the data point lists: it must end before they go.
    worker_.stop();
}

std::shared_ptr<solvane::skill::Element> Camera::createChildElement(const Class& elementClass,
                                                                    solvane::skill::ElementFactory& factory) {
    // Classes are compared by address, so only the very objects from settingClass() and
    // triggerClass() match. Any other class yields nullptr.
    if (&elementClass == &settingClass()) {
        auto setting = factory.make<Setting>(*this, worker_);
        // push_front keeps the list newest first, as settings() and triggers() promise.
        settings_.push_front(setting);
        return setting;
    }
    if (&elementClass == &triggerClass()) {
        auto trigger = factory.make<Trigger>(*this, worker_);
        triggers_.push_front(trigger);
        return trigger;
    }
    return nullptr;
}

bool Camera::forEachAttribute(const solvane::model::ForEachAttributeFunction& visitor) {
    // The chain stops at the first visitor that returns true and returns true. It returns false
    // only when all four attributes were visited.
    return visitor(Attribute::kDeviceState) || visitor(kConnectionTimeAttribute) || visitor(kErrorAttribute) ||
           visitor(kCameraIdAttribute);
}

bool Camera::forEachEvent(const solvane::model::ForEachEventFunction& visitor) {
    const auto self = sharedFromThis();
    // Aliasing shared_ptrs point at the member events but share ownership of the Camera, so
    // whoever holds an event keeps the whole Camera alive.
    return visitor(solvane::process::Event::kConnected, std::shared_ptr<solvane::process::Event>(self, &connected_)) ||
           visitor(solvane::process::Event::kDisconnected, std::shared_ptr<solvane::process::Event>(self, &disconnected_));
}

bool Camera::forEachTask(const solvane::model::ForEachTaskFunction& visitor) {
    return visitor(solvane::process::Task::kReconnect, std::shared_ptr<solvane::process::Task>(sharedFromThis(), &reconnectTask_));
}

std::optional<ReadHandle> Camera::makeReadHandle(const Attribute& attribute) {
    if (attribute == Attribute::kDeviceState) return ReadHandle::field(stateBlock_, &State::deviceState);
    if (attribute == kConnectionTimeAttribute) return ReadHandle::field(stateBlock_, &State::connectionTime);
    if (attribute == kErrorAttribute) return ReadHandle::field(stateBlock_, &State::error);
    if (attribute == kCameraIdAttribute) return makeCameraIdHandle();
    return std::nullopt;
}

solvane::skill::Element::Category Camera::category() const { return Category::kDevice; }

void Camera::load(const solvane::utils::json::decoder::Object& object, solvane::config::Context& context) {
    std::optional<solvane::utils::json::decoder::Location> location;
    object.forEachMember([&](const solvane::utils::json::decoder::Member& member) {
        if (member.key != "cameraIdentifier") throwUnknownParameter(member, R"(a Camera takes "cameraIdentifier")");
        identifier_ = std::string(member.value.asString());
        rejectNulCharacter(identifier_, "camera name", member.value.location());
        location = member.value.location();
        return false;
    });
    // The library's connect would take "" for the first camera it finds.
    if (identifier_.empty())
        throwConfigError(R"(camera name must not be empty: "cameraIdentifier" names the camera to connect)",
                         object.location());
    // Only one Camera can hold a device; the second would never connect. Identifiers that differ
    // but reach one device are the connect's matter.
    if (const std::shared_ptr<const Camera> holder = siblingWithIdentifier()) {
        // location is set here, because an object without the member leaves identifier_ empty and
        // the check above throws first.
        throwConfigError("cameraIdentifier " + solvane::utils::json::decoder::quoted(identifier_) +
                             " is taken by another Camera, configured at " + holder->identifierLocation_.toString(),
                         *location);
    }
    frame_ = context.createSyntheticChild<Frame>(frameClass(), "Frame", *this);
    // Set last, once every check has passed. Later siblings see this Camera as loaded only from
    // this point, since siblingWithIdentifier skips unknown locations.
    identifierLocation_ = *location;
}

std::shared_ptr<const Camera> Camera::siblingWithIdentifier() const {
    for (const std::weak_ptr<Camera>& weakSibling : *siblings_) {
        const std::shared_ptr<const Camera> sibling = weakSibling.lock();
        // Skips expired siblings, this Camera itself, and siblings whose load has not yet taken an
        // identifier.
        if (sibling && sibling.get() != this && sibling->identifierLocation_.known() &&
            sibling->identifier_ == identifier_)
            return sibling;
    }
    return nullptr;
}

void Camera::realize() {
    // Allocated before the worker starts, because the worker writes this block through
    // updateState.
    stateBlock_ = solvane::memory::MemoryBlock(solvane::memory::memoryResources::data(), kStateHandler);
    worker_.start(identifier_);
}

void Camera::cleanup() { worker_.stop(); }

bool Camera::forEachChildAttribute(const solvane::model::ForEachAttributeFunction& visitor) {
    return visitor(kCameraIdAttribute);
}

std::optional<ReadHandle> Camera::makeChildReadHandle(const Attribute& attribute) {
    if (attribute == kCameraIdAttribute) return makeCameraIdHandle();
    return std::nullopt;
}

std::optional<ReadHandle> Camera::makeChildReadHandle(const std::weak_ptr<Camera>& camera, const Attribute& attribute) {
    if (!(attribute == kCameraIdAttribute)) return std::nullopt;
    if (const std::shared_ptr<Camera> alive = camera.lock()) return alive->makeCameraIdHandle();
    // A Camera that is gone still yields a handle, one carrying no_such_device, rather than
    // nullopt.
    return ReadHandle(std::make_error_code(std::errc::no_such_device));
}

ReadHandle Camera::makeCameraIdHandle() {
    // The aliasing pointer keeps the Camera alive for as long as the handle holds the identifier.
    return ReadHandle::text(std::shared_ptr<const std::string>(sharedFromThis(), &identifier_));
}

void Camera::updateState(TimePoint time, const ConnectionOutcome& outcome) {
    if (outcome == publishedOutcome_) return;
    solvane::memory::WriteSentinel sentinel(stateBlock_);
    State& next = sentinel.placementAs<State>();
    const State& previous = sentinel.oldDataAs<State>();
    const bool connectionChanged = outcome.connected != publishedOutcome_.connected;
    next.deviceState = outcome.connected;
    // Example: a disconnected outcome with error A was published at t0, and at t5 one arrives with
    // error B. connectionChanged is false, so connectionTime stays t0 and error becomes B.
    next.connectionTime = connectionChanged ? time : previous.connectionTime;
    next.error = outcome.connected ? std::string() : outcome.error;
    if (!connectionChanged) {
        sentinel.commit(time);
    } else {
        // An event fires only when connectivity flips, never when only the error text changes.
        sentinel.commit(time, {outcome.connected ? &connected_ : &disconnected_});
    }
    // Recorded after the commit so the next report is compared against this outcome.
    publishedOutcome_ = outcome;
}

}  // namespace solvane::plugins::kestrovan
