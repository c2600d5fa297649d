/*
 * Tests the Camera element without a camera. Two kinds of check are made. The Skill must create a
 * Camera for the camera class only. A realized Camera's connection state is also driven by calling
 * updateState directly with hand-made outcomes. IdleCamera loads and realizes one Camera, keeps
 * its connected and disconnected events, and holds a read handle on its "error" attribute. That
 * handle's version serves as a count of commits. Each test reads attributes back by name after
 * each updateState, so the order of the calls decides which outcome each expectation checks.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include <solvane/config/Context.h>
#include <solvane/memory/MemoryResources.h>
#include <solvane/skill/ElementFactory.h>
#include <solvane/utils/json/Decoder.h>

#include "plugin/Camera.h"
#include "plugin/Registration.h"
#include "plugin/Skill.h"

namespace kestrovan = solvane::plugins::kestrovan;
using kestrovan::ConnectionOutcome;
using kestrovan::TimePoint;

namespace {

// Time points a fixed number of seconds after one base, so tests can compare exact values: at(3)
// is the base plus 3 s, and at(1) < at(2).
TimePoint at(int seconds) { return TimePoint(std::chrono::seconds(1'700'000'000 + seconds)); }

// Reports the name "Camera" and the very uuid of cameraClass(), yet it is a different object.
// CreatesOnlyCameras expects createElement to return null for it, so the Skill does not accept a
// class on its name and uuid alone.
class ForeignClass final : public solvane::skill::Element::Class {
public:
    std::string_view name() const override { return "Camera"; }
    const solvane::utils::core::Uuid& uuid() const override { return kestrovan::cameraClass().uuid(); }
    std::string_view description() const override { return "look-alike"; }
};

// A loaded and realized Camera whose worker never gets a request: the test commits outcomes itself.
struct IdleCamera {
    IdleCamera() {
        // static_pointer_cast takes the result to be a Camera, which holds for cameraClass() as
        // CreatesOnlyCameras checks. load runs before realize, and the events and attributes are
        // looked up only afterwards.
        camera = std::static_pointer_cast<kestrovan::Camera>(kestrovan::Skill().createElement(kestrovan::cameraClass(), factory));
        const auto config = solvane::utils::json::decoder::Document::parse(R"({"cameraIdentifier": "left"})");
        camera->load(config.root().asObject(), context);
        camera->realize();
        // Each event with role kConnected goes to connected and any other role to disconnected.
        // The callbacks return false to go on and true to stop, as readText's do.
        camera->forEachEvent([this](const solvane::process::Event::Role& role, std::shared_ptr<solvane::process::Event> event) {
            (role == solvane::process::Event::kConnected ? connected : disconnected) = std::move(event);
            return false;
        });
        camera->forEachAttribute([this](const solvane::model::Attribute& attribute) {
            // errorHandle stays empty unless an attribute is named "error"; commits() and error()
            // dereference it.
            if (attribute.name() == "error") errorHandle = camera->makeReadHandle(attribute);
            return false;
        });
    }
    // cleanup is the counterpart of the realize in the constructor.
    ~IdleCamera() { camera->cleanup(); }

    // The version counts commits since the handle was made, so tests compare it with a value taken
    // earlier, never with a fixed number.
    std::uint64_t commits() const { return errorHandle->version(); }
    // std::get throws std::bad_variant_access if the published error is not a string.
    std::string error() const { return std::get<std::string>(errorHandle->read()); }
    // Stops at the first attribute with this name and reads it once. It returns an empty string
    // when no attribute matches.
    std::string readText(const char* name) const {
        std::string text;
        camera->forEachAttribute([&](const solvane::model::Attribute& attribute) {
            if (attribute.name() != name) return false;
            text = solvane::data::toText(camera->makeReadHandle(attribute)->read());
            return true;
        });
        return text;
    }
    solvane::data::TimeStamp connectionTime() const {
        // Stays value-initialized when no attribute is named "connectionTime".
        solvane::data::TimeStamp time{};
        camera->forEachAttribute([&](const solvane::model::Attribute& attribute) {
            if (attribute.name() != "connectionTime") return false;
            time = std::get<solvane::data::TimeStamp>(camera->makeReadHandle(attribute)->read());
            return true;
        });
        return time;
    }

    // Members initialize in declaration order: context is built from factory, so factory must come
    // first. Destruction runs the other way round, after the destructor body has called cleanup.
    solvane::skill::ElementFactory factory;
    solvane::config::Context context{factory};
    std::shared_ptr<kestrovan::Camera> camera;
    std::shared_ptr<solvane::process::Event> connected;
    std::shared_ptr<solvane::process::Event> disconnected;
    std::optional<solvane::data::ReadHandle> errorHandle;
};

}  // namespace

TEST(Skill, CreatesOnlyCameras) {
    solvane::skill::ElementFactory factory;
    kestrovan::Skill skill;
    const ForeignClass foreign;
    // Each refused class must leave the count of element allocations in use where it was, so a
    // refusal allocates nothing that stays behind.
    const std::size_t before = solvane::memory::memoryResources::elements().allocationsInUse();
    for (const solvane::skill::Element::Class* elementClass :
         {&kestrovan::settingClass(), &kestrovan::triggerClass(), &kestrovan::frameClass(),
          static_cast<const solvane::skill::Element::Class*>(&foreign)}) {
        EXPECT_EQ(skill.createElement(*elementClass, factory), nullptr) << elementClass->name();
    }
    EXPECT_EQ(solvane::memory::memoryResources::elements().allocationsInUse(), before);
    const auto camera = skill.createElement(kestrovan::cameraClass(), factory);
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->category(), solvane::skill::Element::Category::kDevice);
    // A Camera takes Settings and Triggers as children, nothing else.
    EXPECT_EQ(camera->createChildElement(kestrovan::frameClass(), factory), nullptr);
    // A Camera refuses a Camera child as well as a Frame.
    EXPECT_EQ(camera->createChildElement(kestrovan::cameraClass(), factory), nullptr);
}

// Starts disconnected: state false, time min, error "the device is not connected". A first success
// commits once and sets state, time and error together. A second success commits nothing. A
// failure commits once more, sets the time to at(3) and fires disconnected once.
TEST(CameraState, ConnectAndDisconnectCommitOnceEach) {
    IdleCamera c;
    EXPECT_EQ(c.readText("deviceState"), "false");
    EXPECT_EQ(c.connectionTime(), TimePoint::min());
    EXPECT_EQ(c.error(), "the device is not connected");
    const std::uint64_t initial = c.commits();

    c.camera->updateState(at(1), ConnectionOutcome::success());
    EXPECT_EQ(c.readText("deviceState"), "true");
    EXPECT_EQ(c.connectionTime(), at(1));
    EXPECT_EQ(c.error(), "");
    EXPECT_EQ(c.connected->count(), 1u);

    c.camera->updateState(at(2), ConnectionOutcome::success());  // the same outcome: nothing
    EXPECT_EQ(c.commits(), initial + 1);

    c.camera->updateState(at(3), ConnectionOutcome::failure("the device is not connected"));
    EXPECT_EQ(c.readText("deviceState"), "false");
    EXPECT_EQ(c.connectionTime(), at(3));
    EXPECT_EQ(c.error(), "the device is not connected");
    EXPECT_EQ(c.disconnected->count(), 1u);
    EXPECT_EQ(c.disconnected->lastTime(), at(3));
    EXPECT_EQ(c.commits(), initial + 2);
}

// A failure whose text equals the error already published commits nothing. Among the later
// failures, the two identical "busy" texts count once and "gone" counts once, giving initial + 2.
// As no connect ever happened, the failures fire neither event and leave connectionTime at min.
TEST(CameraState, ErrorsCommitWhenTheirTextChanges) {
    IdleCamera c;
    const std::uint64_t initial = c.commits();
    c.camera->updateState(at(1), ConnectionOutcome::failure("the device is not connected"));  // as published
    EXPECT_EQ(c.commits(), initial);
    c.camera->updateState(at(2), ConnectionOutcome::failure("NoAccessException: busy"));
    c.camera->updateState(at(3), ConnectionOutcome::failure("NoAccessException: busy"));
    c.camera->updateState(at(4), ConnectionOutcome::failure("NotConnectedException: gone"));
    EXPECT_EQ(c.commits(), initial + 2);
    EXPECT_EQ(c.error(), "NotConnectedException: gone");
    EXPECT_EQ(c.connectionTime(), TimePoint::min());  // never connected
    EXPECT_EQ(c.connected->count(), 0u);
    EXPECT_EQ(c.disconnected->count(), 0u);
}
