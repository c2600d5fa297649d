#pragma once

#include <solvane/utils/core/Uuid.h>

#include <string>

namespace solvane::model {

// What an attribute, an event or a task stands for: a UUID and a name.
struct Role {
    utils::core::Uuid uuid;
    std::string name;

    friend bool operator==(const Role&, const Role&) = default;
};

} // namespace solvane::model
