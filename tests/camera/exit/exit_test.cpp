// The process exits while the library's threads still have work, with library objects in the
// application's globals, or while callbacks and application threads still call the library: it
// ends normally, without a sanitizer report; a child of fork ends as it chose (exit_probe,
// globals_probe, in_use_probe and fork_probe do the work in processes of their own, one case each).

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>

#include "camera/probe_process.h"

namespace {

// Adds a sanitizer option to the environment of the probes started while it lives.
class ScopedSanitizerOption {
public:
    ScopedSanitizerOption(const char* variable, const char* option) : variable(variable) {
        const char* options = std::getenv(variable);
        saved = options != nullptr ? std::optional<std::string>(options) : std::nullopt;
        setenv(variable, (saved.value_or("") + ":" + option).c_str(), 1);
    }
    ~ScopedSanitizerOption() {
        if (saved) {
            setenv(variable, saved->c_str(), 1);
        } else {
            unsetenv(variable);
        }
    }
    ScopedSanitizerOption(const ScopedSanitizerOption&) = delete;
    ScopedSanitizerOption& operator=(const ScopedSanitizerOption&) = delete;

private:
    const char* variable;
    std::optional<std::string> saved;
};

struct ExitCase {
    const char* name;
    int runs;
    // The process ends on the thread of an ending, which is left as it is: the threads that it
    // would have joined stay unjoined, and ThreadSanitizer must not count them as leaked.
    bool endsInAnEnding = false;
};

void PrintTo(const ExitCase& exitCase, std::ostream* out) { *out << exitCase.name; }

// Runs the case as often as it says; each run must end normally and print only "done".
void ExpectNormalEnds(const char* program, const ExitCase& exitCase) {
    std::optional<ScopedSanitizerOption> unjoinedThreads;
    if (exitCase.endsInAnEnding) {
        unjoinedThreads.emplace("TSAN_OPTIONS", "report_thread_leaks=0");
    }
    for (int run = 0; run < exitCase.runs; ++run) {
        const probe::Run result = probe::RunCase(program, exitCase.name);
        ASSERT_FALSE(result.TimedOut()) << "run " << run << ": the process hung\n" << result.output;
        ASSERT_TRUE(result.EndedNormally()) << "run " << run << ", status " << result.status << "\n"
                                            << result.output;
        EXPECT_EQ(result.output, "done\n");
    }
}

std::string CaseName(const ::testing::TestParamInfo<ExitCase>& info) {
    return probe::TestName(info.param.name);
}

class ProcessExit : public ::testing::TestWithParam<ExitCase> {};

TEST_P(ProcessExit, EndsNormally) { ExpectNormalEnds(EXIT_PROBE, GetParam()); }

INSTANTIATE_TEST_SUITE_P(Cases, ProcessExit,
                         ::testing::Values(
                             // A camera that ends on the plug-and-play thread during the exit.
                             ExitCase{"switch", 10},
                             // Live cameras whose threads still run when the process exits.
                             ExitCase{"leaked", 2}, ExitCase{"exit", 2}, ExitCase{"callback", 2},
                             ExitCase{"update", 2}, ExitCase{"replug", 2},
                             // The process ends on one of the library's threads, which cannot
                             // wait for itself.
                             ExitCase{"pnp", 1}, ExitCase{"receive", 1},
                             // The process ends on a thread that an ending under way joins, or
                             // on the thread that runs it: the end waits for neither.
                             ExitCase{"event-ending", 2}, ExitCase{"trace-ending", 2, true},
                             // The process ends from a trace line written under a camera's locks.
                             ExitCase{"trace-connect-1", 1, true}, ExitCase{"trace-connect-2", 2, true},
                             ExitCase{"trace-connect-3", 1, true}, ExitCase{"trace-update-1", 1, true},
                             ExitCase{"trace-update-2", 2, true}, ExitCase{"trace-update-3", 1, true},
                             // ... and under the device loader's locks of a connect's search.
                             ExitCase{"trace-open", 2},
                             // The process ends in a callback that a drop on another library
                             // thread waits for: the end must not wait for that thread.
                             ExitCase{"drop-waits", 2, true},
                             // Cameras in a global map go after the end, on a library thread.
                             ExitCase{"global-map", 2},
                             // A camera dropped while the end runs: no call of its callbacks
                             // starts after the drop.
                             ExitCase{"dropped-in-the-end", 3}),
                         CaseName);

// main returns while callbacks and application threads still call the library: no call crashes
// or touches freed state, each either works or raises the library's exception, and the end does
// not hang.
class ProcessEndsWhileInUse : public ::testing::TestWithParam<ExitCase> {};

TEST_P(ProcessEndsWhileInUse, EndsNormally) { ExpectNormalEnds(IN_USE_PROBE, GetParam()); }

INSTANTIATE_TEST_SUITE_P(Cases, ProcessEndsWhileInUse,
                         ::testing::Values(
                             // An image callback that the end waits for connects a camera, reads
                             // the camera list, or keeps using its own camera.
                             ExitCase{"connect", 1}, ExitCase{"list", 1}, ExitCase{"use", 1},
                             // Once a connect is refused for the end, a list refresh is too.
                             ExitCase{"refused-list", 2},
                             // The camera list's plug-and-play callback reads the list.
                             ExitCase{"pnp-list", 1},
                             // Application threads that are never joined; a Connect that waits
                             // for a camera's ending.
                             ExitCase{"thread-connect", 2}, ExitCase{"thread-list", 2},
                             ExitCase{"waiting", 3},
                             // A loader's retirement under way; a camera-file write that holds
                             // its camera past the end's deadline.
                             ExitCase{"retiring", 2}, ExitCase{"file-write", 1},
                             // Feature reads on a camera that the end disconnects meanwhile.
                             ExitCase{"feature", 3},
                             // Conversions on an application thread through the statics' teardown.
                             ExitCase{"convert", 3},
                             // A device-event callback switched on and off on an application
                             // thread while the end stops its dispatch thread.
                             ExitCase{"event-switch", 30},
                             // The same with the image callback, whose thread the end stopped.
                             ExitCase{"image-switch", 10},
                             // A device-event callback that takes its camera's state lock while
                             // the end joins its thread.
                             ExitCase{"event-lock", 3}),
                         CaseName);

// main returns while the end has slow work of its own (consumer calls that it makes) or waits for a
// plug-and-play callback: the end keeps its one deadline of 5 s, whatever it waits for, says with a
// level-4 line what it left past it, and waits for a callback's running call within it
// (deadline_probe does the work, one case per process).
struct DeadlineCase {
    const char* name;
    // The end gives up at its deadline: a level-4 line says what it left.
    bool leaves;
    // A plug-and-play callback whose running call the end must see return ("camera", "list").
    const char* returns = nullptr;
};

void PrintTo(const DeadlineCase& deadlineCase, std::ostream* out) { *out << deadlineCase.name; }

class ProcessEndDeadline : public ::testing::TestWithParam<DeadlineCase> {};

TEST_P(ProcessEndDeadline, KeepsItAndWaitsForCallbacks) {
    const DeadlineCase& endCase = GetParam();
    const probe::Run result = probe::RunCase(DEADLINE_PROBE, endCase.name);
    ASSERT_FALSE(result.TimedOut()) << "the process hung\n" << result.output;
    ASSERT_TRUE(result.EndedNormally()) << "status " << result.status << "\n" << result.output;
    const std::size_t at = result.output.find("end: ");
    ASSERT_NE(at, std::string::npos) << result.output;
    const long endMs = std::stol(result.output.substr(at + 5));
    // The deadline is 5 s; what follows it only gives up.
    EXPECT_LT(endMs, 6500) << result.output;
    EXPECT_EQ(result.output.find("left: ") != std::string::npos, endCase.leaves) << result.output;
    if (endCase.returns != nullptr) {
        EXPECT_NE(result.output.find(std::string(endCase.returns) + " call returned"), std::string::npos)
            << result.output;
    }
    EXPECT_EQ(result.output.find("destroyed during its call"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("done\n"), std::string::npos) << result.output;
}

INSTANTIATE_TEST_SUITE_P(Cases, ProcessEndDeadline,
                         ::testing::Values(
                             // Closes that fit the deadline only side by side.
                             DeadlineCase{"close-3-3500", false}, DeadlineCase{"close-3-4000", false},
                             // A close, or the loader's unregister, past the deadline, and a close
                             // that does not return while the process lives.
                             DeadlineCase{"close-1-9000", true}, DeadlineCase{"close-1-600000", true},
                             DeadlineCase{"unregister", true},
                             // Plug-and-play calls that end within the deadline, and past it.
                             DeadlineCase{"pnp-camera-1000", false, "camera"},
                             DeadlineCase{"pnp-list-1000", false, "list"},
                             DeadlineCase{"pnp-camera-9000", true}, DeadlineCase{"pnp-list-9000", true}),
                         [](const ::testing::TestParamInfo<DeadlineCase>& info) {
                             return probe::TestName(info.param.name);
                         });

// Library objects in the application's globals are destroyed after the library has ended: they
// neither hang nor touch the consumer library's torn-down objects, and leak nothing.
class GlobalObjectsAtExit : public ::testing::TestWithParam<const char*> {};

TEST_P(GlobalObjectsAtExit, EndNormally) { ExpectNormalEnds(GLOBALS_PROBE, ExitCase{GetParam(), 1}); }

INSTANTIATE_TEST_SUITE_P(Cases, GlobalObjectsAtExit,
                         ::testing::Values("unconnected", "connected", "disconnected", "callback", "list-first",
                                           "image", "vector", "utils", "update-mode", "user-buffer", "converted",
                                           "late-connect", "late-list", "late-read",
                                           // Every callback enable after the end is refused alike.
                                           "late-enable-image-before", "late-enable-image-after",
                                           "late-enable-event-before", "late-enable-event-after",
                                           "late-enable-pnp-before", "late-enable-pnp-after",
                                           "late-enable-list"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return probe::TestName(info.param); });

// A child of fork owns none of the parent's threads: whatever it does, it ends promptly with the
// status it chose, a library call in it that reaches a camera or the consumer library raises
// NoAccessException with the fork text, no trace line is written there, and the parent's camera
// goes on streaming. Cases are "<what the parent has>:<what the child does>".
class ForkedChild : public ::testing::TestWithParam<const char*> {
protected:
    // The leak check of a child of fork takes what only the parent's threads reach for leaks: it is
    // off in the probe (under ASan; the other cases check for leaks).
    ScopedSanitizerOption noLeakCheck{"ASAN_OPTIONS", "detect_leaks=0"};
};

TEST_P(ForkedChild, EndsWithItsStatus) {
#if defined(__SANITIZE_THREAD__)
    // ThreadSanitizer's own runtime can stall in a child of a multi-threaded parent that goes on
    // running; the child's rules are checked in the other builds.
    GTEST_SKIP() << "a child of fork under ThreadSanitizer";
#endif
    ExpectNormalEnds(FORK_PROBE, ExitCase{GetParam(), 1});
}

INSTANTIATE_TEST_SUITE_P(Cases, ForkedChild,
                         ::testing::Values("camera:exit", "camera:return", "camera:list", "camera:connect",
                                           "list:exit", "list:return", "list:list", "list:connect",
                                           "list:connectable",
                                           // A fork from a trace callback, on a line written under
                                           // the lock of the consumer library's holder.
                                           "trace-fork:exit", "trace-fork:connect", "trace-fork:list",
                                           // Parent threads hold the list's lock at the fork.
                                           "refreshing:list", "refreshing:exit",
                                           // Parent threads hold the trace library's lock, or run
                                           // inside it, at the fork.
                                           "logfile:connect", "logfile:trace", "logfile:exit",
                                           "callback:connect", "callback:trace", "callback:exit",
                                           // The parent's image, camera object and Feature in the
                                           // child, while a parent thread polls the camera.
                                           "images:image", "images:convert", "images:feature-read",
                                           "images:feature-write", "images:return"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             name[name.find(':')] = '_';
                             return probe::TestName(name);
                         });

}  // namespace
