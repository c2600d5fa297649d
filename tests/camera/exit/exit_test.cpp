// A camera that ends on the plug-and-play thread while the process exits: the process ends
// normally (exit_probe does the work in processes of its own).

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace {

TEST(ProcessExit, ACameraEndingOnThePlugAndPlayThreadDoesNotCrashTheExit) {
    for (int run = 0; run < 10; ++run) {
        FILE* pipe = popen("'" EXIT_PROBE "' 2>&1", "r");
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

}  // namespace
