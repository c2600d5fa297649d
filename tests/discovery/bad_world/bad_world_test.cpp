// Worlds that cannot be built, named by TARVEX2_SIM_WORLD: listing cameras and connecting give
// the library's NoAccessException with the file, the place in it and the reason, and the
// process goes on. Each world runs in a fresh process (the world is read once per process).

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// One table row: the text written to the world file and the reason that every step's exception
// message must contain.
struct BadWorld {
    const char* name;
    std::string json;     // written to the file; unused for a missing file
    std::string expected; // part of the message, after the file name
};

// Builds a world with one device of serial 9001 under one U3V producer and interface. extra is
// spliced in right after the serial, so it must start with a comma. 9001 is the identifier
// RunProbe hands to the probe, and Device("") is the sound world that GoodWorldTest uses.
std::string Device(const std::string& extra) {
    return R"({"producers": [{"tlType": "U3V", "interfaces": [{"id": "bus0", "devices": [{"serial": "9001")" + extra +
           "}]}]}]}";
}

// node and more are joined as they stand inside the nodes array. select_each_other uses more to
// add a third node after the first two, which is why its message names nodes[2].
std::string Node(const std::string& node, const std::string& more = "") {
    return Device(R"(, "nodes": [)" + node + more + "]");
}

// The name doubles as the test name and as part of the temp file name, so names must be unique and
// usable as gtest names. Only "missing" is singled out by name: its json is never written.
const BadWorld kWorlds[] = {
    {"missing", "", "cannot read the world file"},
    {"truncated", R"({"producers": [{"tlType": "U3V", "interf)", "not valid JSON at byte"},
    {"unknown_key", Device(R"(, "modle": "X")"), "producers[0].interfaces[0].devices[0].modle: unknown key"},
    {"wrong_type", Device(R"(, "sensorWidth": "wide")"), "devices[0].sensorWidth: expected an integer"},
    {"wrong_flag_type", Device(R"(, "plugged": "yes")"), "devices[0].plugged: expected true or false"},
    {"producers_not_array", R"({"producers": 5})", "producers: expected an array"},
    {"negative_width", Device(R"(, "sensorWidth": -640)"), "sensorWidth: must be between 1 and"},
    {"zero_height", Device(R"(, "sensorHeight": 0)"), "sensorHeight: must be between 1 and"},
    {"absurd_sensor", Device(R"(, "sensorWidth": 100000, "sensorHeight": 100000)"), "above 65536 x 65536"},
    {"negative_memory", Device(R"(, "memorySize": -1)"), "memorySize: must be between 1 and"},
    {"zero_memory", Device(R"(, "memorySize": 0)"), "memorySize: must be between 1 and"},
    {"small_memory", Device(R"(, "memorySize": 16)"), "memorySize: must hold the camera's user data register"},
    {"absurd_memory", Device(R"(, "memorySize": 1000000000000)"), "memorySize: must be between 1 and"},
    {"zero_frame_rate", Device(R"(, "frameRate": 0)"), "frameRate: must be above 0"},
    {"negative_frame_rate", Device(R"(, "frameRate": -30)"), "frameRate: must be above 0"},
    {"absurd_frame_rate", Device(R"(, "frameRate": 1e300)"), "frameRate: must be above 0"},
    {"frame_rate_text", Device(R"(, "frameRate": "fast")"), "frameRate: expected a number"},
    {"register_wraps",
     Node(R"({"name": "hlWrap", "type": "IRegister", "address": 18446744073709551615, "length": 16})"),
     "nodes[0].address: must be between 0 and 65536"},
    {"register_outside_memory", Node(R"({"name": "hlOut", "type": "IRegister", "address": 65530, "length": 16})"),
     "nodes[0].address: register of 16 bytes at 65530 lies outside the memory space"},
    {"selects_itself", Node(R"({"name": "hlLoop", "type": "IInteger", "selects": ["hlLoop"]})"),
     "devices[0].nodes[0].selects: selector cycle: 'hlLoop' cannot select 'hlLoop'"},
    {"select_each_other",
     Node(R"({"name": "hlA", "type": "IInteger"}, {"name": "hlB", "type": "IInteger", "selects": ["hlA"]})",
          R"(, {"name": "hlA", "selects": ["hlB"]})"),
     "devices[0].nodes[2].selects: selector cycle: 'hlA' cannot select 'hlB'"},
    {"bad_ip", Device(R"(, "ip": "192.168.10.300")"), "devices[0].ip: '192.168.10.300' is no IPv4 address"},
    {"bad_mask", Device(R"(, "subnetMask": "255.255")"), "devices[0].subnetMask: '255.255' is no IPv4 address"},
    {"bad_mac", Device(R"(, "mac": "00:30:53:0A:0B")"), "devices[0].mac: '00:30:53:0A:0B' is no MAC address"},
    {"bad_subnet",
     R"({"producers": [{"tlType": "GEV", "interfaces": [{"subnets": [{"ip": "10.0.0.x", "mask": "255.0.0.0"}]}]}]})",
     "subnets[0].ip: '10.0.0.x' is no IPv4 address"},
    {"entry_value_text", Node(R"({"name": "hlMode", "type": "IEnumeration", "entries": {"A": "one"}})"),
     "entries.A: expected an integer"},
    {"file_byte_range", Device(R"(, "files": [{"name": "UserData", "content": [1, 300]}])"),
     "files[0].content[1]: must be between 0 and 255"},
};

