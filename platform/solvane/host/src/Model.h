#pragma once

#include <solvane/utils/json/Decoder.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace solvane::host {

// One element of a model file: which class of which skill, its name, its configuration object
// and its configured children.
struct ModelElement {
    std::string skill; // empty for children: they belong to their parent's skill
    std::string className;
    std::string name;
    std::optional<utils::json::decoder::Object> config;
    utils::json::decoder::Location location;
    std::vector<ModelElement> children;
};

struct SkillConfig {
    std::string name;
    utils::json::decoder::Object config;
};

// A parsed model file. The values refer into the document, which the model keeps.
struct Model {
    utils::json::decoder::Document document;
    std::optional<std::chrono::nanoseconds> period;
    std::vector<SkillConfig> skills;
    std::vector<ModelElement> elements;
};

// Checks the model's own structure; raises utils::json::decoder::Exception with the location.
Model parseModel(utils::json::decoder::Document document);

// A name from the model file or an input line as a JSON string literal, for messages: a NUL or a
// line break in it neither cuts nor splits the message, and a long one stands by its head and its
// length. (A plain call of quoted() would find std::quoted.)
std::string quotedName(std::string_view name);

} // namespace solvane::host
