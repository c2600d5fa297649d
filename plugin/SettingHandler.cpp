/*
 * Implements the per-feature handler. A platform-thread write runs handleWrite, which stores the
 * value in pending_ and wakes the worker. The worker's applyPendingWrite takes that value, writes
 * it through the Converter and records the result in writeState_, while read() publishes the
 * camera's value or error to readState_. publishingFailures decides which failures end the
 * connection. The two concrete handlers are explicitly instantiated here for the extern
 * declarations in the header.
 */
#include "plugin/SettingHandler.h"

#include <exception>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

#include "vireon/ZylException.h"
#include "vireon/ZylString.h"

namespace solvane::plugins::kestrovan {
namespace {

// Runs a camera access and publishes its failure: a lost connection is raised on to the worker
// after it has been published, every other failure leaves the camera connected. Before any other
// failure is published, beforePublish may raise instead.
template <class Access, class Publish, class BeforePublish>
void publishingFailures(Access access, Publish publish, BeforePublish beforePublish) {
    // Only Vireon::NotConnectedException is rethrown; every other exception is swallowed once it
    // has been published.
    try {
        access();
    } catch (const Vireon::NotConnectedException& error) {
        publish(error.GetDescription());
        throw;
    } catch (...) {
        // beforePublish runs first. If it throws, publish is skipped and that exception leaves in
        // place of the original.
        beforePublish();
        publish(describeCurrentException());
    }
}

}  // namespace

template <auto Member, class FeatureType, class Converter>
SettingHandler<Member, FeatureType, Converter>::SettingHandler(WorkerLink worker) : worker_(std::move(worker)) {}

template <auto Member, class FeatureType, class Converter>
solvane::data::DataType SettingHandler<Member, FeatureType, Converter>::dataType() const {
    return Converter::valueAttribute().dataType();
}

template <auto Member, class FeatureType, class Converter>
bool SettingHandler<Member, FeatureType, Converter>::forEachAttribute(
    const solvane::model::ForEachAttributeFunction& visitor) {
    // The value attribute comes first, then the read state's attributes, then the write state's.
    // The first visitor call that returns true ends the walk.
    return visitor(Converter::valueAttribute()) || readState_.forEachAttribute(visitor) ||
           writeState_.forEachAttribute(visitor);
}

template <auto Member, class FeatureType, class Converter>
bool SettingHandler<Member, FeatureType, Converter>::forEachEvent(const solvane::model::ForEachEventFunction& visitor,
                                                                 const Owner& owner) {
    return readState_.forEachEvent(visitor, owner);
}

template <auto Member, class FeatureType, class Converter>
std::optional<solvane::data::ReadHandle> SettingHandler<Member, FeatureType, Converter>::makeReadHandle(
    const solvane::model::Attribute& attribute) {
    // The value is served from the last read, so reading it never touches the camera.
    if (attribute == Converter::valueAttribute()) {
        return readState_.makeValueReadHandle();
    }
    if (std::optional<solvane::data::ReadHandle> handle = readState_.makeReadHandle(attribute)) {
        return handle;
    }
    return writeState_.makeReadHandle(attribute);
}

template <auto Member, class FeatureType, class Converter>
std::optional<solvane::data::WriteHandle> SettingHandler<Member, FeatureType, Converter>::makeWriteHandle(
    const solvane::model::Attribute& attribute, const Owner& owner) {
    // Only the converter's value attribute gets a write handle; every other attribute gets
    // nullopt.
    if (!(attribute == Converter::valueAttribute())) {
        return std::nullopt;
    }
    // The handle may outlive the Setting; it reaches this handler only while its owner lives.
    return solvane::data::WriteHandle::make<Value>(
        [this, setting = std::weak_ptr<solvane::skill::DataPoint>(owner)](const Value& value) {
            const std::shared_ptr<solvane::skill::DataPoint> alive = setting.lock();
            if (!alive) {
                throw std::runtime_error(dataPointGoneText());
            }
            handleWrite(value);
        });
}

template <auto Member, class FeatureType, class Converter>
void SettingHandler<Member, FeatureType, Converter>::realize() {
    readState_.realize();
    writeState_.realize();
}

template <auto Member, class FeatureType, class Converter>
void SettingHandler<Member, FeatureType, Converter>::read(TimePoint time, Vireon::FeatureAccess& features) {
    publishingFailures(
        [&] {
            // features.*Member selects this instance's feature from the camera's feature set.
            Lookup<Value> value = Converter::read(features.*Member);
            if (value) {
                readState_.update(time, value.value());
            } else {
                // A value that cannot be converted is published as an error text, not raised.
                readState_.update(time, ErrorText{value.error()});
            }
        },
        [&](std::string_view text) { readState_.update(time, ErrorText{text}); }, [] {});
}

template <auto Member, class FeatureType, class Converter>
bool SettingHandler<Member, FeatureType, Converter>::applyPendingWrite(TimePoint time, Vireon::FeatureAccess& features,
                                                                       const DeviceGoneCheck& deviceGone) {
    std::optional<Value> value = pending_.take();
    // Returning false tells the caller that nothing was written in this pass.
    if (!value) {
        return false;
    }
    publishingFailures(
        [&] {
            // A refusal by the converter, such as a name with no code, is published as a write
            // error and the camera is not touched.
            if (const std::optional<std::string> refused = Converter::write(features.*Member, *value)) {
                writeState_.update(time, ErrorText{*refused});
            } else {
                writeState_.update(time);
            }
        },
        [&](std::string_view text) { writeState_.update(time, ErrorText{text}); },
        [&] {
            // The value is applied at the next connect, as one written while disconnected is.
            if (deviceGone()) {
                pending_.restore(*value);
                throwDeviceOffline();
            }
        });
    // True whenever a value was taken: written, refused, or failed with its error published.
    return true;
}

template <auto Member, class FeatureType, class Converter>
void SettingHandler<Member, FeatureType, Converter>::publishError(TimePoint time, std::string_view text) {
    // Errors from outside a read or write land on the read state, so they show beside the value.
    readState_.update(time, ErrorText{text});
}

template <auto Member, class FeatureType, class Converter>
void SettingHandler<Member, FeatureType, Converter>::checkAccess(Vireon::FeatureAccess& features) {
    FeatureType& feature = features.*Member;
    // Both access rights are required, because the handler both reads and writes the feature.
    if (feature.IsReadable() && feature.IsWritable()) {
        return;
    }
    throw std::runtime_error("camera feature " + std::string(feature.GetName().c_str()) +
                             " must be readable and writable");
}

template <auto Member, class FeatureType, class Converter>
void SettingHandler<Member, FeatureType, Converter>::handleWrite(const Value& value) {
    // The refusal comes before the store, so a refused write leaves any earlier pending value as
    // it was. The store comes before notify, so the woken worker finds the value.
    worker_.refuseUnlessAvailable(writeState_);
    pending_.store(value);
    worker_.notify();
}

template class SettingHandler<&Vireon::FeatureAccess::PixelFormat, Vireon::CPixelFormat, PixelFormatConverter>;
template class SettingHandler<&Vireon::FeatureAccess::ExposureTime, Vireon::DoubleFeature, ExposureTimeConverter>;

}  // namespace solvane::plugins::kestrovan
