/*
 * Tests the simulated world loader: the built-in default world, and worlds given as JSON text or
 * as files, which must either load or be refused with an exact message made of the source ("world
 * JSON" or the file path), a key path into the document and a reason. The helpers OneInterface,
 * OneDevice and Nodes wrap a fragment into a whole document with one producer, one interface and
 * one device, so each case states only what differs. ExpectLoadsOrIsRefused checks one SerialWorld
 * pair of text and expected refusal, and several tests also check that the control API (AddDevice,
 * AddNode) refuses the same values with the same reason. Every JSON test loads the default world
 * again at its end so the next test starts from it.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "sim_test_support.h"

using namespace TARVEX2;

namespace {

TEST(DefaultWorld, HasTwoMakerProducersWithThreeCameras)
{
    Sim::LoadDefaultWorld();
    SystemList* systems = SystemList::GetInstance();
    systems->Refresh();
    // The default world holds two producers; each must report the same vendor.
    ASSERT_EQ(systems->size(), 2u);
    std::vector<std::string> seen;
    for (auto s = systems->begin(); s != systems->end(); ++s) {
        EXPECT_EQ(s->GetVendor(), "Harlok");
        s->Open();
        InterfaceList* interfaces = s->GetInterfaces();
        interfaces->Refresh(1);
        for (auto i = interfaces->begin(); i != interfaces->end(); ++i) {
            i->Open();
            // Parent links are checked at each level: an interface points back to its system and a
            // device to its interface.
            EXPECT_EQ(i->GetParent(), s.get());
            i->GetDevices()->Refresh(350);
            for (auto d = i->GetDevices()->begin(); d != i->GetDevices()->end(); ++d) {
                // Devices are collected as "TLType:Model" in discovery order across both
                // producers, so the expected list also fixes that order.
                seen.push_back(d->GetTLType().str() + ":" + d->GetModel().str());
                EXPECT_EQ(d->GetAccessStatus(), "RW");
                EXPECT_EQ(d->GetParent(), i.get());
            }
        }
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"U3V:HL-U3-M640", "U3V:HL-U3-C640", "GEV:HL-GE-M1280"}));
    SystemList::ReleaseInstance();
}

// A world file, removed afterwards.
struct WorldFile {
    std::string path;
    // The file is placed in the gtest temp directory; the ofstream is a temporary, so it is
    // flushed and closed at the end of the statement and the file is complete before the
    // constructor returns.
    WorldFile(const std::string& name, const std::string& json) : path(::testing::TempDir() + name)
    {
        std::ofstream(path) << json;
    }
    // Runs on scope exit, including when a load throws, so no file is left behind.
    ~WorldFile() { std::remove(path.c_str()); }
};

// Wraps device entries into a document with one U3V producer and one interface "bus0";
// secondInterface is appended right after the first interface object, so it must start with a
// comma. For devices {"serial": "9001"} the result is {"producers": [{"tlType": "U3V",
// "interfaces": [{"id": "bus0", "devices": [{"serial": "9001"}]}]}]}.
std::string OneInterface(const std::string& devices, const std::string& secondInterface = "")
{
    return R"({"producers": [{"tlType": "U3V", "interfaces": [{"id": "bus0", "devices": [)" + devices + "]}" +
           secondInterface + "]}]}";
}

// Pairs a document with the refusal it must get.
struct SerialWorld {
    std::string json;
    std::string refusal; // after "<path>: "; empty when the world loads
};

// Loads the world from text, or from a file of that name when one is given, and expects it to load
// or to be refused with exactly its text.
void ExpectLoadsOrIsRefused(const SerialWorld& world, const std::string& fileName = "")
{
    // The message prefix; it becomes the file path once the file is written, so a refusal from
    // LoadWorldFile is compared against "<path>: <refusal>".
    std::string where = "world JSON";
    try {
        if (fileName.empty()) {
            Sim::LoadWorldJson(world.json);
        } else {
            // The file lives only inside this branch and is removed when the branch ends, even
            // when LoadWorldFile throws, before the catch runs.
            const WorldFile file(fileName, world.json);
            where = file.path;
            Sim::LoadWorldFile(file.path);
        }
        // Reaching here means the load succeeded, which is right only for cases whose refusal is
        // empty.
        EXPECT_TRUE(world.refusal.empty()) << world.json;
    } catch (const Exceptions::InvalidWorldException& e) {
        // Any other exception type escapes and fails the test.
        EXPECT_EQ(e.GetDescription().str(), where + ": " + world.refusal) << world.json;
    }
}

// A serial names one camera on its interface: two devices of one serial there would be listed as
// one, so the file is refused naming both entries. Twins on two interfaces stay one device each.
TEST(JsonWorld, TwoDevicesOfOneSerialOnOneInterfaceAreRefused)
{
    // The refusal names the later entry and points back to the first earlier one of that serial,
    // e.g. devices[2] against devices[0] although devices[1] stands between. A numeric 9001 and
    // the string "9001" count as one serial, "90010" is a different one, and the same serial on
    // bus0 and bus1 loads.
    const SerialWorld worlds[] = {
        {OneInterface(R"({"serial": "9001"}, {"serial": "9002"}, {"serial": "9001", "model": "X"})"),
         "producers[0].interfaces[0].devices[2].serial: serial '9001' is that of "
         "producers[0].interfaces[0].devices[0] on the same interface"},
        {OneInterface(R"({"serial": "9001", "id": "left"}, {"serial": "9001", "id": "right"})"),
         "producers[0].interfaces[0].devices[1].serial: serial '9001' is that of "
         "producers[0].interfaces[0].devices[0] on the same interface"},
        {OneInterface(R"({"serial": 9001}, {"serial": "9001"})"),
         "producers[0].interfaces[0].devices[1].serial: serial '9001' is that of "
         "producers[0].interfaces[0].devices[0] on the same interface"},
        {OneInterface(R"({"serial": "9001"})", R"(, {"id": "bus1", "devices": [{"serial": "9001"}]})"), ""},
        {OneInterface(R"({"serial": "9001"}, {"serial": "90010"})"), ""},
    };
    for (const SerialWorld& world : worlds) {
        // Every case writes the same file name; each WorldFile removes it before the next case
        // writes it again.
        ExpectLoadsOrIsRefused(world, "tarvex2_serial_world.json");
    }
    Sim::LoadDefaultWorld();
}

// A camera's kind and its access status come from closed sets: a value outside one is refused
// where the world is read, naming the values that exist, rather than failing at a later connect.
TEST(JsonWorld, AKindOrAnAccessStatusOutsideItsSetIsRefusedNamingTheSet)
{
    // Message suffixes listing each closed set; every refusal of that field ends with one.
    const std::string kinds = "; the kinds are 'mono' and 'bayer'";
    const std::string statuses = "; the access statuses are 'RW', 'Busy', 'RO' and 'NoAccess'";
    // Matching is case-sensitive ("Mono" is refused), a 100000-byte kind is quoted by its first 64
    // bytes, "..." and its length, and the last case loads with every kind and status, "kind"
    // being optional.
    const SerialWorld worlds[] = {
        {OneInterface(R"({"serial": "9001", "kind": "color"})"),
         "producers[0].interfaces[0].devices[0].kind: unknown camera kind 'color'" + kinds},
        {OneInterface(R"({"serial": "9001"}, {"serial": "9002", "kind": "Mono"})"),
         "producers[0].interfaces[0].devices[1].kind: unknown camera kind 'Mono'" + kinds},
        {OneInterface(R"({"serial": "9001", "accessStatus": "free"})"),
         "producers[0].interfaces[0].devices[0].accessStatus: unknown access status 'free'" + statuses},
        {OneInterface(R"({"serial": "9001", "kind": ")" + std::string(100000, 'c') + R"("})"),
         "producers[0].interfaces[0].devices[0].kind: unknown camera kind '" + std::string(64, 'c') + "...' (100000 bytes)" +
             kinds},
        {OneInterface(R"({"serial": "9001", "accessStatus": "OpenReadWrite"})"),
         "producers[0].interfaces[0].devices[0].accessStatus: unknown access status 'OpenReadWrite'" + statuses},
        {OneInterface(R"({"serial": "9001", "kind": "bayer", "accessStatus": "Busy"},
                         {"serial": "9002", "kind": "mono", "accessStatus": "RO"},
                         {"serial": "9003", "accessStatus": "NoAccess"}, {"serial": "9004", "accessStatus": "RW"})"),
         ""},
    };
    for (const SerialWorld& world : worlds) {
        ExpectLoadsOrIsRefused(world, "tarvex2_closed_set_world.json");
    }
    // The control API refuses them alike.
    Sim::LoadWorldJson(OneInterface(R"({"serial": "9001"})"));
    Sim::DeviceSpec color;
    color.serial = "9002";
    color.kind = "color";
    Sim::DeviceSpec free;
    free.serial = "9003";
    free.accessStatus = "free";
    // Each spec differs from a valid device in one field; AddDevice must throw
    // std::invalid_argument whose text is the reason alone, without a key path.
    for (const auto& [spec, refusal] : {std::pair{color, "unknown camera kind 'color'" + kinds},
                                        std::pair{free, "unknown access status 'free'" + statuses}}) {
        try {
            Sim::AddDevice("bus0", spec);
            // Reached only if AddDevice accepted the spec.
            ADD_FAILURE() << refusal;
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(e.what(), refusal);
        }
    }
    Sim::LoadDefaultWorld();
}

// A single device with serial 9001; keys must start with a comma, e.g. `, "model": "A"`, and later
// tests address this device by the name "Harlok-9001".
std::string OneDevice(const std::string& keys) { return OneInterface(R"({"serial": "9001")" + keys + "}"); }

// Plain concatenation: Repeated("[0]", 3) is "[0][0][0]", and times of zero or less gives an empty
// string.
std::string Repeated(const std::string& text, int times)
{
    std::string repeated;
    for (int i = 0; i < times; ++i)
        repeated += text;
    return repeated;
}

// Puts node entries in the "nodes" array of that single device.
std::string Nodes(const std::string& nodes) { return OneDevice(R"(, "nodes": [)" + nodes + "]"); }

// Every refusal names its place in the document (the key path) and the reason: a value outside a
// closed set, a key given twice in one object, a number beyond a double, and the errors of a node
// entry, which name the entry and its key. Nodes may name nodes listed after them.
TEST(JsonWorld, RefusalsNameTheKeyPathAndTheReason)
{
    const std::string device = "producers[0].interfaces[0].devices[0]";
    // Access modes are case-sensitive and an empty string is refused, as the "rw" and "" cases
    // show.
    const std::string modes = "; the access modes are 'RW', 'RO', 'WO', 'NA' and 'NI'";
    // In both nesting cases the 257th opened container is refused. At top level its path is 256
    // "[0]"; under "nodes" eight containers come first (the document, producers, a producer,
    // interfaces, an interface, devices, the device, nodes), leaving 249 "[0]". Selector cycles
    // are reported at the entry that closes the cycle, naming the one edge refused.
    const SerialWorld worlds[] = {
        {Nodes(R"({"name": "hlA", "access": "RO"}, {"name": "hlB", "access": "RX"})"),
         device + ".nodes[1].access: unknown access mode 'RX'" + modes},
        {Nodes(R"({"name": "hlA", "access": "rw"})"), device + ".nodes[0].access: unknown access mode 'rw'" + modes},
        {Nodes(R"({"name": "hlA", "access": ""})"), device + ".nodes[0].access: unknown access mode ''" + modes},
        {Nodes(R"({"name": "hlA", "access": "RW"}, {"name": "hlB", "access": "RO"}, {"name": "hlC", "access": "WO"},
                  {"name": "hlD", "access": "NA"}, {"name": "hlE", "access": "NI"})"),
         ""},
        {OneDevice(R"(, "model": "A", "model": "B")"), device + ".model: duplicate key"},
        {R"({"producers": [], "producers": []})", "producers: duplicate key"},
        {Nodes(R"({"name": "hlMode", "type": "IEnumeration", "entries": {"A": 1, "B": 2, "A": 3}})"),
         device + ".nodes[0].entries.A: duplicate key"},
        {OneInterface(R"({"serial": "9001"})", R"(, {"id": "bus1", "devices": [{"serial": "9002"}], "id": "bus2"})"),
         "producers[0].interfaces[1].id: duplicate key"},
        {OneInterface(R"({"serial": "9001", "nodes": [{"name": "hlA", "type": "IEnumeration", "entries": {"name": 1}},
                         {"name": "hlB"}]}, {"serial": "9002", "nodes": [{"name": "hlA"}]})"),
         ""},
        {OneDevice(R"(, "frameRate": 1e400)"), device + ".frameRate: a number is out of range"},
        {OneDevice(R"(, "files": [{"name": "A"}, {"name": "B", "content": [1, 2, -1e999]}])"),
         device + ".files[1].content[2]: a number is out of range"},
        {std::string(300, '[') + std::string(300, ']'), Repeated("[0]", 256) + ": objects and arrays nested too deeply (at most 256)"},
        {OneDevice(R"(, "nodes": )" + std::string(260, '[') + std::string(260, ']')),
         device + ".nodes" + Repeated("[0]", 249) + ": objects and arrays nested too deeply (at most 256)"},
        {Nodes(R"({"name": "hlA"}, {"name": "hlB", "type": "IFoo"})"), device + ".nodes[1].type: unknown node type 'IFoo'"},
        {OneInterface(R"({"serial": "9001"}, {"serial": "9002", "nodes": [{"name": "hlA", "type": "IFoo"}]})"),
         "producers[0].interfaces[0].devices[1].nodes[0].type: unknown node type 'IFoo'"},
        {Nodes(R"({"name": "Width", "type": "IFloat"})"),
         device + ".nodes[0].type: node 'Width' exists with type 'IInteger'; the entry needs that type"},
        // An entry without a type means "IInteger".
        {Nodes(R"({"name": "PixelFormat", "value": "Mono8"})"),
         device + ".nodes[0].type: node 'PixelFormat' exists with type 'IEnumeration'; the entry needs that type"},
        {Nodes(R"({"name": "PixelFormat", "type": "IEnumeration", "value": "Mono8"})"), ""},
        {Nodes(R"({"name": "hlA", "min": "low"})"), device + ".nodes[0].min: bad minimum 'low'"},
        {Nodes(R"({"name": "hlMode", "type": "IEnumeration", "entries": ["A"], "value": "B"})"),
         device + ".nodes[0].value: enumeration 'hlMode' has no entry 'B'"},
        {Nodes(R"({"name": "hlA", "selects": ["hlNone"]})"), device + ".nodes[0].selects: no node 'hlNone'"},
        {Nodes(R"({"name": "hlGroup", "type": "ICategory", "children": ["hlNone"]})"),
         device + ".nodes[0].children: category child 'hlNone' not found"},
        {Nodes(R"({"name": "hlA", "category": "hlNone"})"), device + ".nodes[0].category: category 'hlNone' not found"},
        {Nodes(R"({"name": "hlA", "selects": ["hlA"]})"),
         device + ".nodes[0].selects: selector cycle: 'hlA' cannot select 'hlA'"},
        {Nodes(R"({"name": "hlA", "selects": ["hlB"]}, {"name": "hlB", "selects": ["hlA"]})"),
         device + ".nodes[1].selects: selector cycle: 'hlB' cannot select 'hlA'"},
        {Nodes(R"({"name": "hlA", "selects": ["hlB"]}, {"name": "hlB", "selects": ["hlC"]}, {"name": "hlC", "selects": ["hlA"]})"),
         device + ".nodes[2].selects: selector cycle: 'hlC' cannot select 'hlA'"},
        {Nodes(R"({"name": "hlSelector", "type": "IEnumeration", "entries": ["A", "B"], "selects": ["hlTarget"]},
                  {"name": "hlTarget", "value": 5})"),
         ""},
        {Nodes(R"({"name": "hlGroup", "type": "ICategory", "children": ["hlA"]}, {"name": "hlB", "category": "hlOther"},
                  {"name": "hlOther", "type": "ICategory"}, {"name": "hlA"})"),
         ""},
    };
    for (const SerialWorld& world : worlds) {
        // No file name is passed, so every refusal is prefixed "world JSON".
        ExpectLoadsOrIsRefused(world);
    }
    // The control API refuses an access mode outside the set alike.
    Sim::LoadWorldJson(OneDevice(""));
    Sim::NodeSpec node;
    node.name = "hlA";
    node.access = "RX";
    try {
        Sim::AddNode("Harlok-9001", node);
        ADD_FAILURE() << "added";
    } catch (const std::invalid_argument& e) {
        EXPECT_EQ(std::string(e.what()), "unknown access mode 'RX'" + modes);
    }
    Sim::LoadDefaultWorld();
}

// A selector, a category and a node that joins a category may name nodes listed after them: the
// world is the same as with the nodes in the other order.
TEST(JsonWorld, NodesMayNameNodesListedAfterThem)
{
    // The same nodes in two orders; the second lists hlJoined twice, first plain and then with its
    // category after hlGroup.
    for (const char* nodes :
         {R"({"name": "hlSelector", "type": "IEnumeration", "entries": ["A", "B"], "selects": ["hlTarget"]},
             {"name": "hlGroup", "type": "ICategory", "children": ["hlTarget"]}, {"name": "hlJoined", "category": "hlGroup"},
             {"name": "hlTarget", "value": 5})",
          R"({"name": "hlTarget", "value": 5}, {"name": "hlJoined"},
             {"name": "hlGroup", "type": "ICategory", "children": ["hlTarget"]},
             {"name": "hlSelector", "type": "IEnumeration", "entries": ["A", "B"], "selects": ["hlTarget"]},
             {"name": "hlJoined", "category": "hlGroup"})"}) {
        Sim::LoadWorldJson(Nodes(nodes));
        // Values are kept per selector state: target is set to 7 under B, shows its default 5
        // under A and shows 7 again under B, which holds only if the selects link was resolved
        // despite the order.
        Sim::SetNodeValue("Harlok-9001", "hlSelector", "B");
        Sim::SetNodeValue("Harlok-9001", "hlTarget", "7");
        Sim::SetNodeValue("Harlok-9001", "hlSelector", "A");
        EXPECT_EQ(Sim::GetNodeValue("Harlok-9001", "hlTarget"), "5") << nodes;
        Sim::SetNodeValue("Harlok-9001", "hlSelector", "B");
        EXPECT_EQ(Sim::GetNodeValue("Harlok-9001", "hlTarget"), "7") << nodes;

        Device* device = simtest::Discover("Harlok-9001");
        ASSERT_NE(device, nullptr);
        device->Open();
        Node* selector = device->GetRemoteNode("hlSelector");
        // The selector link must also show through the device's node map, not only through the
        // control API.
        ASSERT_EQ(selector->GetSelectedNodeList()->size(), 1u) << nodes;
        EXPECT_EQ(selector->GetSelectedNodeList()->begin()->GetName().str(), "hlTarget") << nodes;
        std::vector<std::string> children;
        for (Node& child : *device->GetRemoteNode("hlGroup")->GetNodeList())
            children.push_back(child.GetName().str());
        // Both orders give the child named in "children" first and the one joined through
        // "category" after it.
        EXPECT_EQ(children, (std::vector<std::string>{"hlTarget", "hlJoined"})) << nodes;
        // Released before the next iteration replaces the world.
        SystemList::ReleaseInstance();
    }
    Sim::LoadDefaultWorld();
}

// Long entry lists, as an object of keys or as an array of names, keep every entry in the order of
// the file with its value; a name given twice in an array keeps its first value, and a key given
// twice in an object is refused at its place however far apart the two stand.
TEST(JsonWorld, LongEnumerationsKeepEveryEntryInOrder)
{
    constexpr int kEntries = 5000;
    std::string keys, names;
    for (int i = 0; i < kEntries; ++i) {
        // keys becomes "E0": 0, "E1": 3, "E2": 6, ... and names becomes "E0", "E1", ...; the
        // leading comma is left out for i = 0.
        keys += (i ? ", \"E" : "\"E") + std::to_string(i) + "\": " + std::to_string(3 * i);
        names += (i ? ", \"E" : "\"E") + std::to_string(i) + "\"";
    }
    const auto enumeration = [](const std::string& entries) {
        return Nodes(R"({"name": "hlMany", "type": "IEnumeration", "entries": )" + entries + "}");
    };
    // In the object form entry Ei holds 3*i; in the array form it holds its index (step 1). The
    // array ends with a repeated "E7", which must keep 7 and leave the count at 5000.
    for (const auto& [entries, step] : {std::pair{"{" + keys + "}", 3}, std::pair{"[" + names + ", \"E7\"]", 1}}) {
        SCOPED_TRACE(step);
        Sim::LoadWorldJson(enumeration(entries));
        Device* device = simtest::Discover("Harlok-9001");
        ASSERT_NE(device, nullptr);
        device->Open();
        const NodeMap* list = device->GetRemoteNode("hlMany")->GetEnumNodeList();
        ASSERT_EQ(list->size(), static_cast<std::size_t>(kEntries));
        int i = 0;
        for (Node& entry : *list) {
            ASSERT_EQ(entry.GetName().str(), "E" + std::to_string(i));
            ASSERT_EQ(entry.GetInt(), step * i);
            ++i;
        }
        // A direct lookup of the last entry must agree with the walk in order.
        EXPECT_EQ(list->GetNode("E4999")->GetInt(), step * 4999);
        SystemList::ReleaseInstance();
    }
    // Duplicates of the first key and of one in the middle must both be reported at their key
    // path, although thousands of keys stand between the two occurrences.
    for (const std::string& again : {std::string("E0"), std::string("E4321")}) {
        try {
            Sim::LoadWorldJson(enumeration("{" + keys + ", \"" + again + "\": 1, \"F\": 2}"));
            ADD_FAILURE() << again;
        } catch (const Exceptions::InvalidWorldException& e) {
            EXPECT_EQ(e.GetDescription().str(),
                      "world JSON: producers[0].interfaces[0].devices[0].nodes[0].entries." + again + ": duplicate key");
        }
    }
    Sim::LoadDefaultWorld();
}

// A number beyond what the reader holds is refused without quoting it whole: a message line stays
// short whatever the document holds.
TEST(JsonWorld, AHugeNumberIsRefusedWithAShortMessage)
{
    // 1 MiB of digits. The cases are an integer beyond a double, a mantissa and exponent both
    // huge, a malformed number after the digits, and a serial string with an unescaped control
    // character after the digits.
    const std::string digits(1 << 20, '7');
    const std::string worlds[] = {
        OneInterface(R"({"serial": "9001", "frameRate": )" + digits + "}"),
        OneInterface(R"({"serial": "9001", "frameRate": )" + digits + "e" + digits + "}"),
        OneInterface(R"({"serial": "9001", "frameRate": )" + digits + ".x}"),
        OneInterface(R"({"serial": ")" + digits + "\x01\"}"),
    };
    for (const std::string& world : worlds) {
        try {
            Sim::LoadWorldJson(world);
            ADD_FAILURE() << "loaded";
        } catch (const Exceptions::InvalidWorldException& e) {
            const std::string description = e.GetDescription().str();
            // Any refusal, whatever its reason, must stay under 400 bytes.
            EXPECT_LT(description.size(), 400u) << description.substr(0, 400);
            // rfind with position 0 tests for the prefix only.
            EXPECT_EQ(description.rfind("world JSON: ", 0), 0u) << description.substr(0, 400);
        }
    }
    Sim::LoadDefaultWorld();
}

// A NUL byte ends neither the document nor a refusal: text after one is still read (and is no
// JSON), and a key or a value holding an escaped NUL is quoted whole, the NUL written as \u0000.
TEST(JsonWorld, NulBytesNeitherEndTheDocumentNorCutARefusal)
{
    const std::string device = "producers[0].interfaces[0].devices[0]";
    const std::string valid = OneDevice("");
    const std::string nul(1, '\0');
    const SerialWorld worlds[] = {
        {valid + nul + " this is no JSON {{{", "not valid JSON at byte " + std::to_string(valid.size() + 1) +
                                                  ": a NUL byte (a JSON text holds none; a string writes it as \\u0000)"},
        {valid + nul, "not valid JSON at byte " + std::to_string(valid.size() + 1) +
                          ": a NUL byte (a JSON text holds none; a string writes it as \\u0000)"},
        {OneDevice(R"(, "mo\u0000del": "X")"), device + ".mo\\u0000del: unknown key"},
        {OneDevice(R"(, "model": "A", "model": "B\u0000")"), device + ".model: duplicate key"},
        {OneDevice(R"(, "kind": "mono\u0000")"),
         device + ".kind: unknown camera kind 'mono\\u0000'; the kinds are 'mono' and 'bayer'"},
        {OneDevice(R"(, "ip": "10.0.0.1\u0000")"), device + ".ip: '10.0.0.1\\u0000' is no IPv4 address"},
        {Nodes(R"({"name": "hlA", "type": "IFoo\u0000bar"})"), device + ".nodes[0].type: unknown node type 'IFoo\\u0000bar'"},
    };
    for (const SerialWorld& world : worlds) {
        try {
            Sim::LoadWorldJson(world.json);
            ADD_FAILURE() << "loaded: " << world.refusal;
        } catch (const Exceptions::InvalidWorldException& e) {
            EXPECT_EQ(e.GetDescription().str(), "world JSON: " + world.refusal);
        }
    }
    Sim::LoadDefaultWorld();
}

// Categories may share children, but a walk from "Root" must end: a category that would hold
// itself, directly or through its children, is refused as a selector cycle is.
TEST(JsonWorld, CategoryCyclesAreRefused)
{
    const std::string device = "producers[0].interfaces[0].devices[0]";
    // A cycle through "children" or "category", of two entries or of one entry with itself, is
    // reported at the entry that closes it. Redefining Root under DeviceControl is refused because
    // the device's own node tree already places DeviceControl below Root. In the fifth case the
    // second hlB entry adds hlC and closes hlB, hlC, hlD, hlA, hlB, reported at nodes[4]; hlD
    // reached through both hlB and hlC loads.
    const SerialWorld worlds[] = {
        {Nodes(R"({"name": "hlA", "type": "ICategory", "children": ["hlB"]},
                  {"name": "hlB", "type": "ICategory", "children": ["hlA"]})"),
         device + ".nodes[1].children: category cycle: 'hlB' cannot hold 'hlA'"},
        {Nodes(R"({"name": "hlA", "type": "ICategory", "category": "hlB"},
                  {"name": "hlB", "type": "ICategory", "category": "hlA"})"),
         device + ".nodes[1].category: category cycle: 'hlA' cannot hold 'hlB'"},
        {Nodes(R"({"name": "hlA", "type": "ICategory", "children": ["hlA"]})"),
         device + ".nodes[0].children: category cycle: 'hlA' cannot hold 'hlA'"},
        {Nodes(R"({"name": "hlA", "type": "ICategory", "category": "hlA"})"),
         device + ".nodes[0].category: category cycle: 'hlA' cannot hold 'hlA'"},
        {Nodes(R"({"name": "Root", "type": "ICategory", "category": "DeviceControl"})"),
         device + ".nodes[0].category: category cycle: 'DeviceControl' cannot hold 'Root'"},
        {Nodes(R"({"name": "hlA", "type": "ICategory", "children": ["hlB"]}, {"name": "hlB", "type": "ICategory"},
                  {"name": "hlC", "type": "ICategory", "children": ["hlD"]}, {"name": "hlD", "type": "ICategory", "children": ["hlA"]},
                  {"name": "hlB", "type": "ICategory", "children": ["hlC"]})"),
         device + ".nodes[4].children: category cycle: 'hlB' cannot hold 'hlC'"},
        // Shared children are no cycle.
        {Nodes(R"({"name": "hlA", "type": "ICategory", "children": ["hlB", "hlC"]},
                  {"name": "hlB", "type": "ICategory", "children": ["hlD"]},
                  {"name": "hlC", "type": "ICategory", "children": ["hlD"]}, {"name": "hlD", "category": "Root"})"),
         ""},
    };
    for (const SerialWorld& world : worlds) {
        ExpectLoadsOrIsRefused(world);
    }
    // The control API refuses them alike.
    Sim::LoadWorldJson(OneDevice(""));
    // The API refuses Root under AcquisitionControl for the same reason as the file.
    Sim::NodeSpec root;
    root.name = "Root";
    root.type = "ICategory";
    root.category = "AcquisitionControl";
    try {
        Sim::AddNode("Harlok-9001", root);
        ADD_FAILURE() << "added";
    } catch (const std::invalid_argument& e) {
        EXPECT_EQ(std::string(e.what()), "category cycle: 'AcquisitionControl' cannot hold 'Root'");
    }
    Sim::LoadDefaultWorld();
}

// A text of the document quoted in a refusal may be megabytes long: every quote shows its first
// 64 bytes and its length.
TEST(JsonWorld, EveryQuoteIsBoundedByItsHeadAndLength)
{
    // 1 MiB, so the expected length reads "(1048576 bytes)".
    const std::size_t length = std::size_t{1} << 20;
    const std::string big(length, 'g');
    // Covers every field whose value is quoted, including keys, and pairs where both occurrences
    // of a duplicate are huge, so neither quote may be shown whole.
    const std::string worlds[] = {
        OneDevice(R"(, "ip": ")" + big + "\""),
        OneDevice(R"(, "subnetMask": ")" + big + "\""),
        OneDevice(R"(, "mac": ")" + big + "\""),
        OneDevice(R"(, "kind": ")" + big + "\""),
        OneDevice(R"(, "accessStatus": ")" + big + "\""),
        OneDevice(", \"" + big + "\": 1"),
        OneDevice(", \"" + big + "\": 1, \"" + big + "\": 2"),
        OneInterface(R"({"serial": ")" + big + R"("}, {"serial": ")" + big + "\"}"),
        Nodes(R"({"name": "hlA", "type": ")" + big + "\"}"),
        Nodes(R"({"name": "hlA", "access": ")" + big + "\"}"),
        Nodes(R"({"name": "hlA", "min": ")" + big + "\"}"),
        Nodes(R"({"name": "hlA", "type": "IBoolean", "value": ")" + big + "\"}"),
        Nodes(R"({"name": "hlA", "type": "IEnumeration", "entries": ["A"], "value": ")" + big + "\"}"),
        Nodes(R"({"name": "hlA", "type": "ICategory", "children": [")" + big + "\"]}"),
        Nodes(R"({"name": "hlA", "category": ")" + big + "\"}"),
        Nodes(R"({"name": "hlA", "selects": [")" + big + "\"]}"),
        Nodes(R"({"name": ")" + big + R"(", "type": "ICategory", "children": [")" + big + "\"]}"),
        Nodes(R"({"name": ")" + big + R"(", "selects": [")" + big + "\"]}"),
        R"({"producers": [{"path": ")" + big + R"("}, {"path": ")" + big + "\"}]}",
        R"({"producers": [{"interfaces": [{"id": ")" + big + R"("}, {"id": ")" + big + "\"}]}]}",
    };
    const std::string shownLength = "(" + std::to_string(length) + " bytes)";
    for (const std::string& world : worlds) {
        try {
            Sim::LoadWorldJson(world);
            ADD_FAILURE() << "loaded: " << world.substr(0, 200);
        } catch (const Exceptions::InvalidWorldException& e) {
            const std::string description = e.GetDescription().str();
            EXPECT_LT(description.size(), 500u) << description.substr(0, 500);
            // Each quote shows its head of 64 'g' followed by "...", and its length.
            EXPECT_NE(description.find(std::string(64, 'g') + "..."), std::string::npos) << description.substr(0, 500);
            EXPECT_NE(description.find(shownLength), std::string::npos) << description.substr(0, 500);
        }
    }
    Sim::LoadDefaultWorld();
}

// What is no world file is refused at once: a directory cannot be read, and a file larger than
// 64 MiB (a regular one by its size, /dev/zero after 64 MiB) is not read whole.
TEST(JsonWorld, WhatIsNoWorldFileIsRefused)
{
    const std::string directory = ::testing::TempDir();
    const WorldFile large("tarvex2_large_world.json", "");
    // Extends the empty file to 64 MiB plus one zero byte, one over the limit, without writing it;
    // the assertion stops the test if the filesystem refuses.
    ASSERT_EQ(::truncate(large.path.c_str(), (off_t{64} << 20) + 1), 0);
    const WorldFile limit("tarvex2_limit_world.json", "");
    // Exactly 64 MiB is allowed, so this file is read and fails only as JSON.
    ASSERT_EQ(::truncate(limit.path.c_str(), off_t{64} << 20), 0);
    const std::pair<std::string, std::string> files[] = {
        {directory, directory + ": cannot read the world file (a directory)"},
        {large.path, large.path + ": a world file holds at most 64 MiB"},
        {"/dev/zero", "/dev/zero: a world file holds at most 64 MiB"},
        // Read whole: 64 MiB of NUL bytes is no JSON.
        {limit.path, limit.path + ": not valid JSON at byte 1: a NUL byte (a JSON text holds none; a string "
                                  "writes it as \\u0000)"},
    };
    // A directory and a file over the limit are refused before any parsing; /dev/zero reports no
    // size and is refused once the read passes the limit.
    for (const auto& [path, refusal] : files) {
        try {
            Sim::LoadWorldFile(path);
            ADD_FAILURE() << "loaded " << path;
        } catch (const Exceptions::InvalidWorldException& e) {
            EXPECT_EQ(e.GetDescription().str(), refusal);
        }
    }
    Sim::LoadDefaultWorld();
}

} // namespace
