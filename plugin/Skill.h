#pragma once

#include <memory>

#include <solvane/skill/Element.h>
#include <solvane/skill/ElementFactory.h>
#include <solvane/skill/Skill.h>

#include "plugin/Camera.h"

namespace solvane::plugins::kestrovan {

// The skill "GenICam". Only Cameras are top-level elements; Settings and Triggers are children
// of a Camera and the Frame is a Camera's own synthetic child.
class Skill final : public solvane::skill::Skill {
public:
    std::shared_ptr<solvane::skill::Element> createElement(const solvane::skill::Element::Class& elementClass,
                                                           solvane::skill::ElementFactory& factory) override;

private:
    // Every Camera of the platform's model comes from here: each sees the others at its load.
    std::shared_ptr<Camera::Siblings> cameras_ = std::make_shared<Camera::Siblings>();
};

}  // namespace solvane::plugins::kestrovan
