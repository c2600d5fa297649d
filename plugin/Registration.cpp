/*
 * Defines the skill's identities as namespace-scope constants: four element classes, the
 * attributes and the event roles, each with a fixed UUID. Last of all it builds the skill class
 * object, which registers the skill. Within one file, constants are built in the order they are
 * defined, so the element classes already exist when kSkillClass takes their addresses. The
 * accessor functions hand out the hidden class objects by reference. Callers compare those
 * references by address, so each class must exist exactly once.
 */
#include "plugin/Registration.h"

#include <solvane/data/DataType.h>
#include <solvane/skill/Skill.h>

#include "plugin/Skill.h"
#include "plugin/Uuids.h"

namespace solvane::plugins::kestrovan {
namespace {

using solvane::data::DataType;
using solvane::model::Attribute;
using solvane::skill::Element;
using Access = Attribute::Access;

// Defined before the skill class object, so that they outlive its registration.
const Element::ConcreteClass kCameraClass("Camera", makeUuid(uuidBytes("a9ba2b13-0244-419a-a579-f6fea3b9dcd2")), "GenICam camera");
// Each class pairs a name with a UUID and a description. These are the objects whose addresses
// Skill::createElement compares.
const Element::ConcreteClass kSettingClass("Setting", makeUuid(uuidBytes("66a4037e-1ace-4dbb-bda5-4f004e4a35b5")), "GenICam setting");
const Element::ConcreteClass kTriggerClass("Trigger", makeUuid(uuidBytes("4762f1af-9211-4cd0-a9fe-8e3682e8198f")), "GenICam trigger");
const Element::ConcreteClass kFrameClass("Frame", makeUuid(uuidBytes("7b9398d6-afe6-4fd0-9d9d-1fcbd95bd831")), "GenICam frame");

}  // namespace

// Returns the one object itself and not a copy, because Skill::createElement tests class identity
// with &elementClass != &cameraClass().
const Element::Class& cameraClass() noexcept { return kCameraClass; }
const Element::Class& settingClass() noexcept { return kSettingClass; }
const Element::Class& triggerClass() noexcept { return kTriggerClass; }
const Element::Class& frameClass() noexcept { return kFrameClass; }

const Attribute kCameraIdAttribute(makeUuid(uuidBytes("26d8a0f0-b429-4f96-b6a1-5c841720beea")), "cameraID", Access::kReadOnly, DataType::kString);
const Attribute kConnectionTimeAttribute(makeUuid(uuidBytes("8c67317f-86ec-431b-92ae-7df8196539bf")), "connectionTime", Access::kReadOnly, DataType::kTimeStamp);
const Attribute kWidthAttribute(makeUuid(uuidBytes("d4686806-8ba2-4bcd-b22d-6028ecb8fffb")), "width", Access::kReadOnly, DataType::kInteger);
const Attribute kHeightAttribute(makeUuid(uuidBytes("d8ca08a5-de04-43d4-a94b-bc1fac9354c8")), "height", Access::kReadOnly, DataType::kInteger);
const Attribute kPixelFormatAttribute(makeUuid(uuidBytes("c3c8be22-57d0-43a6-8179-f267278eba96")), "pixelFormat", Access::kReadOnly, DataType::kString);
// The error attributes reuse the platform's own kError and kWriteError identities, here read-only
// strings.
const Attribute kErrorAttribute(Attribute::kError, Access::kReadOnly, DataType::kString);
const Attribute kWriteErrorAttribute(Attribute::kWriteError, Access::kReadOnly, DataType::kString);
// Four attributes share Attribute::kValue and differ only in access and data type. Each data point
// publishes the one that fits its feature: string or floating point for a Setting, write-only
// boolean for a Trigger, read-only image for the Frame.
const Attribute kStringValueAttribute(Attribute::kValue, Access::kReadWrite, DataType::kString);
const Attribute kFloatingPointValueAttribute(Attribute::kValue, Access::kReadWrite, DataType::kFloatingPoint);
const Attribute kTriggerValueAttribute(Attribute::kValue, Access::kWriteOnly, DataType::kBoolean);
const Attribute kImageValueAttribute(Attribute::kValue, Access::kReadOnly, DataType::kImage);

// Event roles carry a UUID and a name. Trigger raises the first two; the third belongs to the
// frame data point.
const solvane::process::Event::Role kTriggeredEvent{makeUuid(uuidBytes("ea16ac33-88e6-4f48-9126-39ab306a3b04")), "triggered"};
const solvane::process::Event::Role kTriggerFailedEvent{makeUuid(uuidBytes("01ab8e34-1351-4fb9-9124-114424b1173c")), "triggerFailed"};
const solvane::process::Event::Role kFrameReadyEvent{makeUuid(uuidBytes("27dc2983-1808-4742-9c40-ef341ce1be83")), "frameReady"};

namespace {

// Constructing it registers the skill with the platform; unloading the plug-in removes it.
const solvane::skill::Skill::ConcreteClass<Skill> kSkillClass(
    "GenICam", makeUuid(uuidBytes("646944f6-afef-4a94-a55d-d1a3321f0fef")),
    {&kCameraClass, &kSettingClass, &kTriggerClass, &kFrameClass});

}  // namespace

}  // namespace solvane::plugins::kestrovan
