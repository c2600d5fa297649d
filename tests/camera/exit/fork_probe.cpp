// Started by exit_test with "<parent>:<child>": the process uses the library, forks, and the child
// does one thing and ends with status 7. The child owns none of the parent's threads: it must end
// with that status, promptly, and a library call in it must raise the library's exception. The
// parent waits for the child (with a deadline), checks its camera still streams and prints "done".
//
// parent camera:   a connected camera streams into an image callback; the camera list is made.
// parent list:     the camera list is made; no camera.
// child exit:      exit(7) at once.
// child return:    returns 7 from main, so the parent's camera object in main goes in the child.
// child list:      refreshes the camera list, then exit(7).
// child connect:   connects another camera, then exit(7).

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "camera/probe_world.h"
#include "vireon/vireon.h"

namespace {

using probe::Fail;
using probe::WaitFor;

constexpr const char* kSerial = "F1";
constexpr const char* kOther = "F2";
constexpr int kChildStatus = 7;

class Counter : public Vireon::ZylImageCallback {
public:
    void ImageCallback(const Vireon::Image&) override { ++images; }
    std::atomic<int> images{0};
};

// In the child: the call must raise the library's exception.
void ExpectRefused(const char* what, const std::function<void()>& call) {
    try {
        call();
        std::printf("child: %s worked\n", what);
    } catch (const Vireon::ZylException&) {
        return;
    } catch (...) {
        std::printf("child: %s raised something other than the library's exception\n", what);
    }
}

// The child's part; returns whether the child returns from main instead of calling exit.
bool RunChild(const std::string& child) {
    if (child == "list") {
        ExpectRefused("a list refresh", [] { Vireon::CamInfoList::Get().Refresh(); });
    } else if (child == "connect") {
        ExpectRefused("a connect", [] {
            Vireon::Cam other;
            other.Connect(kOther);
        });
    } else if (child == "return") {
        return true;
    } else if (child != "exit") {
        std::puts("child: unknown case");
    }
    std::fflush(stdout);
    std::exit(kChildStatus);
}

// Waits for the child at most `limit`; kills it when it hangs.
int AwaitChild(pid_t child, std::chrono::seconds limit, bool& hung) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            hung = true;
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return status;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string name = argc > 1 ? argv[1] : "";
    const std::string::size_type colon = name.find(':');
    if (colon == std::string::npos) {
        return Fail("unknown case");
    }
    const std::string parent = name.substr(0, colon);
    const std::string child = name.substr(colon + 1);
    probe::BuildWorld({kSerial, kOther}, 100.0);
    probe::StartWatchdog(std::chrono::seconds(40));

    Counter counter;
    Vireon::Cam camera;
    Vireon::CamInfoList::Get();
    if (parent == "camera") {
        camera.Connect(kSerial);
        camera.EnableImageCallback(counter);
        if (!WaitFor([&] { return counter.images.load() > 0; })) {
            return Fail("no image before the fork");
        }
    } else if (parent != "list") {
        return Fail("unknown case");
    }

    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid < 0) {
        return Fail("fork failed");
    }
    if (pid == 0) {
        if (RunChild(child)) {
            std::fflush(stdout);
            return kChildStatus;
        }
    }
    bool hung = false;
    const int status = AwaitChild(pid, std::chrono::seconds(15), hung);
    if (hung) {
        return Fail("the child hung");
    }
    if (WIFSIGNALED(status)) {
        return Fail("the child died of signal " + std::to_string(WTERMSIG(status)));
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != kChildStatus) {
        return Fail("the child ended with status " + std::to_string(WEXITSTATUS(status)));
    }
    if (parent == "camera") {
        const int seen = counter.images.load();
        if (!WaitFor([&] { return counter.images.load() > seen + 2; })) {
            return Fail("the parent's camera stopped streaming");
        }
        camera.DisableImageCallback();
    }
    std::puts("done");
    return 0;
}
