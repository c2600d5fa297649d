#pragma once

#include <solvane/model/Attribute.h>
#include <solvane/process/Event.h>
#include <solvane/skill/Element.h>

namespace solvane::plugins::kestrovan {

// Element classes of the skill "GenICam"; the platform hands them back by identity.
const solvane::skill::Element::Class& cameraClass() noexcept;
const solvane::skill::Element::Class& settingClass() noexcept;
const solvane::skill::Element::Class& triggerClass() noexcept;
const solvane::skill::Element::Class& frameClass() noexcept;

// Attributes of the plug-in's elements, built when the plug-in is loaded.
extern const solvane::model::Attribute kCameraIdAttribute;
extern const solvane::model::Attribute kConnectionTimeAttribute;
extern const solvane::model::Attribute kWidthAttribute;
extern const solvane::model::Attribute kHeightAttribute;
extern const solvane::model::Attribute kPixelFormatAttribute;
extern const solvane::model::Attribute kErrorAttribute;
extern const solvane::model::Attribute kWriteErrorAttribute;
extern const solvane::model::Attribute kStringValueAttribute;
extern const solvane::model::Attribute kFloatingPointValueAttribute;
extern const solvane::model::Attribute kTriggerValueAttribute;
extern const solvane::model::Attribute kImageValueAttribute;

// Events of the data points.
extern const solvane::process::Event::Role kTriggeredEvent;
extern const solvane::process::Event::Role kTriggerFailedEvent;
extern const solvane::process::Event::Role kFrameReadyEvent;

}  // namespace solvane::plugins::kestrovan
