// Started by exit_test with "<parent>:<child>": the process uses the library, forks, and the child
// does one thing and ends with status 7. The child owns none of the parent's threads: it must end
// with that status, promptly, a library call in it that reaches a camera or the consumer library
// must raise NoAccessException with the fork text, it writes no trace line, and its exit neither
// waits for the parent's tracing threads nor unloads the trace library. The parent waits for each
// child (with a deadline), checks its camera still streams and prints "done".
//
// Parents whose threads keep a lock of the library busy fork several children, one after the
// other, while those threads run: each child starts with the lock held now and then.
//
// parent camera:     a connected camera streams into an image callback; the camera list is made.
// parent list:       the camera list is made; no camera.
// parent trace-fork: a trace callback forks on the device loader's first line, which the first
//                    camera object writes while the holder of the consumer library makes the loader
//                    under its lock; the child does its part inside that callback.
// parent refreshing: threads refresh the camera list in a loop.
// parent logfile:    a trace log file is on; threads write trace lines in a loop. The parent checks
//                    that no line of a child reached the file.
// parent callback:   a trace callback is on; threads write trace lines in a loop.
// parent images:     a connected camera is polled by a thread in a loop (each image it drops goes
//                    back to the stream); the parent keeps one image and one feature of it.
// child exit:        exit(7) at once.
// child return:      returns 7 from main, so the parent's objects in main go in the child.
// child list:        refreshes the camera list, then exit(7).
// child connect:     makes a camera object and connects it, then exit(7).
// child trace:       writes a trace line of its own, then exit(7).
// child image:       drops the parent's image: it must not go back through the consumer library.
// child convert:     converts the parent's image, which must work.
// child feature-read:  reads a feature through the parent's camera object and its Feature.
// child feature-write: writes a feature through both.
// child connectable: asks a description of the parent's camera list whether it is connectable:
//                    false, without raising (no device loader is there).

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "camera/probe_world.h"
#include "tarvex2/sim.h"
#include "vireon/vireon.h"

namespace {

using probe::Fail;
using probe::WaitFor;

constexpr const char* kSerial = "F1";
constexpr const char* kOther = "F2";
constexpr int kChildStatus = 7;
constexpr const char* kForkedText =
    "The consumer library is not available in a child of fork: the parent's threads are not in it.";
// Written by the child "trace"; must reach no sink.
constexpr const char* kChildLine = "written in the child";
// How many children a parent with busy threads forks in one run.
constexpr int kBusyForks = 8;

const pid_t parentPid = getpid();

bool InChild() { return getpid() != parentPid; }

void Say(const std::string& text) {
    const std::string line = text + "\n";
    std::fflush(stdout);
    if (write(STDOUT_FILENO, line.data(), line.size()) < 0) {
        // nothing left to tell
    }
}

class Counter : public Vireon::ZylImageCallback {
public:
    void ImageCallback(const Vireon::Image&) override { ++images; }
    std::atomic<int> images{0};
};

// In the child: the call must raise NoAccessException with the fork text.
void ExpectRefused(const char* what, const std::function<void()>& call) {
    try {
        call();
        Say(std::string("child: ") + what + " worked");
    } catch (const Vireon::NoAccessException& e) {
        if (std::string(e.GetDescription()) != std::string("NoAccessException: ") + kForkedText) {
            Say(std::string("child: ") + what + " raised \"" + e.GetDescription() + "\"");
        }
    } catch (const Vireon::ZylException& e) {
        Say(std::string("child: ") + what + " raised another library exception: " + e.GetDescription());
    } catch (...) {
        Say(std::string("child: ") + what + " raised something other than the library's exception");
    }
}

// ---------------------------------------------------------------- the child's exit

// Whether the trace library is mapped into this process.
bool TraceLibraryMapped() {
    std::FILE* maps = std::fopen("/proc/self/maps", "r");
    if (maps == nullptr) {
        return false;
    }
    char line[4096];
    bool found = false;
    while (!found && std::fgets(line, sizeof line, maps) != nullptr) {
        found = std::strstr(line, "libmurmelkit") != nullptr;
    }
    std::fclose(maps);
    return found;
}

bool mappedAtFork = false;
std::chrono::steady_clock::time_point exitStarted;

// Ends the child's part: from here on only the process's own teardown runs.
[[noreturn]] void ChildExit() {
    std::fflush(stdout);
    exitStarted = std::chrono::steady_clock::now();
    std::exit(kChildStatus);
}

// Registered before the library's first use, so it runs after the library's statics have gone.
// The trace bridge's teardown must neither wait for calls of the parent's threads (it would wait
// its full deadline of 2 s) nor unload the trace library in the child.
void CheckChildExit() {
    if (!InChild()) {
        return;
    }
    const auto took = std::chrono::steady_clock::now() - exitStarted;
    if (took > std::chrono::seconds(1)) {
        Say("child: the exit waited " +
            std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()) + " ms");
    }
    if (mappedAtFork && !TraceLibraryMapped()) {
        Say("child: the exit unloaded the trace library");
    }
}

