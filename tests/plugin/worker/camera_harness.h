/*
 * The simulated camera library is reset to its default world for each harness, and the Camera and
 * its Setting children are loaded from small JSON texts built from the arguments. Triggers are
 * added before realize. realize() then realizes the Camera, its Settings, its Triggers and the
 * context's synthetic children, whose first entry frame() returns. preOperational() runs the
 * Camera task's pre-operational steps, after which tests poll attributes by name with waitUntil
 * and readText.
 */
#pragma once

// A Camera element with its children, built and driven the way the platform does it, but with
// every step in the test's hand (order of realize, task stages, release of each element).

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include <solvane/config/Context.h>
#include <solvane/process/ExecutionContext.h>
#include <solvane/skill/ElementFactory.h>
#include <solvane/utils/json/Decoder.h>

#include "plugin/Camera.h"
#include "plugin/Registration.h"
#include "plugin/Skill.h"
#include "tarvex2/sim.h"

namespace workertest {

using namespace std::chrono_literals;
namespace kestrovan = solvane::plugins::kestrovan;

// A generous bound for conditions that depend on the Camera's worker thread.
constexpr auto kDeadline = 10000ms;

template <class Condition>
bool waitUntil(Condition condition, std::chrono::milliseconds deadline = kDeadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return condition();
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Finds the attribute by name, stopping the visit at the match by returning true. A string is
// returned as it stands and any other value through toText. With no match the placeholder text is
// kept, so a comparison then fails visibly.
inline std::string readText(solvane::skill::Element& element, std::string_view attributeName) {
    std::string text = "(no such attribute)";
    element.forEachAttribute([&](const solvane::model::Attribute& attribute) {
        if (attribute.name() != attributeName) return false;
        // The read handle is dereferenced unchecked, so the attribute must offer one.
        const solvane::data::Value value = element.makeReadHandle(attribute)->read();
        const auto* string = std::get_if<std::string>(&value);
        text = string != nullptr ? *string : solvane::data::toText(value);
        return true;
    });
    return text;
}

// The write handle of the data point's "value" attribute, as the platform makes and keeps it.
inline solvane::data::WriteHandle valueWriteHandle(solvane::skill::Element& element) {
    // The visitor stops at the attribute named "value". With no such attribute, the result is a
    // handle built from a bad_file_descriptor error code.
    std::optional<solvane::data::WriteHandle> handle;
    element.forEachAttribute([&](const solvane::model::Attribute& attribute) {
        if (attribute.name() != "value") return false;
        handle = element.makeWriteHandle(attribute);
        return true;
    });
    return handle ? *handle : solvane::data::WriteHandle(std::make_error_code(std::errc::bad_file_descriptor));
}

struct CameraHarness {
    // Faults are cleared and the default world is loaded first, so each harness starts from the
    // same simulated devices. The Skill only serves to create the Camera. The identifier and
    // feature names are pasted into JSON text unescaped.
    explicit CameraHarness(const std::string& identifier, const std::vector<std::string>& settingFeatures = {}) {
        TARVEX2::Sim::ClearFaults();
        TARVEX2::Sim::LoadDefaultWorld();
        kestrovan::Skill skill;
        camera = std::static_pointer_cast<kestrovan::Camera>(skill.createElement(kestrovan::cameraClass(), factory));
        load(*camera, R"({"cameraIdentifier": ")" + identifier + "\"}");
        for (const std::string& feature : settingFeatures) {
            auto setting = camera->createChildElement(kestrovan::settingClass(), factory);
            load(*setting, R"({"feature": ")" + feature + "\"}");
            settings.push_back(setting);
        }
    }

    // Must be called before realize(), which realizes only the triggers listed at that time. Each
    // trigger uses a software source and the given selector.
    void addTrigger(const std::string& selector = "FrameStart") {
        auto trigger = camera->createChildElement(kestrovan::triggerClass(), factory);
        load(*trigger, R"({"selector": ")" + selector + R"(", "source": "Software"})");
        triggers.push_back(trigger);
    }

    // The Camera is realized first, then its Settings and Triggers, and last the synthetic
    // children the context holds, among them the element frame() returns.
    void realize() {
        camera->realize();
        for (const auto& setting : settings) setting->realize();
        for (const auto& trigger : triggers) trigger->realize();
        for (const auto& child : context->syntheticChildren()) child.element->realize();
    }

    // Keeps the task handed to the visitor and runs preparePreOperational, then preOperational, in
    // a pre-operational context stamped now. In the lifetime tests this is the step after which
    // the camera connects.
    void preOperational() {
        std::shared_ptr<solvane::process::Task> task;
        camera->forEachTask([&](const solvane::process::Task::Role&, std::shared_ptr<solvane::process::Task> t) {
            task = std::move(t);
            return true;
        });
        solvane::process::ExecutionContext stage(solvane::process::Stage::kPreOperational,
                                                 std::chrono::system_clock::now(), 0);
        task->preparePreOperational(stage);
        task->preOperational(stage);
    }

    // Returns null once the context holds no synthetic children, for example after
    // context->clear().
    std::shared_ptr<solvane::skill::Element> frame() const {
        return context->syntheticChildren().empty() ? nullptr : context->syntheticChildren().front().element;
    }

    // True only when deviceState reads as the text "true".
    bool connected() { return readText(*camera, "deviceState") == "true"; }

    // Parses the JSON text and loads the element against the shared context.
    void load(solvane::skill::Element& element, const std::string& config) {
        const auto document = solvane::utils::json::decoder::Document::parse(config);
        element.load(document.root().asObject(), *context);
    }

    // Declared before context, because members are built in declaration order and the context is
    // constructed from this factory.
    solvane::skill::ElementFactory factory;
    // Held by pointer so tests can call clear() on it to release the synthetic children.
    std::unique_ptr<solvane::config::Context> context = std::make_unique<solvane::config::Context>(factory);
    // Tests reset this pointer to destroy the Camera without cleanup.
    std::shared_ptr<kestrovan::Camera> camera;
    std::vector<std::shared_ptr<solvane::skill::Element>> settings;
    std::vector<std::shared_ptr<solvane::skill::Element>> triggers;
};

}  // namespace workertest
