// The process exits while the library's threads still have work, or with library objects in the
// application's globals: it ends normally, without a sanitizer report (exit_probe and globals_probe
// do the work in processes of their own, one case each).

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "camera/probe_process.h"

namespace {

struct ExitCase {
    const char* name;
    int runs;
};

void PrintTo(const ExitCase& exitCase, std::ostream* out) { *out << exitCase.name; }

class ProcessExit : public ::testing::TestWithParam<ExitCase> {};

TEST_P(ProcessExit, EndsNormally) {
    const ExitCase& exitCase = GetParam();
    for (int run = 0; run < exitCase.runs; ++run) {
        const probe::Run result = probe::RunCase(EXIT_PROBE, exitCase.name);
        ASSERT_TRUE(result.EndedNormally()) << "run " << run << ", status " << result.status << "\n"
                                            << result.output;
        EXPECT_EQ(result.output, "done\n");
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ProcessExit,
                         ::testing::Values(
                             // A camera that ends on the plug-and-play thread during the exit.
                             ExitCase{"switch", 10},
                             // Live cameras whose threads still run when the process exits.
                             ExitCase{"leaked", 2}, ExitCase{"exit", 2}, ExitCase{"callback", 2},
                             ExitCase{"update", 2}, ExitCase{"replug", 2},
                             // The process ends on one of the library's threads, which cannot
                             // wait for itself.
                             ExitCase{"pnp", 1}, ExitCase{"receive", 1}),
                         [](const ::testing::TestParamInfo<ExitCase>& info) { return std::string(info.param.name); });

// Library objects in the application's globals are destroyed after the library has ended: they
// neither hang nor touch the consumer library's torn-down objects, and leak nothing.
class GlobalObjectsAtExit : public ::testing::TestWithParam<const char*> {};

TEST_P(GlobalObjectsAtExit, EndNormally) {
    const probe::Run result = probe::RunCase(GLOBALS_PROBE, GetParam());
    ASSERT_FALSE(result.TimedOut()) << "the process hung at exit\n" << result.output;
    ASSERT_TRUE(result.EndedNormally()) << "status " << result.status << "\n" << result.output;
    EXPECT_EQ(result.output, "done\n");
}

INSTANTIATE_TEST_SUITE_P(Cases, GlobalObjectsAtExit,
                         ::testing::Values("unconnected", "connected", "disconnected", "callback", "list-first",
                                           "image", "vector", "utils", "update-mode", "user-buffer", "converted",
                                           "late-connect"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return probe::TestName(info.param); });

}  // namespace
