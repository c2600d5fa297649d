/*
 * Creates top-level elements and only accepts the Camera class, compared by address. Each new
 * Camera gets the shared list of its siblings.
 */
#include "plugin/Skill.h"

#include "plugin/Registration.h"

namespace solvane::plugins::kestrovan {

std::shared_ptr<solvane::skill::Element> Skill::createElement(const solvane::skill::Element::Class& elementClass,
                                                              solvane::skill::ElementFactory& factory) {
    if (&elementClass != &cameraClass()) return nullptr;
    // Drops entries of destroyed Cameras before adding the new one, so the list does not grow with
    // dead entries.
    cameras_->remove_if([](const std::weak_ptr<Camera>& camera) { return camera.expired(); });
    auto camera = factory.make<Camera>(cameras_);
    cameras_->push_front(camera);
    return camera;
}

}  // namespace solvane::plugins::kestrovan
