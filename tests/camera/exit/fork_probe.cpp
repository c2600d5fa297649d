// Started by exit_test with "<parent>:<child>": the process uses the library, forks, and the child
// does one thing and ends with status 7. The child owns none of the parent's threads: it must end
// with that status, promptly, a library call in it that reaches a camera or the consumer library
// must raise NoAccessException with the fork text, it writes no trace line, and its exit neither
// waits for the parent's tracing threads nor unloads the trace library. The parent waits for each
// child (with a deadline), checks its camera still streams and prints "done".
//
// Some parents hold a lock of the library on threads of their own at the fork, or have threads
// inside the trace library; they stay so while the parent forks several children, one after the
// other. While they wait there they allocate nothing: under AddressSanitizer, whose allocator a
// child of a thread that was allocating may find locked, the child can still allocate.
//
// parent camera:     a connected camera streams into an image callback; the camera list is made.
// parent list:       the camera list is made; no camera.
// parent trace-fork: a trace callback forks on the device loader's first line, which the first
//                    camera object writes while the holder of the consumer library makes the loader
//                    under its lock; the child does its part inside that callback.
// parent refreshing: a thread refreshes the camera list in a loop; one camera answers a rescan
//                    only after 300 ms, which the refresh waits for holding the list's lock. Each
//                    fork waits until a rescan has begun.
// parent logfile:    the trace log file is a pipe that nobody reads while the parent forks: threads
//                    write trace lines until one waits in the full pipe holding the trace
//                    library's lock and the others wait for that lock. The parent reads the pipe
//                    afterwards and checks that no line of a child reached it.
// parent callback:   a trace callback is on; threads wait inside it, so inside the trace library.
// parent images:     a connected camera streams; the parent keeps one polled image and one
//                    feature of it.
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

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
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
// How many children a parent forks in one run when its threads hold locks.
constexpr int kBusyForks = 3;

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
        if (waitsInside) {
            std::unique_lock<std::mutex> lock(mutex);
            released.wait(lock, [this] { return release; });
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
    // The threads that wait inside the callback until Release.
    static inline thread_local bool waitsInside = false;
    void Release() {
        std::lock_guard<std::mutex> lock(mutex);
        release = true;
        released.notify_all();
    }
    bool forkOnLoader = false;
    std::atomic<bool> forked{false};
    std::atomic<bool> reportedInChild{false};
    std::atomic<pid_t> child{-1};
    std::function<void()> childPart;

private:
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
};

