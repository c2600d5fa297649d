/*
 * Tests tracing: the line written when a log file is enabled, a log file that cannot be opened,
 * user lines at each level with and without context fields, severity filtering, and delivery to a
 * registered callback, including callbacks that throw and removal while another thread is inside a
 * call. Log file contents are read back through TraceLog. Callback delivery is observed through
 * LineCollector, which RegisteredCallback keeps registered until its scope ends.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "trace_log.h"
#include "core/TraceMessage.h"
#include "vireon/ZylException.h"
#include "vireon/ZylTrace.h"

using Vireon::ZylTrace;
using Vireon::ZylTraceSeverity;

namespace {

// Keeps, in file order, each log line whose text contains `part`.
std::vector<TraceLog::Line> LinesContaining(const TraceLog& log, const std::string& part) {
    std::vector<TraceLog::Line> found;
    for (const TraceLog::Line& line : log.Lines()) {
        if (line.text.find(part) != std::string::npos) {
            found.push_back(line);
        }
    }
    return found;
}

// Records the lines it receives; optionally throws from every call.
class LineCollector : public Vireon::ZylTraceCallback {
public:
    // What LogCallback throws after recording: nothing, a library exception, or an int, which is
    // not a library exception.
    enum class Failure { None, LibraryException, OtherException };
    explicit LineCollector(Failure failure = Failure::None) : failure(failure) {}

    // The line is stored before any throw, so a failing call is still recorded once.
    void LogCallback(Vireon::ZylString line) override {
        {
            std::lock_guard<std::mutex> lock(mutex);
            lines.push_back(line.c_str());
        }
        if (failure == Failure::LibraryException) {
            throw Vireon::NotConnectedException("No device connected!");
        }
        if (failure == Failure::OtherException) {
            throw 7;
        }
    }
    // Returns a copy taken under the mutex, so a reader never sees a vector that another thread is
    // appending to.
    std::vector<std::string> Lines() {
        std::lock_guard<std::mutex> lock(mutex);
        return lines;
    }

private:
    Failure failure;
    std::mutex mutex;
    std::vector<std::string> lines;
};

// Keeps a callback registered for the scope.
class RegisteredCallback {
public:
    explicit RegisteredCallback(Vireon::ZylTraceCallback& callback) {
        ZylTrace().EnableLogCallback(callback);
    }
    ~RegisteredCallback() { ZylTrace().DisableLogCallback(); }
    RegisteredCallback(const RegisteredCallback&) = delete;
    RegisteredCallback& operator=(const RegisteredCallback&) = delete;
};

}  // namespace

TEST(ZylTrace, TraceLibraryIsFoundBesideTheLibrary) {
    EXPECT_TRUE(MurmelKitBridge::GetInstance().IsLoaded());
}

// No mark is taken: enabling the log file must write exactly one level-2 line and nothing else.
TEST(ZylTrace, EnablingTheLogfileTracesTheVersion) {
    TraceLog log;
    const std::vector<TraceLog::Line> expected = {
        {2, "vireon; Version; Vireon::ZylTrace::EnableLogfile; 1.6.0"}};
    EXPECT_EQ(log.Lines(), expected);
}

TEST(ZylTrace, UnopenableLogfileRaisesFileAccess) {
    const std::string path = "/nonexistent-folder-of-vireon/trace.log";
    try {
        ZylTrace().EnableLogfile(path.c_str());
        FAIL() << "no exception";
    } catch (Vireon::FileAccessException& e) {
        // The path follows "Can't log to file:" with no space between them.
        EXPECT_EQ(std::string(e.GetDescription()), "FileAccessException: Can't log to file:" + path);
    }
}

// Calls with only a message use the fields "user id" and "function"; the four-argument form passes
// context and method through as given, empty ones stay empty between the separators, and the
// object pointer does not show in the text.
TEST(ZylTrace, UserLinesCarryTheirLevelAndFields) {
    TraceLog log;
    const std::size_t mark = log.Mark();
    const ZylTrace trace;
    trace.Info("i");
    trace.Warning("w");
    trace.Error("e");
    int object = 0;
    trace.Info("i4", "ctx", "method", &object);
    trace.Warning("w4", "ctx", "method", nullptr);
    trace.Error("e4", "", "", nullptr);
    const std::vector<TraceLog::Line> expected = {
        {2, "user; user id; function; i"}, {3, "user; user id; function; w"},
        {4, "user; user id; function; e"}, {2, "user; ctx; method; i4"},
        {3, "user; ctx; method; w4"},      {4, "user; ; ; e4"},
    };
    EXPECT_EQ(log.LinesSince(mark), expected);
}

TEST(ZylTrace, SeverityDropsLinesBelowItsLevel) {
    const struct {
        ZylTraceSeverity severity;
        // The lowest of levels 0 to 4 still written; severity 7 drops all five, giving 5 and an
        // empty expectation.
        int firstKeptLevel;  // 5: none kept
    } cases[] = {
        {ZylTraceSeverity::Debug, 0}, {ZylTraceSeverity::Info, 2},           {ZylTraceSeverity::Warning, 3},
        {ZylTraceSeverity::Error, 4}, {static_cast<ZylTraceSeverity>(7), 5},
    };
    TraceLog log;
    for (const auto& c : cases) {
        ZylTrace().SetSeverity(c.severity);
        const std::size_t mark = log.Mark();
        for (int level = 0; level <= 4; ++level) {
            TraceMessage(level, "probe", "", "severity", nullptr);
        }
        // Back to Debug straight after the probes, so the severity under test does not carry into
        // the next case or other tests.
        ZylTrace().SetSeverity(ZylTraceSeverity::Debug);
        std::vector<TraceLog::Line> expected;
        for (int level = c.firstKeptLevel; level <= 4; ++level) {
            expected.push_back({level, "vireon; ; severity; probe"});
        }
        EXPECT_EQ(log.LinesSince(mark), expected) << "severity " << static_cast<int>(c.severity);
    }
}

TEST(TraceCallback, CallbackReceivesEachLineUntilDisabled) {
    LineCollector collector;
    {
        RegisteredCallback registration(collector);
        ZylTrace().Info("first");
    }
    ZylTrace().Info("after");  // nothing is on: not even built
    EXPECT_EQ(collector.Lines(), (std::vector<std::string>{"user; user id; function; first"}));
}

TEST(TraceCallback, FailuresAreTracedOnceAndNotHandedBack) {
    const struct {
        LineCollector::Failure failure;
        const char* expectedText;
    } cases[] = {
        {LineCollector::Failure::LibraryException,
         "vireon; ; TraceCallback; Catched unhandled vireon exception from event callback! "
         "Message:NotConnectedException: No device connected!"},
        {LineCollector::Failure::OtherException,
         "vireon; ; TraceCallback; Catched unhandled exception from event callback!"},
    };
    // A TraceLog of its own per case, so each case counts only its own failure line.
    for (const auto& c : cases) {
        TraceLog log;
        LineCollector thrower(c.failure);
        {
            RegisteredCallback registration(thrower);
            ZylTrace().Warning("trigger");
        }
        // Neither the exception's own trace lines nor the failure line come back to the callback.
        EXPECT_EQ(thrower.Lines(), (std::vector<std::string>{"user; user id; function; trigger"}));
        // Exactly one level-4 failure line must be written for each throwing call.
        const std::vector<TraceLog::Line> failures = LinesContaining(log, "; TraceCallback; ");
        ASSERT_EQ(failures.size(), 1u);
        EXPECT_EQ(failures[0], (TraceLog::Line{4, c.expectedText}));
    }
}

// A call held on another thread: DisableLogCallback returns only after it has returned, so the
// callback object may go at once. The call runs on the thread that wrote the line.
TEST(TraceCallback, DisableWaitsForACallOnAnotherThread) {
    // Ignores every line but "hold here"; for that line it records its thread, signals that it is
    // inside and blocks until released, for at most 10 seconds.
    struct Holding : Vireon::ZylTraceCallback {
        std::mutex mutex;
        std::condition_variable changed;
        bool inside = false;
        bool release = false;
        bool returned = false;
        std::thread::id caller;
        void LogCallback(Vireon::ZylString line) override {
            if (std::string(line.c_str()).find("hold here") == std::string::npos) {
                return;
            }
            std::unique_lock<std::mutex> lock(mutex);
            caller = std::this_thread::get_id();
            inside = true;
            changed.notify_all();
            changed.wait_for(lock, std::chrono::seconds(10), [this] { return release; });
            returned = true;
        }
        bool Returned() {
            std::lock_guard<std::mutex> lock(mutex);
            return returned;
        }
    } callback;
    // Registered directly rather than through RegisteredCallback, since the removal has to happen
    // on the disabler thread.
    ZylTrace().EnableLogCallback(callback);
    std::thread writer([] { ZylTrace().Info("hold here"); });
    bool held = false;
    {
        std::unique_lock<std::mutex> lock(callback.mutex);
        // False if the writer did not reach the callback within 5 seconds; it is asserted only
        // after both threads are joined, because returning early would destroy joinable threads,
        // which calls std::terminate.
        held = callback.changed.wait_for(lock, std::chrono::seconds(5), [&] { return callback.inside; });
    }
    bool returnedWhenDisabled = false;
    std::thread disabler([&] {
        ZylTrace().DisableLogCallback();
        // True only if DisableLogCallback returned after the held call had returned.
        returnedWhenDisabled = callback.Returned();
    });
    // With no log file on, tracing turns inactive once the callback is removed: the disabler is
    // past the removal and waits (or wrongly returns) from there.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (MurmelKitBridge::GetInstance().Active() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
    // Records whether the removal came before the release; the callback is released either way, so
    // the threads always finish.
    const bool removed = !MurmelKitBridge::GetInstance().Active();
    {
        std::lock_guard<std::mutex> lock(callback.mutex);
        callback.release = true;
    }
    callback.changed.notify_all();
    disabler.join();
    // Taken before join, because a joined thread's get_id returns a default id.
    const std::thread::id writerId = writer.get_id();
    writer.join();
    ASSERT_TRUE(held);
    EXPECT_TRUE(removed);
    EXPECT_TRUE(returnedWhenDisabled);
    // The callback ran on the thread that wrote the line.
    EXPECT_EQ(callback.caller, writerId);
}
