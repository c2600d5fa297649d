/*
 * Turns a decoded JSON document into a Model: the root's period, its skills and its elements, with
 * each element read recursively through parseElement and parseChildren. Every structural error
 * raises a decoder Exception at the offending location. That includes members no branch knows,
 * which go to throwUnknownParameterError. Element names must be unique among their siblings,
 * checked with one set per list, so the same name may recur under different parents.
 */
#include "Model.h"

#include "Durations.h"

#include <solvane/config/Context.h>

#include <set>

namespace solvane::host {

namespace {

using utils::json::decoder::Exception;
using utils::json::decoder::Member;
using utils::json::decoder::Object;
using utils::json::decoder::Value;

// Declared ahead because parseChildren and parseElement call each other.
ModelElement parseElement(const Value& value, bool topLevel, std::size_t depth);

std::string nonEmptyName(const Member& member)
{
    const std::string text(member.value.asString());
    if (text.empty()) {
        throw Exception(quotedName(member.key) + " must not be empty", member.value.location());
    }
    return text;
}

// depth is the depth of the parent element, 0 for a top-level one. An element at depth 16
// therefore may not have a children member at all, even an empty one, which allows at most 17
// levels.
void parseChildren(ModelElement& element, const Value& value, std::size_t depth)
{
    // Elements nest only a few levels; the limit keeps hostile models off the stack.
    if (depth >= 16) {
        throw Exception("elements nested too deeply", value.location());
    }
    const auto children = value.asArray();
    std::set<std::string> names;
    for (std::size_t i = 0; i < children.size(); ++i) {
        ModelElement child = parseElement(children.at(i), false, depth + 1);
        if (!names.insert(child.name).second) {
            throw Exception("element name " + quotedName(child.name) + " is used twice", child.location);
        }
        element.children.push_back(std::move(child));
    }
}

ModelElement parseElement(const Value& value, bool topLevel, std::size_t depth)
{
    const Object object = value.asObject();
    ModelElement element;
    element.location = object.location();
    object.forEachMember([&](const Member& member) {
        // A child has no "skill" member; for a child this key falls through to the
        // unknown-parameter branch.
        if (member.key == "skill" && topLevel) {
            element.skill = nonEmptyName(member);
        } else if (member.key == "class") {
            element.className = nonEmptyName(member);
        } else if (member.key == "name") {
            element.name = nonEmptyName(member);
            if (element.name.find('/') != std::string::npos) {
                throw Exception("element names must not contain '/'", member.value.location());
            }
        } else if (member.key == "config") {
            element.config = member.value.asObject();
        } else if (member.key == "children") {
            // The parent's depth is passed on; parseChildren adds one for each child.
            parseChildren(element, member.value, depth);
        } else {
            config::throwUnknownParameterError(member);
        }
        return false;
    });
    // Checked after all members are read, so the error points at the element's object rather than
    // at a member.
    if (element.className.empty()) {
        throw Exception("element without \"class\"", element.location);
    }
    if (element.name.empty()) {
        throw Exception("element without \"name\"", element.location);
    }
    return element;
}

} // namespace

std::string quotedName(std::string_view name) { return utils::json::decoder::quoted(name); }

Model parseModel(utils::json::decoder::Document document)
{
    // The document is moved into the model before its root is read, so the objects taken below
    // come from the document the model keeps.
    Model model{std::move(document), std::nullopt, {}, {}};
    const Object root = model.document.root().asObject();
    std::set<std::string> names;
    root.forEachMember([&](const Member& member) {
        if (member.key == "period") {
            model.period = hostDuration(member.value, std::chrono::milliseconds(1), "\"period\"");
        } else if (member.key == "skills") {
            member.value.asObject().forEachMember([&](const Member& skill) {
                // Skills are kept in document order; their configuration objects are not checked
                // here.
                model.skills.push_back(SkillConfig{std::string(skill.key), skill.value.asObject()});
                return false;
            });
        } else if (member.key == "elements") {
            const auto elements = member.value.asArray();
            for (std::size_t i = 0; i < elements.size(); ++i) {
                ModelElement element = parseElement(elements.at(i), true, 0);
                if (!names.insert(element.name).second) {
                    throw Exception("element name " + quotedName(element.name) + " is used twice",
                                    element.location);
                }
                model.elements.push_back(std::move(element));
            }
        } else {
            config::throwUnknownParameterError(member);
        }
        return false;
    });
    return model;
}

} // namespace solvane::host
