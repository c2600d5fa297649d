/*
 * Checks Host, which loads a plugin module whose skills stay in the registry while it is loaded,
 * builds elements from a JSON model, and runs, reads, writes and polls them. It then checks the
 * host program built on Host by running it as a child process fed from the shell. A Host is used
 * in this order: load the model, realize it, run the pre-operational stage, run the operational
 * stage by hand or by timer, then finish with the post-operational stage, cleanup or shutdown. The
 * program tests match the program's printed lines and the exit status that runProgram appends.
 */
#include <solvane/host/Host.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

using solvane::host::Host;
using solvane::host::WriteRefusal;
using solvane::utils::json::decoder::Exception;
using namespace std::chrono_literals;

// Upper bound for each wait on the timer or on another thread; the waits return as soon as their
// condition holds.
constexpr auto kTimeout = 10000ms;

const char* const kModel = R"({
  "period": "5ms",
  "elements": [
    { "skill": "Probe", "class": "Device", "name": "dev", "config": { "label": "first" },
      "children": [
        { "class": "Point", "name": "p1" },
        { "class": "Point", "name": "p2" }
      ] }
  ]
})";

TEST(Host, ListsTheRegisteredSkillAndItsClassesInOrder)
{
    // The registry belongs to the whole process, so it must be empty before the module is loaded
    // and again once the host unloads it.
    EXPECT_TRUE(Host::registeredSkills().empty());
    {
        Host host(SOLVANE_PROBE_PLUGIN);
        const auto skills = Host::registeredSkills();
        ASSERT_EQ(skills.size(), 1u);
        EXPECT_EQ(skills[0].name, "Probe");
        EXPECT_EQ(skills[0].uuid, "01234567-89ab-4cde-8f01-23456789abcd");
        // The classes come in the order the module gives them.
        ASSERT_EQ(skills[0].elementClasses.size(), 3u);
        EXPECT_EQ(skills[0].elementClasses[0].name, "Device");
        EXPECT_EQ(skills[0].elementClasses[0].description, "probe device");
        EXPECT_EQ(skills[0].elementClasses[1].name, "Point");
        EXPECT_EQ(skills[0].elementClasses[2].name, "Status");
    }
    EXPECT_TRUE(Host::registeredSkills().empty()); // unloading ran the module's destructors
}

TEST(Host, MissingModuleIsAnError)
{
    // A path that does not exist raises while the Host is being constructed.
    EXPECT_THROW(Host("/nonexistent/plugin.so"), std::runtime_error);
}

TEST(Host, BuildsTheModelWithSyntheticAndConfiguredChildren)
{
    Host host(SOLVANE_PROBE_PLUGIN);
    host.loadModelText(kModel);
    // The Device makes its child Status itself, next to the two Points the model names.
    EXPECT_EQ(host.elementPaths(), (std::vector<std::string>{"dev", "dev/Status", "dev/p1", "dev/p2"}));
    host.realize();
    EXPECT_EQ(host.readText("dev", "label"), "first");
    EXPECT_EQ(host.readText("dev/Status", "value"), "ok");
    // deviceState reads false after realize, before any stage runs.
    EXPECT_EQ(std::get<bool>(host.read("dev", "deviceState")), false);
    const auto attributes = host.attributes("dev");
    ASSERT_EQ(attributes.size(), 4u);
    EXPECT_EQ(attributes[0].name, "deviceState");
    EXPECT_EQ(host.events("dev"), (std::vector<std::string>{"connected"}));
    // An unknown attribute or element raises out_of_range rather than giving an empty value.
    EXPECT_THROW(host.read("dev", "nothing"), std::out_of_range);
    EXPECT_THROW(host.read("nobody", "value"), std::out_of_range);
}

