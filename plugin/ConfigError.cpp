#include "plugin/ConfigError.h"

#include <stdexcept>

namespace solvane::plugins::kestrovan {

void throwConfigError(const std::string& message, const solvane::utils::json::decoder::Location& location) {
    if (location.known()) throw solvane::utils::json::decoder::Exception(message, location);
    throw std::runtime_error(message);
}

}  // namespace solvane::plugins::kestrovan
