/*
 * Turns configuration problems into exceptions, keeping the decoder's location when one is known,
 * and extends the platform's unknown-parameter error with the keys that an element accepts.
 */
#include "plugin/ConfigError.h"

#include <stdexcept>

#include <solvane/config/Context.h>

namespace solvane::plugins::kestrovan {

void throwConfigError(const std::string& message, const solvane::utils::json::decoder::Location& location) {
    if (location.known()) throw solvane::utils::json::decoder::Exception(message, location);
    throw std::runtime_error(message);
}

void throwUnknownParameter(const solvane::utils::json::decoder::Member& member, std::string_view takes) {
    try {
        // The platform's decoder exception is caught only to append the accepted keys, for example
        // ": a Trigger takes ...", and is thrown again at the same location.
        solvane::config::throwUnknownParameterError(member);
    } catch (const solvane::utils::json::decoder::Exception& error) {
        throwConfigError(std::string(error.what()) + ": " + std::string(takes), error.location());
    }
}

void rejectNulCharacter(std::string_view text, std::string_view what,
                        const solvane::utils::json::decoder::Location& location) {
    if (text.find('\0') != std::string_view::npos) {
        throwConfigError(std::string(what) + " must not contain a NUL character", location);
    }
}

}  // namespace solvane::plugins::kestrovan
