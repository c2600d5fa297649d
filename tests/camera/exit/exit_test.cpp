// The process exits while the library's threads still have work: it ends normally, without a
// sanitizer report (exit_probe does the work in processes of its own, one case each).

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

}  // namespace