// ---------------------------------------------------------------- the parent's objects

// Trace sink of the parent: reports lines that reach it in a child; on request, forks at the
// device loader's first line and runs the child's part there.
class TraceSink : public Vireon::ZylTraceCallback {
public:
    void LogCallback(Vireon::ZylString line) override {
        if (InChild()) {
            if (!reportedInChild.exchange(true)) {
                Say(std::string("child: a trace line reached the callback: ") + line.c_str());
            }
            return;
        }
        if (forkOnLoader && std::strstr(line.c_str(), "Vireon Version is") != nullptr && !forked.exchange(true)) {
            std::fflush(stdout);
            child = fork();
            if (child == 0) {
                childPart();
            }
        }
    }
    bool forkOnLoader = false;
    std::atomic<bool> forked{false};
    std::atomic<bool> reportedInChild{false};
    std::atomic<pid_t> child{-1};
    std::function<void()> childPart;
};

// Threads that keep one of the library's locks busy until the object goes.
class BusyThreads {
public:
    void Start(int count, const std::function<void()>& body) {
        for (int i = 0; i < count; ++i) {
            threads.emplace_back([this, body] {
                while (!stop) {
                    try {
                        body();
                    } catch (const Vireon::ZylException&) {
                    }
                    ++rounds;
                }
            });
        }
    }
    bool WentRound() {
        return WaitFor([this] { return rounds.load() > 10; });
    }
    // Never in a child of fork: the threads are the parent's.
    ~BusyThreads() { Stop(); }
    void Stop() {
        stop = true;
        for (std::thread& thread : threads) {
            thread.join();
        }
        threads.clear();
    }

private:
    std::vector<std::thread> threads;
    std::atomic<bool> stop{false};
    std::atomic<long> rounds{0};
};

struct Parent {
    explicit Parent(Vireon::Cam& camera) : camera(camera) {}
    Vireon::Cam& camera;
    // Kept by the parent "images".
    Vireon::Image image;
    Vireon::Feature* feature = nullptr;
    // A description of the parent's camera list.
    Vireon::CamInfo info;
};

// Global: lines written while the process's statics go may still reach it.
TraceSink sink;

// ---------------------------------------------------------------- the child's part

