#pragma once

#include <string>
#include <string_view>

namespace solvane::plugins::kestrovan {

// The result of a connection step: connected, or an error with its text.
struct ConnectionOutcome {
    bool connected = false;
    std::string error;

    static ConnectionOutcome success() { return {true, {}}; }
    static ConnectionOutcome failure(std::string_view text) { return {false, std::string(text)}; }

    friend bool operator==(const ConnectionOutcome& a, const ConnectionOutcome& b) {
        return a.connected == b.connected && (a.connected || a.error == b.error);
    }
};

}  // namespace solvane::plugins::kestrovan