TEST(Host, RunsTheStagesOfEveryTask)
{
    Host host(SOLVANE_PROBE_PLUGIN);
    host.loadModelText(kModel);
    host.realize();
    // runPreOperational returns 0 here, runs both pre-operational steps in order and raises
    // connected once.
    EXPECT_EQ(host.runPreOperational(), 0u);
    EXPECT_EQ(host.readText("dev", "stages"), "preparePreOperational,preOperational");
    EXPECT_EQ(host.eventCount("dev", "connected"), 1u);
    host.runOperational();
    // Two operational runs leave a single "operational" entry, so the list does not grow with each
    // run.
    host.runOperational();
    EXPECT_EQ(host.readText("dev", "stages"), "preparePreOperational,preOperational,operational");
    EXPECT_EQ(host.runPostOperational(), 0u);
    EXPECT_EQ(std::get<bool>(host.read("dev", "deviceState")), false);
}

TEST(Host, TimerRunsTheOperationalStage)
{
    Host host(SOLVANE_PROBE_PLUGIN);
    host.loadModelText(kModel);
    host.realize();
    host.runPreOperational();
    // With no argument the timer runs at the model's period; waitForText polls until the text
    // matches or kTimeout passes.
    host.startTimer();
    EXPECT_TRUE(host.waitForText("dev", "stages", "preparePreOperational,preOperational,operational", kTimeout));
    host.stopTimer();
}

TEST(Host, WritesReachTheElementAndRaiseItsEvents)
{
    Host host(SOLVANE_PROBE_PLUGIN);
    host.loadModelText(kModel);
    host.realize();
    // write and writeText return an empty error code on success, so false means the write went
    // through.
    EXPECT_FALSE(host.write("dev/p1", solvane::data::Value(2.5)));
    EXPECT_EQ(std::get<double>(host.read("dev/p1", "value")), 2.5);
    EXPECT_FALSE(host.writeText("dev/p2", "-1.25"));
    EXPECT_EQ(host.readText("dev/p2", "value"), "-1.25");
    // Only the text write went to p2, so p2's changed event counts 1.
    EXPECT_EQ(host.eventCount("dev/p2", "changed"), 1u);
    EXPECT_EQ(host.writeText("dev/p2", "abc"), WriteRefusal::kTakesNumber);
    EXPECT_EQ(host.write("dev/p2", solvane::data::Value(true)), WriteRefusal::kTakesNumber);
    // The third argument names the attribute; deviceState exists but cannot be written.
    EXPECT_EQ(host.writeText("dev", "1", "deviceState"), WriteRefusal::kNotWritable);
    // The refusals still compare equal to the general conditions.
    EXPECT_EQ(host.writeText("dev/p2", "abc"), std::errc::invalid_argument);
    EXPECT_EQ(host.writeText("dev", "1", "deviceState"), std::errc::operation_not_permitted);
    // The count is already 1, so the wait returns at once.
    EXPECT_TRUE(host.waitForEventCount("dev/p2", "changed", 1, kTimeout));
}

TEST(Host, PollChangesReportsEverythingOnceThenOnlyChanges)
{
    Host host(SOLVANE_PROBE_PLUGIN);
    host.loadModelText(kModel);
    host.realize();
    const auto first = host.pollChanges();
    // The first poll reports every value: the device's 4 attributes, Status's value and two for
    // each Point, 9 in all.
    EXPECT_EQ(first.size(), 4u + 1u + 2u * 2u); // device attributes, status value, two points
    EXPECT_TRUE(host.pollChanges().empty());
    // One text write gives two changes in order: the new value, then the changed event with its
    // count as the text "x1".
    host.writeText("dev/p1", "3");
    const auto changes = host.pollChanges();
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].path, "dev/p1");
    EXPECT_EQ(changes[0].name, "value");
    EXPECT_EQ(changes[0].text, "3");
    EXPECT_TRUE(changes[1].isEvent);
    EXPECT_EQ(changes[1].name, "changed");
    EXPECT_EQ(changes[1].text, "x1");
}

