#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

#include "tarvex2/sim.h"

using namespace TARVEX2;

#if !defined(__SANITIZE_THREAD__)  // ThreadSanitizer's runtime may stall in a child of a threaded parent
namespace {

// Waits for a child with a deadline; kills it when it hangs.
bool ChildEndedInTime(pid_t pid)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

// Tests fork while the parent's threads use the fault table (which takes its lock); a child still
// reads the call counts.
TEST(Fork, AChildReadsCallCountsWhateverTheParentsThreadsHeld)
{
    (void)Sim::CallCount("Device::Open");  // the table is made before the threads start
    std::atomic<bool> stop{false};
    std::thread arming([&] {
        while (!stop) {
            Sim::FailCall("Device::Open", 1, "nobody");
            Sim::ClearFaults();
        }
    });
    int ended = 0;
    for (int run = 0; run < 100; ++run) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            (void)Sim::CallCount("Device::Open");
            _exit(0);
        }
        ended += ChildEndedInTime(pid) ? 1 : 0;
    }
    stop = true;
    arming.join();
    EXPECT_EQ(ended, 100);
}
#endif