// status stays -1 when popen fails, which the test's normal-exit check rejects.
struct Outcome {
    int status = -1;
    std::string output;
};

Outcome RunProbe(const std::string& worldFile) {
    // The world path is set in the child's environment only. BAD_WORLD_PROBE is a string literal
    // joined to its neighbours at compile time. 2>&1 folds stderr into the captured output, so
    // crash messages appear in the failure text too.
    const std::string command = "TARVEX2_SIM_WORLD='" + worldFile + "' '" BAD_WORLD_PROBE "' 9001 2>&1";
    Outcome outcome;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return outcome;
    }
    std::array<char, 4096> chunk{};
    std::size_t read = 0;
    while ((read = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0) {
        outcome.output.append(chunk.data(), read);
    }
    // pclose waits for the probe to end and returns its wait status, which the tests decode with
    // WIFEXITED and WEXITSTATUS.
    outcome.status = pclose(pipe);
    return outcome;
}

// Returns the first line starting "step: ", without its newline. When no newline follows, find
// returns npos and substr takes the rest of the output. A missing step yields a marker string, so
// the expectations fail and print it.
std::string LineOf(const std::string& output, const std::string& step) {
    const std::size_t start = output.find(step + ": ");
    if (start == std::string::npos) {
        return "<no line '" + step + "'>";
    }
    return output.substr(start, output.find('\n', start) - start);
}

class BadWorldTest : public ::testing::TestWithParam<BadWorld> {};

TEST_P(BadWorldTest, ListingAndConnectingRaiseTheLibrarysExceptionAndTheProcessGoesOn) {
    const BadWorld& world = GetParam();
    // The process id in the name keeps parallel runs of the suite from sharing a file.
    std::string file = ::testing::TempDir() + "bad_world_" + world.name + "_" + std::to_string(getpid()) + ".json";
    if (std::string(world.name) == "missing") {
        // A path inside a directory that is never created, so the probe cannot read the world at
        // all.
        file = ::testing::TempDir() + "no_such_dir_" + std::to_string(getpid()) + "/world.json";
    } else {
        // The temporary ofstream flushes and closes at the end of this statement, before the probe
        // starts.
        std::ofstream(file) << world.json;
    }
    const Outcome outcome = RunProbe(file);
    // Removed before any assertion, so a failing row leaves no file behind.
    std::remove(file.c_str());

    ASSERT_TRUE(WIFEXITED(outcome.status) && WEXITSTATUS(outcome.status) == 0)
        << "status " << outcome.status << "\n" << outcome.output;
    const std::string prefix = "NoAccessException: The consumer library is not available: ";
    // All three steps, including the second Refresh, must name the same file and reason. Each
    // attempt fails afresh in the same way instead of meeting some later, different error.
    for (const char* step : {"list", "connect", "again"}) {
        const std::string line = LineOf(outcome.output, step);
        EXPECT_NE(line.find(prefix), std::string::npos) << line;
        EXPECT_NE(line.find(file + ": "), std::string::npos) << line;
        EXPECT_NE(line.find(world.expected), std::string::npos) << line;
    }
}

INSTANTIATE_TEST_SUITE_P(Worlds, BadWorldTest, ::testing::ValuesIn(kWorlds),
                         [](const ::testing::TestParamInfo<BadWorld>& info) { return std::string(info.param.name); });

// The same probe on a sound world lists and connects: the table's failures come from the worlds.
TEST(GoodWorldTest, ListsAndConnects) {
    const std::string file = ::testing::TempDir() + "good_world_" + std::to_string(getpid()) + ".json";
    std::ofstream(file) << Device("");
    const Outcome outcome = RunProbe(file);
    std::remove(file.c_str());
    ASSERT_TRUE(WIFEXITED(outcome.status) && WEXITSTATUS(outcome.status) == 0) << outcome.output;
    EXPECT_EQ(LineOf(outcome.output, "list"), "list: 1 cameras");
    EXPECT_EQ(LineOf(outcome.output, "connect"), "connect: connected to 9001");
    EXPECT_EQ(LineOf(outcome.output, "again"), "again: listed");
}

}  // namespace