// The timer runs tasks while the test thread writes, reads and polls.
TEST(Host, TimerWritesReadsAndPollsRunTogether)
{
    Host host(SOLVANE_PROBE_PLUGIN);
    host.loadModelText(kModel);
    host.realize();
    host.runPreOperational();
    // A 1ms period makes the timer's runs overlap the writes, reads and polls as much as possible.
    host.startTimer(std::chrono::milliseconds(1));
    std::thread writer([&] {
        for (int i = 1; i <= 200; ++i) {
            host.writeText("dev/p2", std::to_string(i));
        }
    });
    // The first poll alone reports every value, so polled ends above 0 whatever the timing.
    std::size_t polled = 0;
    for (int i = 0; i < 200; ++i) {
        polled += host.pollChanges().size();
        (void)host.readText("dev/p2", "value");
    }
    writer.join();
    // The writes end at 200 and each one raised a changed event, however the polls and timer runs
    // fell between them.
    EXPECT_TRUE(host.waitForText("dev/p2", "value", "200", kTimeout));
    EXPECT_TRUE(host.waitForEventCount("dev/p2", "changed", 200, kTimeout));
    EXPECT_GT(polled, 0u);
    host.stopTimer();
}

TEST(Host, CleanupTakesChildrenBeforeTheirParent)
{
    Host host(SOLVANE_PROBE_PLUGIN);
    host.loadModelText(kModel);
    host.realize();
    host.cleanup();
    // cleanupSequence records the order in which cleanup reached each element: p2 before p1, both
    // before dev, so children go first and in reverse of the model's order.
    const auto device = std::get<std::int64_t>(host.read("dev", "cleanupSequence"));
    const auto p1 = std::get<std::int64_t>(host.read("dev/p1", "cleanupSequence"));
    const auto p2 = std::get<std::int64_t>(host.read("dev/p2", "cleanupSequence"));
    EXPECT_LT(p2, p1);
    EXPECT_LT(p1, device);
}

TEST(Host, ShutdownReleasesEverythingAndEmptiesTheRegistry)
{
    // Elements and data come from two memory resources whose bytes in use must return to their
    // starting values once the host is gone.
    auto& elements = solvane::memory::memoryResources::elements();
    auto& data = solvane::memory::memoryResources::data();
    const std::size_t elementsBefore = elements.bytesInUse();
    const std::size_t dataBefore = data.bytesInUse();
    {
        Host host(SOLVANE_PROBE_PLUGIN);
        host.loadModelText(kModel);
        host.realize();
        host.runPreOperational();
        EXPECT_GT(elements.bytesInUse(), elementsBefore);
        // shutdown unloads the module, so the registry is empty while the Host object still
        // exists.
        host.shutdown();
        EXPECT_TRUE(Host::registeredSkills().empty());
        EXPECT_TRUE(host.elementPaths().empty());
        host.shutdown(); // twice is harmless
    }
    EXPECT_EQ(elements.bytesInUse(), elementsBefore);
    EXPECT_EQ(data.bytesInUse(), dataBefore);
}

// One host decodes model after model, good and bad, as a fuzz driver does.
TEST(Host, LoadsAndReleasesModelsRepeatedly)
{
    Host host(SOLVANE_PROBE_PLUGIN);
    for (int round = 0; round < 3; ++round) {
        host.loadModelText(kModel);
        EXPECT_EQ(host.elementPaths().size(), 4u);
        host.releaseModel();
        EXPECT_TRUE(host.elementPaths().empty());
        // This model names no skill and gives an empty config, which the Device refuses because
        // its label must not be empty; the load raises and the host stays usable.
        EXPECT_THROW(host.loadModelText(R"({"elements": [{"class": "Device", "name": "d", "config": {}}]})"),
                     Exception);
        // A failed load is released too, before the next round loads kModel again.
        host.releaseModel();
    }
    // Releasing models keeps the module loaded, with its skill still registered.
    EXPECT_EQ(Host::registeredSkills().size(), 1u);
}

// One model that must fail: its text, the exact message, and the line its location must point to.
struct ModelError {
    const char* model;
    const char* message;
    std::size_t line;
};

