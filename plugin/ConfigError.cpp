#include "plugin/ConfigError.h"

#include <stdexcept>

namespace solvane::plugins::kestrovan {

void throwConfigError(const std::string& message, const solvane::utils::json::decoder::Location& location) {
    if (location.known()) throw solvane::utils::json::decoder::Exception(message, location);
    throw std::runtime_error(message);
}

void rejectNulCharacter(std::string_view text, std::string_view what,
                        const solvane::utils::json::decoder::Location& location) {
    if (text.find('\0') != std::string_view::npos) {
        throwConfigError(std::string(what) + " must not contain a NUL character", location);
    }
}

}  // namespace solvane::plugins::kestrovan
