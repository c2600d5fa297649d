#include "core/MurmelKitBridge.h"

#include "core/lifecycle/ProcessEnd.h"

#include <boost/dll/runtime_symbol_info.hpp>
#include <boost/dll/shared_library.hpp>
#include <boost/filesystem/operations.hpp>
#include <algorithm>
#include <chrono>
#include <thread>

#include "core/lifecycle/ForkGate.h"

namespace {

std::string OwnLibraryFile() {
    boost::dll::fs::error_code error;
    boost::dll::fs::path file = boost::dll::this_line_location(error);
    return error ? std::string() : file.string();
}

template <class Fn>
bool Resolve(boost::dll::shared_library& library, const char* name, std::atomic<Fn>& entry) {
    if (!library.has(name)) {
        return false;
    }
    entry.store(reinterpret_cast<Fn>(&library.get<void()>(name)));
    return true;
}

// Tears the process bridge down at exit; the bridge itself is never freed so that a trace attempted
// by a later static destructor still finds (cleared) entry points instead of freed memory.
class ProcessTeardown {
public:
    explicit ProcessTeardown(MurmelKitBridge& bridge) : bridge(bridge) {}
    ~ProcessTeardown() { bridge.Teardown(); }
    ProcessTeardown(const ProcessTeardown&) = delete;
    ProcessTeardown& operator=(const ProcessTeardown&) = delete;

private:
    MurmelKitBridge& bridge;
};

}  // namespace

MurmelKitBridge& MurmelKitBridge::GetInstance() {
    static MurmelKitBridge* const instance = [] {
        auto* bridge = new MurmelKitBridge(OwnLibraryFile());
        static ProcessTeardown teardown(*bridge);
        ForkGate::Arm();
        return bridge;
    }();
    return *instance;
}

MurmelKitBridge::MurmelKitBridge(const std::string& coreFile) {
    if (coreFile.empty()) {
        return;
    }
    boost::system::error_code error;
    const boost::filesystem::path folder =
        boost::filesystem::canonical(boost::filesystem::path(coreFile).parent_path(), error);
    if (error) {
        // Never fall back to a bare name: the platform's search path is not ours to trust.
        return;
    }
    const boost::filesystem::path fileName = boost::dll::shared_library::decorate("murmelkit").filename();
    for (const boost::filesystem::path& candidate : {folder / fileName, folder / "lib" / fileName}) {
        auto loaded = std::make_unique<boost::dll::shared_library>();
        loaded->load(candidate, boost::dll::load_mode::default_mode, error);
        if (!error) {
            library = std::move(loaded);
            break;
        }
    }
    if (!library) {
        return;
    }
    if (!ResolveEntryPoints()) {
        // A library without all entry points counts as absent.
        ClearEntryPoints();
        library.reset();
        return;
    }
    found = true;
}

MurmelKitBridge::~MurmelKitBridge() {
    Teardown();
    // A library still in use is left mapped.
    (void)library.release();
}

bool MurmelKitBridge::ResolveEntryPoints() {
    boost::dll::shared_library& lib = *library;
    return Resolve(lib, "MurmelKitGetVersion", getVersion) && Resolve(lib, "MurmelKitActive", active) &&
           Resolve(lib, "MurmelKitLogMessage", logMessage) &&
           Resolve(lib, "MurmelKitEnableLogfile", enableLogfile) &&
           Resolve(lib, "MurmelKitSetupLogFile", setupLogFile) &&
           Resolve(lib, "MurmelKitDisableLogfile", disableLogfile) &&
           Resolve(lib, "MurmelKitEnableLogCallback", enableLogCallback) &&
           Resolve(lib, "MurmelKitDisableLogCallback", disableLogCallback) &&
           Resolve(lib, "MurmelKitSetSeverity", setSeverity);
}

void MurmelKitBridge::ClearEntryPoints() {
    getVersion.store(nullptr);
    active.store(nullptr);
    logMessage.store(nullptr);
    enableLogfile.store(nullptr);
    setupLogFile.store(nullptr);
    disableLogfile.store(nullptr);
    enableLogCallback.store(nullptr);
    disableLogCallback.store(nullptr);
    setSeverity.store(nullptr);
}

void MurmelKitBridge::Teardown() {
    if (ForkGate::InChild()) {
        // Calls of the parent's threads stay counted for ever, and the library is the parent's too.
        return;
    }
    ClearEntryPoints();
    if (!library) {
        return;
    }
    // A call that loaded its entry point before the clearing may still run inside the library.
    // One moment without such a call is enough: a call counted after it finds the entry points
    // cleared. Counting again would see tracers that never enter the library, and keep it loaded.
    // The calls of this thread (a trace callback that ends the process) never return: not waited for.
    const int own = callsInFlight.OfThisThread();
    // Part of the process's end: within its one deadline.
    const auto deadline = ProcessEnd::DeadlineFromNow();
    bool drained = callsInFlight.Total() == own;
    while (!drained && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
        drained = callsInFlight.Total() == own;
    }
    // Still in use otherwise (a callback that never returns, or one that ends the process): the
    // code stays mapped rather than crash, held by the bridge, which the process never frees.
    if (drained && own == 0) {
        library.reset();
    }
}

bool MurmelKitBridge::IsLoaded() { return found && active.load() != nullptr; }

template <class Fn, class... Args>
void MurmelKitBridge::CallIfSet(std::atomic<Fn>& entry, Args... args) {
    // In a child of fork the library's lock may be held by a thread that the child does not have.
    if (!found || ForkGate::InChild()) {
        return;
    }
    InFlightCalls::Scope scope(callsInFlight);
    if (const Fn fn = entry.load()) {
        (void)fn(args...);
    }
}

template <class Fn, class... Args>
bool MurmelKitBridge::AskIfSet(std::atomic<Fn>& entry, Args... args) {
    if (!found || ForkGate::InChild()) {
        return false;
    }
    InFlightCalls::Scope scope(callsInFlight);
    const Fn fn = entry.load();
    return fn != nullptr && fn(args...);
}

bool MurmelKitBridge::Active() { return AskIfSet(active); }

void MurmelKitBridge::LogMessage(std::int32_t level, const void* object, const char* text) {
    CallIfSet(logMessage, level, object, text);
}

bool MurmelKitBridge::EnableLogfile(const char* path) { return AskIfSet(enableLogfile, path); }

void MurmelKitBridge::DisableLogfile() { CallIfSet(disableLogfile); }

void MurmelKitBridge::EnableLogCallback(void* context, MurmelKitLogCallback callback) {
    CallIfSet(enableLogCallback, context, callback);
}

void MurmelKitBridge::DisableLogCallback() { CallIfSet(disableLogCallback); }

void MurmelKitBridge::SetSeverity(std::int32_t level) { CallIfSet(setSeverity, level); }