TEST(Host, ModelErrorsCarryTheirLocation)
{
    const ModelError cases[] = {
        {"{\n\"elements\": [{\"skill\": \"Nope\", \"class\": \"Device\", \"name\": \"d\"}]}",
         "no skill \"Nope\" is registered", 2},
        {"{\"elements\": [\n{\"skill\": \"Probe\", \"class\": \"Camera\", \"name\": \"d\"}]}",
         "skill \"Probe\" has no element class \"Camera\"", 2},
        {"{\"elements\": [{\"skill\": \"Probe\", \"class\": \"Point\", \"name\": \"d\"}]}",
         "skill \"Probe\" does not create elements of class \"Point\" here", 1},
        {"{\"elements\": [{\"class\": \"Device\"}]}", "element without \"name\"", 1},
        {"{\"elements\": [{\"name\": \"x\"}]}", "element without \"class\"", 1},
        {"{\"elements\": [], \"colour\": 1}", "unknown parameter \"colour\"", 1},
        {"{\"elements\": [{\"class\": \"Device\", \"name\": \"a/b\"}]}", "element names must not contain '/'", 1},
        {"{\"elements\": [{\"class\": \"Device\", \"name\": \"d\", \"config\": {}}]}", "label must not be empty", 1},
        {"{\"elements\": [{\"class\": \"Device\", \"name\": \"d\",\n \"config\": {\"label\": \"x\", \"speed\": 2}}]}",
         "unknown parameter \"speed\"", 2},
        // A key is quoted as a JSON string: a NUL does not cut the message, a line break does not split it.
        {"{\"elements\": [{\"class\": \"Device\", \"name\": \"d\", \"config\": {\"label\": \"x\", \"a\\u0000b\": 2}}]}",
         "unknown parameter \"a\\u0000b\"", 1},
        {"{\"elements\": [], \"a\\nb\\\"\": 1}", "unknown parameter \"a\\nb\\\"\"", 1},
        {"{\"elements\": [{\"skill\": \"N\\u0000o\", \"class\": \"Device\", \"name\": \"d\"}]}",
         "no skill \"N\\u0000o\" is registered", 1},
        {"{\"elements\": [{\"skill\": \"Probe\", \"class\": \"Cam\\nera\", \"name\": \"d\"}]}",
         "skill \"Probe\" has no element class \"Cam\\nera\"", 1},
        {"{\"elements\": [{\"class\": \"Device\", \"name\": \"a\\nb\"}, {\"class\": \"Device\", \"name\": \"a\\nb\"}]}",
         "element name \"a\\nb\" is used twice", 1},
        {"{\"elements\": [{\"class\": \"Device\", \"name\": \"d\", \"config\": {\"label\": \"x\"},\n"
         " \"children\": [{\"class\": \"Device\", \"name\": \"c\"}]}]}",
         "element \"d\" does not create elements of class \"Device\" here", 2},
        {"{\"elements\": [{\"class\": \"Device\", \"name\": \"d\"}, {\"class\": \"Device\", \"name\": \"d\"}]}",
         "element name \"d\" is used twice", 1},
        {"{\"period\": \"0s\"}", "\"period\" must be positive", 1},
        // A deadline that far ahead overflows the steady clock.
        {"{\"period\": \"9223372036s\"}", "\"period\" must not be longer than 876000h", 1},
        {"{\"period\": \"876001h\"}", "\"period\" must not be longer than 876000h", 1},
        {"{\"elements\": [{\"class\": \"Device\", \"name\": \"d\", \"config\": {\"label\": \"x\"},\n"
         " \"children\": [{\"class\": \"Point\", \"name\": \"Status\"}]}]}",
         "element \"d/Status\" exists already: element \"d\" makes it itself", 2},
    };
    for (const ModelError& c : cases) {
        // Each case gets a new Host, so no case's elements can clash with another's.
        Host host(SOLVANE_PROBE_PLUGIN);
        try {
            host.loadModelText(c.model, "model.json");
            ADD_FAILURE() << "accepted: " << c.model;
        } catch (const Exception& error) {
            EXPECT_STREQ(error.what(), c.message) << c.model;
            EXPECT_EQ(error.location().source(), "model.json") << c.model;
            EXPECT_EQ(error.location().line, c.line) << c.model;
        }
    }
}