// The child's part; returns whether the child returns from main instead of calling exit.
bool RunChild(const std::string& child, Parent* parent) {
    mappedAtFork = TraceLibraryMapped();
    if (child == "list") {
        ExpectRefused("a list refresh", [] { Vireon::CamInfoList::Get().Refresh(); });
    } else if (child == "connect") {
        ExpectRefused("a connect", [] {
            Vireon::Cam other;
            other.Connect(kOther);
        });
    } else if (child == "trace") {
        Vireon::ZylTrace().Info(kChildLine);
    } else if (child == "image" && parent != nullptr) {
        const std::uint64_t queued = TARVEX2::Sim::CallCount("Buffer::QueueBuffer");
        parent->image = Vireon::Image();
        if (TARVEX2::Sim::CallCount("Buffer::QueueBuffer") != queued) {
            Say("child: the dropped image went back through the consumer library");
        }
    } else if (child == "convert" && parent != nullptr) {
        try {
            const Vireon::Image converted = parent->image.Convert(Vireon::ZylString("BGR8"));
            if (converted.IsEmpty() || converted.GetImageData() == nullptr ||
                std::string(converted.GetPixelFormat().c_str()) != "BGR8") {
                Say("child: the conversion gave no image");
            }
        } catch (const Vireon::ZylException& e) {
            Say(std::string("child: the conversion raised: ") + e.GetDescription());
        }
    } else if (child == "feature-read" && parent != nullptr) {
        ExpectRefused("a feature read through the camera", [&] { parent->camera.GetFeature("Width").GetInt(); });
        ExpectRefused("a feature read through the Feature", [&] { parent->feature->GetInt(); });
    } else if (child == "feature-write" && parent != nullptr) {
        ExpectRefused("a feature write through the camera", [&] { parent->camera.SetFeature("Width", 32); });
        ExpectRefused("a feature write through the Feature", [&] { parent->feature->SetInt(32); });
    } else if (child == "connectable" && parent != nullptr) {
        try {
            if (parent->info.IsConnectable()) {
                Say("child: the parent's camera counts as connectable");
            }
        } catch (...) {
            Say("child: the connectable query raised");
        }
    } else if (child == "return") {
        std::fflush(stdout);
        exitStarted = std::chrono::steady_clock::now();
        return true;
    } else if (child != "exit") {
        Say("child: unknown case");
    }
    ChildExit();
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

// Empty when the child ended promptly with its status; otherwise why not.
std::string ChildEnd(pid_t pid) {
    bool hung = false;
    const int status = AwaitChild(pid, std::chrono::seconds(15), hung);
    if (hung) {
        return "the child hung";
    }
    if (WIFSIGNALED(status)) {
        return "the child died of signal " + std::to_string(WTERMSIG(status));
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != kChildStatus) {
        return "the child ended with status " + std::to_string(WEXITSTATUS(status));
    }
    return std::string();
}

std::string FileText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

int main(int argc, char** argv) {
    std::atexit(&CheckChildExit);
    const std::string name = argc > 1 ? argv[1] : "";
    const std::string::size_type colon = name.find(':');
    if (colon == std::string::npos) {
        return Fail("unknown case");
    }
    const std::string parent = name.substr(0, colon);
    const std::string child = name.substr(colon + 1);
    probe::BuildWorld({kSerial, kOther}, 100.0);
    probe::StartWatchdog(std::chrono::seconds(50));
    probe::Step("setting up the parent");

    if (parent == "trace-fork") {
        sink.forkOnLoader = true;
        sink.childPart = [child] { RunChild(child, nullptr); };
        Vireon::ZylTrace().EnableLogCallback(sink);
    }
    Counter counter;
    Vireon::Cam camera;
    Parent objects(camera);
    const std::string logFile = "/tmp/vireon_fork_probe_" + std::to_string(getpid()) + ".log";
    // Left to the process in a child that returns from main: its threads are the parent's.
    auto busy = std::make_unique<BusyThreads>();
    int forks = 1;
    if (parent == "trace-fork") {
        if (!sink.forked) {
            return Fail("no fork in the trace callback");
        }
    } else {
        objects.info = Vireon::CamInfoList::Get()[0];
    }
    if (parent == "camera") {
        camera.Connect(kSerial);
        camera.EnableImageCallback(counter);
        if (!WaitFor([&] { return counter.images.load() > 0; })) {
            return Fail("no image before the fork");
        }
    } else if (parent == "refreshing") {
        busy->Start(2, [] { Vireon::CamInfoList::Get().Refresh(); });
        forks = kBusyForks;
    } else if (parent == "logfile" || parent == "callback") {
        if (parent == "logfile") {
            Vireon::ZylTrace().EnableLogfile(Vireon::ZylString(logFile.c_str()));
        } else {
            Vireon::ZylTrace().EnableLogCallback(sink);
        }
        busy->Start(3, [] { Vireon::ZylTrace().Info("written in the parent"); });
        forks = kBusyForks;
    } else if (parent == "images") {
        camera.Connect(kSerial);
        objects.image = camera.GetImage(5000);
        if (objects.image.IsEmpty()) {
            return Fail("no image before the fork");
        }
        objects.feature = &camera.GetFeature("Width");
        busy->Start(1, [&camera] { camera.GetImage(100); });
        forks = kBusyForks;
    } else if (parent != "list" && parent != "trace-fork") {
        return Fail("unknown case");
    }
    if (forks > 1 && !busy->WentRound()) {
        return Fail("the busy threads never went round");
    }

    probe::Step("forking");
    for (int run = 0; run < forks; ++run) {
        pid_t pid = sink.child;
        if (parent != "trace-fork") {
            std::fflush(stdout);
            pid = fork();
            if (pid < 0) {
                return Fail("fork failed");
            }
            if (pid == 0) {
                if (RunChild(child, &objects)) {
                    (void)busy.release();
                    return kChildStatus;
                }
            }
        }
        const std::string end = ChildEnd(pid);
        if (!end.empty()) {
            return Fail(end + " (child " + std::to_string(run + 1) + " of " + std::to_string(forks) + ")");
        }
        // Gives the busy threads time to take their locks again.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    busy->Stop();
    if (parent == "logfile") {
        Vireon::ZylTrace().DisableLogfile();
        const std::string text = FileText(logFile);
        std::remove(logFile.c_str());
        if (text.find("written in the parent") == std::string::npos) {
            return Fail("the parent's lines are not in the log file");
        }
        if (text.find(kChildLine) != std::string::npos || text.find("Vireon::CamBase") != std::string::npos) {
            return Fail("a child's trace line reached the log file");
        }
    }
    if (parent == "callback" || parent == "trace-fork") {
        Vireon::ZylTrace().DisableLogCallback();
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