// Threads of the parent that run `body` in a loop until stopped; `inside` counts those within it.
class BusyThreads {
public:
    void Start(int count, const std::function<void()>& body) {
        for (int i = 0; i < count; ++i) {
            threads.emplace_back([this, body] {
                while (!stop) {
                    ++inside;
                    try {
                        body();
                    } catch (const Vireon::ZylException&) {
                    }
                    --inside;
                    ++rounds;
                }
            });
        }
    }
    // All `count` threads stay within `body`: rounds stop for a while.
    bool AllWaitInside(int count) {
        return WaitFor([&] {
            const long before = rounds.load();
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            return inside.load() == count && rounds.load() == before;
        });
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
    std::atomic<int> inside{0};
    std::atomic<long> rounds{0};
};

// The parent's log pipe: readable without blocking, so that the writers, not the reader, wait.
class LogPipe {
public:
    LogPipe() : path("/tmp/vireon_fork_probe_" + std::to_string(getpid()) + ".fifo") {
        if (mkfifo(path.c_str(), 0600) == 0) {
            reader = open(path.c_str(), O_RDONLY | O_NONBLOCK);
        }
    }
    ~LogPipe() {
        if (reader >= 0) {
            close(reader);
        }
        std::remove(path.c_str());
    }
    LogPipe(const LogPipe&) = delete;
    LogPipe& operator=(const LogPipe&) = delete;
    bool Open() const { return reader >= 0; }
    // In a child: the parent's log stream had bytes pending at the fork, which the child's exit
    // flushes, and the parent's writers keep the pipe full. The child's copy of the stream's
    // descriptor is pointed at /dev/null.
    void LeaveToNull() const {
        DIR* fds = opendir("/proc/self/fd");
        if (fds == nullptr) {
            return;
        }
        const int null = open("/dev/null", O_WRONLY);
        while (const dirent* entry = readdir(fds)) {
            const int fd = std::atoi(entry->d_name);
            char target[512] = {};
            const std::string link = std::string("/proc/self/fd/") + entry->d_name;
            if (fd != reader && fd != null && readlink(link.c_str(), target, sizeof target - 1) > 0 &&
                path == target) {
                dup2(null, fd);
            }
        }
        close(null);
        closedir(fds);
    }
    // Reads what is there now.
    void Drain() {
        char chunk[4096];
        ssize_t got = 0;
        while ((got = read(reader, chunk, sizeof chunk)) > 0) {
            text.append(chunk, static_cast<std::size_t>(got));
        }
    }
    const std::string path;
    std::string text;

private:
    int reader = -1;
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

// Never destroyed: lines written while the process's statics go may still reach it, and in a child
// its condition would wait for the parent's threads that wait on it.
TraceSink& sink = *new TraceSink;
// The parent "logfile"'s pipe.
LogPipe* logPipe = nullptr;

// ---------------------------------------------------------------- the child's part

// The child's part; returns whether the child returns from main instead of calling exit.
bool RunChild(const std::string& child, Parent* parent) {
    mappedAtFork = TraceLibraryMapped();
    if (logPipe != nullptr) {
        logPipe->LeaveToNull();
    }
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

}  // namespace

int main(int argc, char** argv) {
    std::atexit(&CheckChildExit);
    std::signal(SIGPIPE, SIG_IGN);
    const std::string name = argc > 1 ? argv[1] : "";
    const std::string::size_type colon = name.find(':');
    if (colon == std::string::npos) {
        return Fail("unknown case");
    }
    const std::string parent = name.substr(0, colon);
    const std::string child = name.substr(colon + 1);
    const std::vector<std::string> devices = probe::BuildWorld({kSerial, kOther}, 100.0);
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
    // Left to the process in a child that returns from main: its threads are the parent's.
    auto busy = std::make_unique<BusyThreads>();
    std::unique_ptr<LogPipe> pipe;
    // A case that fails early lets the threads go before they are joined: those waiting in the
    // callback are released, and those waiting in the pipe meet a pipe without a reader.
    struct LetThreadsGo {
        ~LetThreadsGo() { sink.Release(); }
    } letThreadsGo;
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
        TARVEX2::Sim::SetDiscoveryDelay(devices[1], 300);
        busy->Start(1, [] { Vireon::CamInfoList::Get().Refresh(); });
        forks = kBusyForks;
    } else if (parent == "logfile") {
        pipe = std::make_unique<LogPipe>();
        logPipe = pipe.get();
        if (!logPipe->Open()) {
            return Fail("no log pipe");
        }
        Vireon::ZylTrace().EnableLogfile(Vireon::ZylString(logPipe->path.c_str()));
        busy->Start(3, [] { Vireon::ZylTrace().Info("written in the parent"); });
        if (!busy->AllWaitInside(3)) {
            return Fail("the writers do not wait in the full pipe");
        }
        forks = kBusyForks;
    } else if (parent == "callback") {
        Vireon::ZylTrace().EnableLogCallback(sink);
        busy->Start(3, [] {
            TraceSink::waitsInside = true;
            Vireon::ZylTrace().Info("written in the parent");
        });
        if (!busy->AllWaitInside(3)) {
            return Fail("the tracing threads do not wait in the callback");
        }
        forks = kBusyForks;
    } else if (parent == "images") {
        camera.Connect(kSerial);
        objects.image = camera.GetImage(5000);
        if (objects.image.IsEmpty()) {
            return Fail("no image before the fork");
        }
        objects.feature = &camera.GetFeature("Width");
        forks = kBusyForks;
    } else if (parent != "list" && parent != "trace-fork") {
        return Fail("unknown case");
    }

    probe::Step("forking");
    for (int run = 0; run < forks; ++run) {
        pid_t pid = sink.child;
        if (parent == "refreshing") {
            // Forks while the rescan waits for the slow camera, holding the list's lock.
            const std::uint64_t begun = TARVEX2::Sim::CallCount("DeviceList::Refresh");
            if (!WaitFor([begun] { return TARVEX2::Sim::CallCount("DeviceList::Refresh") > begun; })) {
                return Fail("no rescan under way");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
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
    }
    probe::Step("ending the parent's threads");
    if (parent == "callback") {
        sink.Release();
    }
    if (logPipe) {
        // The writers go on once the pipe is read.
        std::atomic<bool> stopped{false};
        std::thread stopper([&] {
            busy->Stop();
            stopped = true;
        });
        while (!stopped) {
            logPipe->Drain();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        stopper.join();
        Vireon::ZylTrace().DisableLogfile();
        logPipe->Drain();
        if (logPipe->text.find("written in the parent") == std::string::npos) {
            return Fail("the parent's lines are not in the log file");
        }
        if (logPipe->text.find(kChildLine) != std::string::npos ||
            logPipe->text.find("Vireon::CamBase") != std::string::npos) {
            return Fail("a child's trace line reached the log file");
        }
    }
    busy->Stop();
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