TEST(Host, ASecondModelMayNotReuseAnElementPath)
{
    Host host(SOLVANE_PROBE_PLUGIN);
    host.loadModelText(kModel);
    try {
        host.loadModelText(kModel, "again.json");
        ADD_FAILURE() << "accepted twice";
    } catch (const Exception& error) {
        EXPECT_STREQ(error.what(), "element \"dev\" exists already");
        EXPECT_EQ(error.location().source(), "again.json");
        EXPECT_EQ(error.location().line, 4u);
    }
    // The refused load leaves the first model's elements as they were.
    EXPECT_EQ(host.elementPaths(), (std::vector<std::string>{"dev", "dev/Status", "dev/p1", "dev/p2"}));
}

// A period too long to add to the clock waits instead of overflowing the deadline (UBSan) and
// firing back to back.
TEST(Host, TimerTakesAPeriodTooLongForTheClock)
{
    Host host(SOLVANE_PROBE_PLUGIN);
    host.loadModelText(kModel);
    host.realize();
    host.runPreOperational();
    // The first operational run comes without a full period's wait, so the stages text shows up
    // within kTimeout even with the longest period.
    host.startTimer(std::chrono::nanoseconds::max());
    EXPECT_TRUE(host.waitForText("dev", "stages", "preparePreOperational,preOperational,operational", kTimeout));
    host.stopTimer();
}

// Runs a shell command and returns its standard output followed by a line "exit N" with its exit
// status. Standard error reaches the output only where the command redirects it with 2>&1. If
// popen fails, the result is empty with no exit line, so every check on it fails.
std::string runProgram(const std::string& command)
{
    std::string output;
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return output;
    }
    char buffer[4096];
    std::size_t count;
    while ((count = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0) {
        output.append(buffer, count);
    }
    const int status = pclose(pipe);
    // WEXITSTATUS takes the exit code out of the status pclose returns.
    output += "\nexit " + std::to_string(WEXITSTATUS(status));
    return output;
}

TEST(HostProgram, RunsAModelAppliesWritesAndQuits)
{
    const std::string model = ::testing::TempDir() + "solvane_host_test_model.json";
    {
        std::ofstream file(model);
        file << kModel;
    }
    const std::string output =
        runProgram("printf 'write dev/p1 4.5\\nquit\\n' | " + std::string(SOLVANE_HOST_PROGRAM) + " " +
                   SOLVANE_PROBE_PLUGIN + " " + model + " 2>&1");
    // The program prints each skill and class with its uuid, the elements, the events with their
    // counts, the write answers and values, and a last line after unloading.
    EXPECT_NE(output.find("skill Probe 01234567-89ab-4cde-8f01-23456789abcd"), std::string::npos) << output;
    EXPECT_NE(output.find("  class Device 11111111-2222-4333-8444-555555555555 \"probe device\""), std::string::npos);
    EXPECT_NE(output.find("element dev/p2"), std::string::npos) << output;
    EXPECT_NE(output.find("dev event connected x1"), std::string::npos) << output;
    EXPECT_NE(output.find("write dev/p1 4.5: ok"), std::string::npos) << output;
    EXPECT_NE(output.find("dev/p1.value = 4.5"), std::string::npos) << output;
    EXPECT_NE(output.find("dev.deviceState = false"), std::string::npos) << output;
    EXPECT_NE(output.find("unloaded, registry empty"), std::string::npos) << output;
    EXPECT_NE(output.find("exit 0"), std::string::npos) << output;
    std::remove(model.c_str());
}

TEST(HostProgram, ReportsModelErrorsWithLocation)
{
    const std::string model = ::testing::TempDir() + "solvane_host_bad_model.json";
    {
        std::ofstream file(model);
        file << "{\"elements\": [\n  {\"class\": \"Device\"}]}";
    }
    const std::string output = runProgram(std::string(SOLVANE_HOST_PROGRAM) + " " + SOLVANE_PROBE_PLUGIN + " " +
                                          model + " --run-for 1s < /dev/null 2>&1");
    EXPECT_NE(output.find(model + ":2:3: element without \"name\""), std::string::npos) << output;
    // A model error ends the program with status 1; the bad arguments below give 2.
    EXPECT_NE(output.find("exit 1"), std::string::npos) << output;
    std::remove(model.c_str());
}

