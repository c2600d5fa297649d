#pragma once

// Probe programs: scenarios that need a process of their own (its exit, its last camera). A test
// runs one case of a probe and collects what it printed (the probe's side: probe_world.h).

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

namespace probe {

struct Run {
    int status = -1;     // as pclose gives it
    std::string output;  // standard output and error
    bool EndedNormally() const { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }
    bool TimedOut() const { return WIFEXITED(status) && (WEXITSTATUS(status) == 124 || WEXITSTATUS(status) == 137); }
};

// A case name as a test name: "trace-pnp" becomes "trace_pnp".
inline std::string TestName(std::string name) {
    for (char& c : name) {
        if (c == '-') {
            c = '_';
        }
    }
    return name;
}

// How long a probe may take before it counts as hung and is killed (status 124 or 137): generous,
// since a sanitizer slows it down many times.
constexpr int kProbeLimitSeconds = 60;

// Runs `program` with the case name and waits for it to end, at most kProbeLimitSeconds.
inline Run RunCase(const std::string& program, const std::string& name) {
    Run run;
    const std::string command = "timeout -k 5 " + std::to_string(kProbeLimitSeconds) + " '" + program + "' " +
                                name + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        run.output = "could not start " + program;
        return run;
    }
    std::array<char, 1024> chunk{};
    std::size_t read = 0;
    while ((read = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0) {
        run.output.append(chunk.data(), read);
    }
    run.status = pclose(pipe);
    return run;
}

}  // namespace probe
