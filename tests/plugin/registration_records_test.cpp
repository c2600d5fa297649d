/*
 * Pins the registration records of the plug-in. Its own attributes have fixed UUID text, names,
 * access and data types. Attributes built from platform roles take the role's UUID and name, and
 * the plug-in sets their access and type. Its three event roles have fixed UUIDs and names. Each
 * table row streams a name into its failure messages, so a failing check names the record it
 * concerns.
 */
#include <gtest/gtest.h>

#include <string>

#include <solvane/data/DataType.h>

#include "plugin/Registration.h"

namespace kestrovan = solvane::plugins::kestrovan;
using Access = solvane::model::Attribute::Access;
using solvane::data::DataType;
using solvane::model::Attribute;

// Each row pins a plug-in attribute to the exact UUID text, name, access and type, compared one
// field at a time.
TEST(RegistrationRecords, AttributesOfThePlugIn) {
    struct Row {
        // Points at the plug-in's own record, so the checks read the registered object itself and
        // not a copy built in the test.
        const Attribute* record;
        std::string uuid;
        std::string name;
        Access access;
        DataType type;
    };
    const Row rows[] = {
        {&kestrovan::kCameraIdAttribute, "26d8a0f0-b429-4f96-b6a1-5c841720beea", "cameraID", Access::kReadOnly, DataType::kString},
        {&kestrovan::kConnectionTimeAttribute, "8c67317f-86ec-431b-92ae-7df8196539bf", "connectionTime", Access::kReadOnly, DataType::kTimeStamp},
        {&kestrovan::kWidthAttribute, "d4686806-8ba2-4bcd-b22d-6028ecb8fffb", "width", Access::kReadOnly, DataType::kInteger},
        {&kestrovan::kHeightAttribute, "d8ca08a5-de04-43d4-a94b-bc1fac9354c8", "height", Access::kReadOnly, DataType::kInteger},
        {&kestrovan::kPixelFormatAttribute, "c3c8be22-57d0-43a6-8179-f267278eba96", "pixelFormat", Access::kReadOnly, DataType::kString},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.record->uuid().toString(), row.uuid) << row.name;
        EXPECT_EQ(row.record->name(), row.name);
        EXPECT_EQ(row.record->access(), row.access) << row.name;
        EXPECT_EQ(row.record->dataType(), row.type) << row.name;
    }
}

// Error, write error and the four value attributes reuse a platform role's UUID and name. Only
// access and data type tell the value attributes apart, for example read-write string versus
// write-only boolean.
TEST(RegistrationRecords, AttributesBuiltFromPlatformRoles) {
    struct Row {
        const Attribute* record;
        const solvane::model::Role* role;
        Access access;
        DataType type;
    };
    const Row rows[] = {
        {&kestrovan::kErrorAttribute, &Attribute::kError, Access::kReadOnly, DataType::kString},
        {&kestrovan::kWriteErrorAttribute, &Attribute::kWriteError, Access::kReadOnly, DataType::kString},
        {&kestrovan::kStringValueAttribute, &Attribute::kValue, Access::kReadWrite, DataType::kString},
        {&kestrovan::kFloatingPointValueAttribute, &Attribute::kValue, Access::kReadWrite, DataType::kFloatingPoint},
        {&kestrovan::kTriggerValueAttribute, &Attribute::kValue, Access::kWriteOnly, DataType::kBoolean},
        {&kestrovan::kImageValueAttribute, &Attribute::kValue, Access::kReadOnly, DataType::kImage},
    };
    for (const Row& row : rows) {
        // The UUIDs are compared as objects here, while the plug-in's own attributes above are
        // compared as text.
        EXPECT_EQ(row.record->uuid(), row.role->uuid) << row.role->name;
        EXPECT_EQ(row.record->name(), row.role->name);
        EXPECT_EQ(row.record->access(), row.access) << row.role->name;
        EXPECT_EQ(row.record->dataType(), row.type) << row.role->name;
    }
    // Same role, different type: distinct attributes.
    EXPECT_FALSE(kestrovan::kStringValueAttribute == kestrovan::kFloatingPointValueAttribute);
}

// Each event role is a plain record whose uuid and name fields are compared directly against fixed
// text.
TEST(RegistrationRecords, EventRoles) {
    EXPECT_EQ(kestrovan::kTriggeredEvent.uuid.toString(), "ea16ac33-88e6-4f48-9126-39ab306a3b04");
    EXPECT_EQ(kestrovan::kTriggeredEvent.name, "triggered");
    EXPECT_EQ(kestrovan::kTriggerFailedEvent.uuid.toString(), "01ab8e34-1351-4fb9-9124-114424b1173c");
    EXPECT_EQ(kestrovan::kTriggerFailedEvent.name, "triggerFailed");
    EXPECT_EQ(kestrovan::kFrameReadyEvent.uuid.toString(), "27dc2983-1808-4742-9c40-ef341ce1be83");
    EXPECT_EQ(kestrovan::kFrameReadyEvent.name, "frameReady");
}