// A model file for the program tests, removed afterwards.
struct ModelFile {
    std::string path;
    // The text is written through a temporary stream, closed and flushed at the end of that
    // statement; the destructor removes the file.
    explicit ModelFile(const std::string& name, const std::string& text) : path(::testing::TempDir() + name)
    {
        std::ofstream(path) << text;
    }
    ~ModelFile() { std::remove(path.c_str()); }
};

TEST(HostProgram, RefusesARunTimeTooLongForTheClock)
{
    const ModelFile model("solvane_host_run_for_model.json", kModel);
    const std::string output = runProgram(std::string(SOLVANE_HOST_PROGRAM) + " " + SOLVANE_PROBE_PLUGIN + " " +
                                          model.path + " --run-for 9223372036s < /dev/null 2>&1");
    EXPECT_NE(output.find("--run-for: the run time must not be longer than 876000h"), std::string::npos) << output;
    EXPECT_NE(output.find("exit 2"), std::string::npos) << output;
}

// A run time that is not positive is refused before the host starts, as one too long is.
TEST(HostProgram, RefusesARunTimeThatIsNotPositive)
{
    const ModelFile model("solvane_host_run_for_zero_model.json", kModel);
    // "0.1ns" rounds to 0 and "-0s" is zero, so neither is positive. timeout kills the program
    // after 60 seconds should it start running instead of refusing.
    for (const char* runFor : {"-1s", "0s", "0ms", "-5ms", "-0s", "0 min", "0.1ns"}) {
        const std::string output =
            runProgram("timeout -s KILL 60 " + std::string(SOLVANE_HOST_PROGRAM) + " " + SOLVANE_PROBE_PLUGIN + " " +
                       model.path + " --run-for '" + runFor + "' < /dev/null 2>&1");
        EXPECT_NE(output.find("--run-for: the run time must be positive"), std::string::npos) << runFor << output;
        // No element is printed, so the refusal comes before the model is loaded.
        EXPECT_EQ(output.find("element dev"), std::string::npos) << runFor << output;
        EXPECT_NE(output.find("exit 2"), std::string::npos) << runFor << output;
    }
}

// Every change is one line: a line break in a value or a name is written as an escape, and so
// is a backslash, so that the escapes read back unambiguously.
TEST(HostProgram, PrintsLineBreaksInValuesAndNamesAsEscapes)
{
    const ModelFile model("solvane_host_line_break_model.json", R"({
  "elements": [
    { "skill": "Probe", "class": "Device", "name": "dev", "config": { "label": "two\nlines\\ and a\rreturn" },
      "children": [ { "class": "Point", "name": "p\n1" }, { "class": "Point", "name": "p2" } ] }
  ]
})");
    const std::string output =
        runProgram("printf 'write dev/p2 4\\r5\\nquit\\n' | timeout -s KILL 60 " +
                   std::string(SOLVANE_HOST_PROGRAM) + " " + SOLVANE_PROBE_PLUGIN + " " + model.path + " 2>&1");
    // The backslash is escaped too: the output shows two backslashes for the label's one.
    EXPECT_NE(output.find("\ndev.label = \"two\\nlines\\\\ and a\\rreturn\"\n"), std::string::npos) << output;
    EXPECT_NE(output.find("\nelement dev/p\\n1\n"), std::string::npos) << output;
    EXPECT_NE(output.find("\ndev/p\\n1.value = 0\n"), std::string::npos) << output;
    EXPECT_NE(output.find("\nwrite dev/p2 4\\r5: the element takes a number\n"), std::string::npos) << output;
    // No output line begins with "lines" and no carriage return appears, so no value or name broke
    // a line.
    EXPECT_EQ(output.find("\nlines"), std::string::npos) << output;
    EXPECT_EQ(output.find('\r'), std::string::npos) << output;
    EXPECT_NE(output.find("exit 0"), std::string::npos) << output;
}

