#pragma once

#include <solvane/model/Attribute.h>
#include <solvane/process/Event.h>
#include <solvane/process/Task.h>

#include <functional>
#include <memory>

namespace solvane::model {

// Visitors return true to stop the walk.
using ForEachAttributeFunction = std::function<bool(const Attribute& attribute)>;
using ForEachEventFunction = std::function<bool(const process::Event::Role& role, std::shared_ptr<process::Event> event)>;
using ForEachTaskFunction = std::function<bool(const process::Task::Role& role, std::shared_ptr<process::Task> task)>;

} // namespace solvane::model
