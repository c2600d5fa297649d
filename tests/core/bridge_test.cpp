/*
 * Tests that MurmelKitBridge loads a trace library copied beside a given core library path, either
 * in the same folder or in its lib subfolder. It treats a copy missing an entry point as absent
 * and unloads it. After Teardown it stops forwarding calls and unloads, even while other threads
 * keep calling. Each test gets its own temporary folder of copies, and IsMapped reads the process
 * memory map to check whether a copy is still loaded.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/MurmelKitBridge.h"

namespace fs = std::filesystem;

namespace {

// Looks for the copy's path text in each line of /proc/self/maps; a match means the loader still
// has the file mapped in this process.
bool IsMapped(const fs::path& file) {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        if (line.find(file.string()) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// A folder of its own for each test, holding copies of trace libraries.
class BridgeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep separate runs and tests apart; the folder is
        // removed first so leftovers from an aborted run cannot be picked up.
        folder =
            fs::temp_directory_path() / ("vireon-bridge-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    // Copies a built library to folder/relative, creating any parent folders, and returns where it
    // landed.
    fs::path Place(const char* source, const fs::path& relative) {
        const fs::path target = folder / relative;
        fs::create_directories(target.parent_path());
        fs::copy_file(source, target, fs::copy_options::overwrite_existing);
        return target;
    }
    // This file is never created: the bridge gets it only as a location, and the copies placed
    // around it are what it finds.
    std::string CoreFile() const { return (folder / "libvireon_core.so").string(); }

    fs::path folder;
};

}  // namespace

TEST_F(BridgeTest, LibraryMissingAnEntryPointCountsAsAbsentAndIsUnloaded) {
    const fs::path copy = Place(INCOMPLETE_MURMELKIT_FILE, "libmurmelkit.so");
    MurmelKitBridge bridge(CoreFile());
    EXPECT_FALSE(bridge.IsLoaded());
    EXPECT_FALSE(bridge.EnableLogfile((folder / "x.log").string().c_str()));
    // The copy is no longer mapped, so the bridge unloaded the incomplete library rather than just
    // ignoring it.
    EXPECT_FALSE(IsMapped(copy));
}

TEST_F(BridgeTest, NoLibraryAndNoFileMeansTracingOff) {
    MurmelKitBridge absent(CoreFile());
    EXPECT_FALSE(absent.IsLoaded());
    EXPECT_FALSE(absent.Active());
    MurmelKitBridge unknown("");
    EXPECT_FALSE(unknown.IsLoaded());
    // On an absent bridge, logging with a null second argument must return without effect.
    absent.LogMessage(4, nullptr, "goes nowhere");
}

TEST_F(BridgeTest, TeardownClearsEntryPointsBeforeUnloading) {
    const fs::path copy = Place(MURMELKIT_FILE, "lib/libmurmelkit.so");
    MurmelKitBridge bridge(CoreFile());
    ASSERT_TRUE(bridge.IsLoaded());
    ASSERT_TRUE(IsMapped(copy));
    const std::string logFile = (folder / "bridge.log").string();
    ASSERT_TRUE(bridge.EnableLogfile(logFile.c_str()));

    // Tracing threads keep calling while the bridge is torn down under them.
    std::atomic<bool> running{true};
    // Counts calls so the main thread can wait for 1000 of them before Teardown and another 1000
    // after it, making sure Teardown overlaps running tracers.
    std::atomic<int> calls{0};
    std::vector<std::thread> tracers;
    for (int i = 0; i < 4; ++i) {
        tracers.emplace_back([&] {
            while (running.load()) {
                if (bridge.Active()) {
                    bridge.LogMessage(2, nullptr, "line");
                }
                calls.fetch_add(1);
            }
        });
    }
    while (calls.load() < 1000) {
        std::this_thread::yield();
    }
    bridge.Teardown();
    const int afterTeardown = calls.load();
    while (calls.load() < afterTeardown + 1000) {
        std::this_thread::yield();
    }
    running = false;
    for (std::thread& tracer : tracers) {
        tracer.join();
    }
    EXPECT_FALSE(bridge.IsLoaded());
    EXPECT_FALSE(bridge.Active());
    // After Teardown the bridge refuses a log file it accepted before.
    EXPECT_FALSE(bridge.EnableLogfile(logFile.c_str()));
#if !defined(__SANITIZE_THREAD__)
    // ThreadSanitizer's runtime keeps a library that its threads called into mapped after dlclose.
    EXPECT_FALSE(IsMapped(copy));
#endif
}
