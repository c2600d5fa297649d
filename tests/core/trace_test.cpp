#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "trace_log.h"
#include "core/TraceMessage.h"
#include "vireon/ZylException.h"
#include "vireon/ZylTrace.h"

using Vireon::ZylTrace;
using Vireon::ZylTraceSeverity;

namespace {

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
    enum class Failure { None, LibraryException, OtherException };
    explicit LineCollector(Failure failure = Failure::None) : failure(failure) {}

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
        EXPECT_EQ(std::string(e.GetDescription()), "FileAccessException: Can't log to file:" + path);
    }
}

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
    for (const auto& c : cases) {
        TraceLog log;
        LineCollector thrower(c.failure);
        {
            RegisteredCallback registration(thrower);
            ZylTrace().Warning("trigger");
        }
        // Neither the exception's own trace lines nor the failure line come back to the callback.
        EXPECT_EQ(thrower.Lines(), (std::vector<std::string>{"user; user id; function; trigger"}));
        const std::vector<TraceLog::Line> failures = LinesContaining(log, "; TraceCallback; ");
        ASSERT_EQ(failures.size(), 1u);
        EXPECT_EQ(failures[0], (TraceLog::Line{4, c.expectedText}));
    }
}
