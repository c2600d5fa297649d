/*
 * Makes a data point that maps one platform value onto one camera feature. Everything about the
 * feature lives in a handler that load() picks from the "feature" parameter. Calls from the
 * platform and from the worker thread are forwarded to that handler. Lookups of attributes and
 * read handles fall back to the Camera's child attributes. Before load, most calls throw
 * std::logic_error, while the handle makers return a handle that carries an invalid_argument
 * error.
 */
#include "plugin/Setting.h"

#include <stdexcept>
#include <string>
#include <system_error>

#include <solvane/config/Context.h>

#include "plugin/ConfigError.h"
#include "plugin/SettingHandler.h"
#include "plugin/WorkerLink.h"

namespace solvane::plugins::kestrovan {
namespace {

using solvane::utils::json::decoder::Member;
using solvane::utils::json::decoder::Object;
using solvane::utils::json::decoder::Value;

constexpr std::string_view kPrefix = "internal error: solvane::plugins::kestrovan::Setting";

// For example, loadedHandler("::realize() called") gives "internal error:
// solvane::plugins::kestrovan::Setting::realize() called before configuration has been loaded".
std::string beforeLoad(std::string_view what) {
    return std::string(kPrefix) + std::string(what) + " before configuration has been loaded";
}

std::error_code notLoaded() { return std::make_error_code(std::errc::invalid_argument); }

}  // namespace

Setting::Setting(Camera& camera, Camera::Worker& worker) : camera_(camera.weakFromThis()), worker_(worker.link()) {}

Setting::~Setting() = default;

// Short-circuits: the handler's attributes are offered first, and the Camera's child attributes
// only if no visitor call returned true.
bool Setting::forEachAttribute(const solvane::model::ForEachAttributeFunction& visitor) {
    return loadedHandler("::forEachAttribute() called").forEachAttribute(visitor) ||
           Camera::forEachChildAttribute(visitor);
}

bool Setting::forEachEvent(const solvane::model::ForEachEventFunction& visitor) {
    return loadedHandler("::forEachEvent() called").forEachEvent(visitor, sharedFromThis());
}

std::optional<solvane::data::ReadHandle> Setting::makeReadHandle(const solvane::model::Attribute& attribute) {
    // Before load this returns a handle that holds an error, not nullopt.
    if (!handler_) {
        return solvane::data::ReadHandle(notLoaded());
    }
    if (std::optional<solvane::data::ReadHandle> handle = handler_->makeReadHandle(attribute)) {
        return handle;
    }
    // Only an attribute that the handler does not know falls through to the Camera's child
    // attributes.
    return Camera::makeChildReadHandle(camera_, attribute);
}

std::optional<solvane::data::WriteHandle> Setting::makeWriteHandle(const solvane::model::Attribute& attribute) {
    if (!handler_) {
        return solvane::data::WriteHandle(notLoaded());
    }
    // There is no Camera fallback here, so only the handler's value attribute can be written.
    return handler_->makeWriteHandle(attribute, sharedFromThis());
}

void Setting::load(const Object& object, solvane::config::Context&) {
    object.forEachMember([&](const Member& member) {
        // Any key other than "feature" throws before a handler is made from it.
        if (member.key != "feature") {
            throwUnknownParameter(member, R"(a Setting takes "feature")");
        }
        handler_ = makeHandler(member.value);
        return false;
    });
    // An object without a "feature" member leaves handler_ null and fails here.
    if (!handler_) {
        throwConfigError("Missing feature configuration parameter in Setting", object.location());
    }
}

void Setting::realize() { loadedHandler("::realize() called").realize(); }

solvane::data::DataType Setting::dataType() const { return loadedHandler("::dataType() called").dataType(); }

// A Setting is always readable and writable, whatever its feature.
solvane::data::Directions Setting::directions() const { return solvane::data::kReadWrite; }

void Setting::checkAccess(Vireon::FeatureAccess& features) { loadedHandler(" is written").checkAccess(features); }

void Setting::read(TimePoint time, Vireon::FeatureAccess& features) {
    loadedHandler(" is read").read(time, features);
}

bool Setting::applyPendingWrite(TimePoint time, Vireon::FeatureAccess& features, const DeviceGoneCheck& deviceGone) {
    return loadedHandler(" is written").applyPendingWrite(time, features, deviceGone);
}

void Setting::publishError(TimePoint time, std::string_view text) {
    loadedHandler(" is written").publishError(time, text);
}

// The name must be non-empty, contain no NUL character and match exactly. Only "PixelFormat" and
// "ExposureTime" are accepted; any other name throws a configuration error that quotes it escaped.
std::unique_ptr<AbstractSettingHandler> Setting::makeHandler(const Value& feature) {
    const std::string_view name = feature.asString();
    if (name.empty()) {
        throwConfigError("feature parameter must not be empty", feature.location());
    }
    rejectNulCharacter(name, "feature parameter", feature.location());
    if (name == "PixelFormat") {
        return std::make_unique<PixelFormatSettingHandler>(worker_);
    }
    if (name == "ExposureTime") {
        // Only ExposureTime needs the live Camera, to switch its automatic exposure off at load.
        // If the Camera has already been destroyed, the load fails with a runtime_error.
        const std::shared_ptr<Camera> camera = camera_.lock();
        if (!camera) {
            throw std::runtime_error(cameraGoneText());
        }
        camera->worker().setExposureAutoOff();
        return std::make_unique<ExposureTimeSettingHandler>(worker_);
    }
    throwConfigError(
        "the feature " + solvane::utils::json::decoder::escaped(name) +
            R"( is not supported: a Setting takes "PixelFormat" or "ExposureTime" (names are case-sensitive))",
        feature.location());
}

// Throws std::logic_error with the text built by beforeLoad when load() has not yet set a handler.
AbstractSettingHandler& Setting::loadedHandler(std::string_view internalError) const {
    if (!handler_) {
        throw std::logic_error(beforeLoad(internalError));
    }
    return *handler_;
}

}  // namespace solvane::plugins::kestrovan
