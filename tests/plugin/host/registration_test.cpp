/*
 * Checks what the plug-in registers with a solvane host: one GenICam skill with four element
 * classes, present only while a host exists, and the attributes, events and values a Camera and
 * its Frame show before any connection. Each test starts its own host through startHost, which
 * resets the simulated camera world, and ends it with shutdown.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plugin_host.h"

using solvane::host::Host;

namespace {

// One expected element class. Rows are compared with the skill's classes by position, so the order
// of the expected list must match the registration order.
struct ClassRow {
    std::string name;
    std::string uuid;
    std::string description;
};

}  // namespace

TEST(Registration, SkillAndElementClassesWhileLoaded) {
    // The registry is read through a static Host call, so it must already be empty before any host
    // is created in this test.
    ASSERT_TRUE(Host::registeredSkills().empty());
    {
        // The inner scope destroys the host before the last check, so that check sees the registry
        // after both shutdown and destruction.
        auto host = plugintest::startHost();
        const auto skills = Host::registeredSkills();
        ASSERT_EQ(skills.size(), 1u);
        EXPECT_EQ(skills[0].name, "GenICam");
        EXPECT_EQ(skills[0].uuid, "646944f6-afef-4a94-a55d-d1a3321f0fef");
        const std::vector<ClassRow> expected = {
            {"Camera", "a9ba2b13-0244-419a-a579-f6fea3b9dcd2", "GenICam camera"},
            {"Setting", "66a4037e-1ace-4dbb-bda5-4f004e4a35b5", "GenICam setting"},
            {"Trigger", "4762f1af-9211-4cd0-a9fe-8e3682e8198f", "GenICam trigger"},
            {"Frame", "7b9398d6-afe6-4fd0-9d9d-1fcbd95bd831", "GenICam frame"},
        };
        // The count is asserted first so that the indexed loop below cannot read past the end of
        // the registered classes.
        ASSERT_EQ(skills[0].elementClasses.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(skills[0].elementClasses[i].name, expected[i].name);
            EXPECT_EQ(skills[0].elementClasses[i].uuid, expected[i].uuid);
            EXPECT_EQ(skills[0].elementClasses[i].description, expected[i].description);
        }
        host->shutdown();
    }
    EXPECT_TRUE(Host::registeredSkills().empty());
}

TEST(Registration, CameraAttributesAndEvents) {
    auto host = plugintest::startHost();
    host->loadModelText(plugintest::cameraModel("21000001"));
    // Frame is listed although the model configures only the camera: the Camera element creates
    // it.
    const std::vector<std::string> paths = {"camera", "camera/Frame"};
    EXPECT_EQ(host->elementPaths(), paths);
    host->realize();

    struct AttributeRow {
        std::string name;
        std::string uuid;  // empty: a catalogue attribute, checked by name only
        solvane::model::Attribute::Access access;
        solvane::data::DataType type;
    };
    using Access = solvane::model::Attribute::Access;
    using solvane::data::DataType;
    const std::vector<AttributeRow> expected = {
        {"deviceState", "", Access::kReadOnly, DataType::kBoolean},
        {"connectionTime", "8c67317f-86ec-431b-92ae-7df8196539bf", Access::kReadOnly, DataType::kTimeStamp},
        {"error", "", Access::kReadOnly, DataType::kString},
        {"cameraID", "26d8a0f0-b429-4f96-b6a1-5c841720beea", Access::kReadOnly, DataType::kString},
    };
    const auto attributes = host->attributes("camera");
    ASSERT_EQ(attributes.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(attributes[i].name, expected[i].name);
        // An empty uuid skips only the uuid check. Name, access and type are still compared.
        if (!expected[i].uuid.empty()) {
            EXPECT_EQ(attributes[i].uuid, expected[i].uuid);
        }
        EXPECT_EQ(attributes[i].access, expected[i].access) << expected[i].name;
        EXPECT_EQ(attributes[i].dataType, expected[i].type) << expected[i].name;
    }
    EXPECT_EQ(host->events("camera"), (std::vector<std::string>{"connected", "disconnected"}));
    // Every data point also shows its camera's identifier, last.
    const auto frameAttributes = host->attributes("camera/Frame");
    ASSERT_FALSE(frameAttributes.empty());
    EXPECT_EQ(frameAttributes.back().name, "cameraID");
    EXPECT_EQ(frameAttributes.back().uuid, "26d8a0f0-b429-4f96-b6a1-5c841720beea");

    // Before any connection, deviceState is false and connectionTime holds TimeStamp::min(). The
    // error attribute gives the not-connected text, while cameraID already shows the configured
    // identifier on the camera and on its Frame.
    EXPECT_EQ(host->readText("camera", "deviceState"), "false");
    EXPECT_EQ(std::get<solvane::data::TimeStamp>(host->read("camera", "connectionTime")), solvane::data::TimeStamp::min());
    EXPECT_EQ(host->readText("camera", "error"), plugintest::kNotConnected);
    EXPECT_EQ(host->readText("camera", "cameraID"), "21000001");
    EXPECT_EQ(host->readText("camera/Frame", "cameraID"), "21000001");
    host->shutdown();
}
