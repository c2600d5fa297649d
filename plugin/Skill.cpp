#include "plugin/Skill.h"

#include "plugin/Camera.h"
#include "plugin/Registration.h"

namespace solvane::plugins::kestrovan {

std::shared_ptr<solvane::skill::Element> Skill::createElement(const solvane::skill::Element::Class& elementClass,
                                                              solvane::skill::ElementFactory& factory) {
    if (&elementClass != &cameraClass()) return nullptr;
    return factory.make<Camera>();
}

}  // namespace solvane::plugins::kestrovan