// CRLF lines are taken like LF lines, and a last line without a newline is taken when the input
// ends: here "quit", so the program ends on its own (the watchdog kills it otherwise).
TEST(HostProgram, TakesCrLfLinesAndALastLineWithoutNewline)
{
    const ModelFile model("solvane_host_crlf_model.json", kModel);
    const std::string output =
        runProgram("printf 'write dev/p1 4000\\r\\nwrite dev/p1 4.5\\r\\nquit' | timeout -s KILL 60 " +
                   std::string(SOLVANE_HOST_PROGRAM) + " " + SOLVANE_PROBE_PLUGIN + " " + model.path + " 2>&1");
    EXPECT_NE(output.find("write dev/p1 4000: ok"), std::string::npos) << output;
    EXPECT_NE(output.find("write dev/p1 4.5: ok"), std::string::npos) << output;
    EXPECT_NE(output.find("dev/p1.value = 4.5"), std::string::npos) << output;
    EXPECT_NE(output.find("unloaded, registry empty"), std::string::npos) << output;
    EXPECT_NE(output.find("exit 0"), std::string::npos) << output;
}

// Every input line but an empty one gets an answer: a line that is no command names the commands,
// and a refused write says what the element takes or that it cannot be written.
TEST(HostProgram, AnswersEveryLineInWordsOfItsOwn)
{
    const ModelFile model("solvane_host_answers_model.json", R"({
  "elements": [
    { "skill": "Probe", "class": "Device", "name": "dev", "config": { "label": "answers" },
      "children": [ { "class": "Point", "name": "number" },
                    { "class": "Point", "name": "flag", "config": { "type": "boolean" } },
                    { "class": "Point", "name": "count", "config": { "type": "integer" } } ] }
  ]
})");
    // Suffix of every answer to a line that is no command.
    const std::string commands = "; commands: write <element> <value>, quit";
    // Long words are cut to their first 64 bytes and their full length is added: "wrte " plus 100
    // x's is 105 bytes, shown as "wrte " and 59 x's; "dev/" plus 100 x's is 104 bytes, shown as
    // "dev/" and 60 x's. "1e999" overflows a double, so it is out of range like the 20-digit
    // integer.
    const struct {
        std::string line;
        std::string answer;
    } cases[] = {
        {"wrte dev/flag true", "not a command: \"wrte dev/flag true\"" + commands},
        {"Write dev/flag true", "not a command: \"Write dev/flag true\"" + commands},
        {" write dev/flag true", "not a command: \" write dev/flag true\"" + commands},
        {"QUIT", "not a command: \"QUIT\"" + commands},
        {"quit now", "not a command: \"quit now\"" + commands},
        {"write", "not a command: \"write\"" + commands},
        {"wrte " + std::string(100, 'x'),
         "not a command: \"wrte " + std::string(59, 'x') + "\"... (105 bytes)" + commands},
        {"write " + std::string(100, 'x'), "usage: write <element> <value>"},
        {"write dev/flag", "usage: write <element> <value>"},
        {"write dev/number 2.5", "write dev/number 2.5: ok"},
        {"write  dev/number \t 3.5", "write dev/number 3.5: ok"},
        {"write dev/number abc", "write dev/number abc: the element takes a number"},
        {"write dev/number 1e999", "write dev/number 1e999: the number is beyond the element's range"},
        {"write dev/count 7", "write dev/count 7: ok"},
        {"write dev/count 2.5", "write dev/count 2.5: the element takes a whole number"},
        {"write dev/count -1", "write dev/count -1: the element refused the value"},
        {"write dev/count 99999999999999999999",
         "write dev/count 99999999999999999999: the number is beyond the element's range"},
        {"write dev/flag 1", "write dev/flag 1: ok"},
        {"write dev/flag maybe", "write dev/flag maybe: the element takes a boolean: true, false, 1 or 0"},
        {"write dev/flag True", "write dev/flag True: the element takes a boolean: true, false, 1 or 0"},
        {"write dev/Status x", "write dev/Status x: the element cannot be written"},
        {"write dev x", "write dev: element \"dev\" has no attribute \"value\""},
        {"write dev/none 1", "write dev/none: no element \"dev/none\""},
        {"write dev/" + std::string(100, 'x') + " 1",
         "write dev/" + std::string(60, 'x') + "... (104 bytes): no element \"dev/" + std::string(60, 'x') +
             "\"... (104 bytes)"},
        // Blanks after the value end the line as blanks between words do.
        {"write dev/number 2500 ", "write dev/number 2500: ok"},
        {"write dev/count 8 \t ", "write dev/count 8: ok"},
        {"write dev/number " + std::string(400, '9') + " ",
         "write dev/number " + std::string(64, '9') + "... (400 bytes): the number is beyond the element's range"},
        {"write dev/count " + std::string(400, '9'),
         "write dev/count " + std::string(64, '9') + "... (400 bytes): the number is beyond the element's range"},
    };
    std::string input;
    std::vector<std::string> expected;
    for (const auto& c : cases) {
        input += c.line + "\n";
        expected.push_back(c.answer);
    }
    // The empty line gets no answer, so nothing is added to expected for it; quit then ends the
    // program.
    input += "\nquit\n";
    const std::string inputFile = ::testing::TempDir() + "solvane_host_answers_input.txt";
    std::ofstream(inputFile) << input;
    const std::string output = runProgram("timeout -s KILL 60 " + std::string(SOLVANE_HOST_PROGRAM) + " " +
                                          SOLVANE_PROBE_PLUGIN + " " + model.path + " < " + inputFile + " 2>&1");
    std::remove(inputFile.c_str());
    std::vector<std::string> answers;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        // Only answers start with these words, so the lines collected match the cases one for one.
        for (const char* start : {"write ", "not a command", "usage"}) {
            if (line.rfind(start, 0) == 0) {
                answers.push_back(line);
            }
        }
    }
    EXPECT_EQ(answers, expected) << output;
    // The last writes stay: count is 8 from the line with trailing blanks, and flag is true from
    // "1".
    EXPECT_NE(output.find("dev/count.value = 8"), std::string::npos) << output;
    EXPECT_NE(output.find("dev/flag.value = true"), std::string::npos) << output;
    EXPECT_NE(output.find("exit 0"), std::string::npos) << output;
}

