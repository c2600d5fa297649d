#pragma once

#include <memory>

#include <solvane/skill/Element.h>
#include <solvane/skill/ElementFactory.h>
#include <solvane/skill/Skill.h>

namespace solvane::plugins::kestrovan {

// The skill "GenICam". Only Cameras are top-level elements; Settings and Triggers are children
// of a Camera and the Frame is a Camera's own synthetic child.
class Skill final : public solvane::skill::Skill {
public:
    std::shared_ptr<solvane::skill::Element> createElement(const solvane::skill::Element::Class& elementClass,
                                                           solvane::skill::ElementFactory& factory) override;
};

}  // namespace solvane::plugins::kestrovan
