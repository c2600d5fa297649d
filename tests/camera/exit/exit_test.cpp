// The process exits while the library's threads still have work: it ends normally, without a
// sanitizer report (exit_probe does the work in processes of its own, one case each).

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <ostream>
#include <string>
#include <sys/wait.h>

namespace {

struct ExitCase {
    const char* name;
    int runs;
};

void PrintTo(const ExitCase& exitCase, std::ostream* out) { *out << exitCase.name; }

class ProcessExit : public ::testing::TestWithParam<ExitCase> {};

TEST_P(ProcessExit, EndsNormally) {
    const ExitCase& exitCase = GetParam();
    const std::string command = std::string("'" EXIT_PROBE "' ") + exitCase.name + " 2>&1";
    for (int run = 0; run < exitCase.runs; ++run) {
        FILE* pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string output;
        std::array<char, 1024> chunk{};
        std::size_t read = 0;
        while ((read = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0) {
            output.append(chunk.data(), read);
        }
        const int status = pclose(pipe);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "run " << run << ", status " << status << "\n"
                                                                   << output;
        EXPECT_EQ(output, "done\n");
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