// A line over the limit is refused with a message; the lines after it still work.
TEST(HostProgram, RefusesAnOverlongInputLineAndGoesOn)
{
    const ModelFile model("solvane_host_long_line_model.json", kModel);
    const std::string output =
        runProgram("{ head -c 2000000 /dev/zero | tr '\\0' x; printf '\\nwrite dev/p1 4.5\\nquit\\n'; } | " +
                   std::string(SOLVANE_HOST_PROGRAM) + " " + SOLVANE_PROBE_PLUGIN + " " + model.path + " 2>&1");
    // Only the first 2000 bytes of the output go into a failure message, which keeps the report
    // short.
    EXPECT_NE(output.find("input line longer than 65536 bytes ignored"), std::string::npos) << output.substr(0, 2000);
    EXPECT_NE(output.find("write dev/p1 4.5: ok"), std::string::npos) << output.substr(0, 2000);
    EXPECT_NE(output.find("exit 0"), std::string::npos) << output.substr(0, 2000);
}

// A model that comes from a pipe (process substitution, standard input) is read as a stream.
TEST(HostProgram, ReadsAModelFromAPipe)
{
    const ModelFile model("solvane_host_pipe_model.json", kModel);
    const std::string host = std::string("timeout -s KILL 60 ") + SOLVANE_HOST_PROGRAM + " " + SOLVANE_PROBE_PLUGIN;
    // Two kinds of pipe: bash process substitution with standard input from /dev/null, and the
    // model on standard input read through /dev/stdin. --run-for 200ms ends each run.
    for (const std::string& command :
         {"bash -c '" + host + " <(cat " + model.path + ") --run-for 200ms < /dev/null' 2>&1",
          "cat " + model.path + " | " + host + " /dev/stdin --run-for 200ms 2>&1"}) {
        const std::string output = runProgram(command);
        EXPECT_NE(output.find("element dev/p2"), std::string::npos) << command << "\n" << output;
        EXPECT_NE(output.find("unloaded, registry empty"), std::string::npos) << command << "\n" << output;
        EXPECT_NE(output.find("exit 0"), std::string::npos) << command << "\n" << output;
    }
}

} // namespace
