// Where the trace library is looked for: each case lays out copies of the library, a probe program
// and the trace library in a fresh folder and runs the probe in a process of its own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace fs = std::filesystem;

namespace {

class PlacementTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder name joins the process id and test name, so parallel runs and cases never
        // share a folder. Any leftover from an earlier run is cleared first.
        root = fs::temp_directory_path() / ("vireon-placement-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        app = root / "app";
        work = root / "work";
        fs::create_directories(app);
        fs::create_directories(work);
        // The probe and the core library under its soname go into app for every case. The trace
        // library is placed by each test.
        Copy(PROBE_FILE, app / "probe");
        Copy(CORE_FILE, app / CORE_SONAME);
    }
    void TearDown() override { fs::remove_all(root); }

    static void Copy(const fs::path& from, const fs::path& to) {
        fs::create_directories(to.parent_path());
        fs::copy_file(from, to, fs::copy_options::overwrite_existing);
    }
    fs::path PlaceTraceLibrary(const fs::path& folder) {
        const fs::path target = folder / "libmurmelkit.so";
        Copy(MURMELKIT_FILE, target);
        // canonical resolves links in the temporary path, so the result can match the path the
        // probe prints from /proc/self/maps.
        return fs::canonical(target);
    }

    // Runs the probe with the working folder as current directory; returns its one line of output.
    std::string RunProbe(const std::string& environment = "") {
        // The current directory is set to work. An optional environment assignment goes before the
        // program, and each path is in single quotes.
        const std::string command = "cd '" + work.string() + "' && " + environment + " '" +
                                    (app / "probe").string() + "' '" + LogFile() + "'";
        // pclose closes the pipe when the pointer goes out of scope.
        std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), &::pclose);
        if (!pipe) {
            return "<could not start>";
        }
        std::string output;
        std::array<char, 512> chunk{};
        while (std::fgets(chunk.data(), chunk.size(), pipe.get()) != nullptr) {
            output += chunk.data();
        }
        // The trailing newline is dropped so the whole line compares as one string.
        if (!output.empty() && output.back() == '\n') {
            output.pop_back();
        }
        return output;
    }
    std::string LogFile() const { return (root / "trace.log").string(); }
    // The line the probe prints when enabling the log file throws FileAccessException.
    std::string Absent() const { return "absent FileAccessException: Can't log to file:" + LogFile(); }

    fs::path root, app, work;
};

}  // namespace

TEST_F(PlacementTest, FoundInTheLibrarysOwnFolder) {
    const fs::path beside = PlaceTraceLibrary(app);
    EXPECT_EQ(RunProbe(), "loaded " + beside.string());
}

TEST_F(PlacementTest, FoundInTheLibSubfolder) {
    const fs::path inLib = PlaceTraceLibrary(app / "lib");
    EXPECT_EQ(RunProbe(), "loaded " + inLib.string());
}

TEST_F(PlacementTest, OwnFolderWinsOverTheLibSubfolder) {
    const fs::path beside = PlaceTraceLibrary(app);
    PlaceTraceLibrary(app / "lib");
    EXPECT_EQ(RunProbe(), "loaded " + beside.string());
}

TEST_F(PlacementTest, AbsentMeansNoTracing) { EXPECT_EQ(RunProbe(), Absent()); }

// A trace library in the working folder is ignored, whether found as the current directory or
// through LD_LIBRARY_PATH.
TEST_F(PlacementTest, NeverLoadedFromTheWorkingFolderNorTheSearchPath) {
    PlaceTraceLibrary(work);
    EXPECT_EQ(RunProbe(), Absent());
    EXPECT_EQ(RunProbe("LD_LIBRARY_PATH='" + work.string() + "'"), Absent());
}
