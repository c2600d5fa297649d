/*
 * Tests the remote node map of a simulated camera: access modes, descriptive texts and their
 * defaults, integer and float limits, selectors, enumerations, commands, registers and device
 * memory, write stacks, file access and firmware update containers. The Nodes fixture loads the
 * default world, discovers and opens the camera kMono, and keeps its remote node map. Sim calls
 * change the camera behind the API, for example its access modes or added nodes, and each test
 * reads the effect back through the nodes. FileAccess and Progress build on this fixture for the
 * file-transfer and firmware-update tests.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "sim_test_support.h"

using namespace TARVEX2;

namespace {

const char* kMono = "Harlok-21000001";

class Nodes : public ::testing::Test {
protected:
    void SetUp() override
    {
        Sim::LoadDefaultWorld();
        device = simtest::Discover(kMono);
        ASSERT_NE(device, nullptr);
        device->Open();
        map = device->GetRemoteNodeList();
    }
    void TearDown() override { SystemList::ReleaseInstance(); }
    // GetNode throws NotFoundException for an unknown name, so use map->find where a node may be
    // absent.
    Node* N(const char* name) { return map->GetNode(name); }

    Device* device = nullptr;
    NodeMap* map = nullptr;
};

TEST_F(Nodes, AccessModesDecideReadWriteAvailableAndImplemented)
{
    struct Case {
        const char* mode;
        bool readable, writable, available, implemented;
    };
    // NA keeps a node implemented but unavailable; NI makes it neither. Both refuse reads and
    // writes.
    const Case cases[] = {
        {"RW", true, true, true, true},   {"RO", true, false, true, true},  {"WO", false, true, true, true},
        {"NA", false, false, false, true}, {"NI", false, false, false, false},
    };
    Node* gamma = N("Gamma");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        Sim::SetNodeAccessMode(kMono, "Gamma", c.mode);
        EXPECT_EQ(gamma->GetCurrentAccessMode(), c.mode);
        EXPECT_EQ(gamma->IsReadable(), c.readable);
        EXPECT_EQ(gamma->IsWriteable(), c.writable);
        EXPECT_EQ(gamma->GetAvailable(), c.available);
        EXPECT_EQ(gamma->GetImplemented(), c.implemented);
        // Every mode without read access must refuse reads with AccessDeniedException rather than
        // return a value.
        if (!c.readable) {
            EXPECT_THROW(gamma->GetDouble(), Exceptions::AccessDeniedException);
        }
        if (!c.writable) {
            EXPECT_THROW(gamma->SetDouble(1.5), Exceptions::AccessDeniedException);
        }
    }
    // An empty mode removes the override, so Gamma returns to its own mode, RW.
    Sim::SetNodeAccessMode(kMono, "Gamma", "");
    EXPECT_EQ(gamma->GetCurrentAccessMode(), "RW");
}

// Most nodes leave their texts at a default that is not stored with them: the display name is the
// name, the visibility "Beginner", the others empty unless the node's type gives one.
TEST_F(Nodes, DescriptiveTextsFallBackToTheirDefaults)
{
    // This node stores every text, so the table can tell stored texts from defaults on the nodes
    // that store none.
    Sim::NodeSpec described;
    described.name = "hlDescribed";
    described.type = "IEnumeration";
    described.entries = {{"Near", 1}, {"Far", 2}};
    described.displayName = "Described node";
    described.visibility = "Guru";
    described.description = "A node that gives every text.";
    described.unit = "mm";
    described.representation = "HexNumber";
    Sim::AddNode(kMono, described);

    struct Case {
        Node* node;
        const char *name, *displayName, *visibility, *description, *unit, *representation;
    };
    // Enumeration entries such as Mono8 and Far fall back to the defaults even when their
    // enumeration, like hlDescribed, stores its own texts.
    const Case cases[] = {
        {N("Width"), "Width", "Width", "Beginner", "", "px", "PureNumber"},
        {N("ExposureTime"), "ExposureTime", "ExposureTime", "Beginner", "", "us", "Linear"},
        {N("ReverseX"), "ReverseX", "ReverseX", "Beginner", "", "", "Boolean"},
        {N("hlUserData"), "hlUserData", "hlUserData", "Beginner", "Sixteen bytes of user data in the camera's memory.", "",
         ""},
        {N("PixelFormat")->GetEnumNodeList()->GetNode("Mono8"), "Mono8", "Mono8", "Beginner", "", "", ""},
        {N("hlDescribed"), "hlDescribed", "Described node", "Guru", "A node that gives every text.", "mm", "HexNumber"},
        {N("hlDescribed")->GetEnumNodeList()->GetNode("Far"), "Far", "Far", "Beginner", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.node, nullptr);
        EXPECT_EQ(c.node->GetName(), c.name);
        EXPECT_EQ(c.node->GetDisplayName(), c.displayName);
        EXPECT_EQ(c.node->GetVisibility(), c.visibility);
        EXPECT_EQ(c.node->GetDescription(), c.description);
        // No node in the table has a tooltip.
        EXPECT_EQ(c.node->GetToolTip(), "");
        // HasUnit must be true exactly when the expected unit is non-empty.
        EXPECT_EQ(c.node->HasUnit(), c.unit[0] != '\0');
        EXPECT_EQ(c.node->GetUnit(), c.unit);
        EXPECT_EQ(c.node->GetRepresentation(), c.representation);
    }
}

// The control API may describe a node again while an application reads its texts.
TEST_F(Nodes, TextsReadWhileTheNodeIsDescribedAgain)
{
    Sim::NodeSpec spec;
    spec.name = "hlRedescribed";
    Sim::AddNode(kMono, spec);
    Node* node = N("hlRedescribed");
    // The writer re-adds the same node 2000 times while this thread reads its texts through the
    // Node pointer taken before.
    std::thread writer([&] {
        for (int i = 0; i < 2000; ++i) {
            Sim::NodeSpec again = spec;
            // All five texts get one string, alternating between "Guru" and "HexNumber" followed
            // by 40 x, so every read sees one of two whole values.
            again.description = again.unit = again.displayName = again.representation = again.visibility =
                std::string(i % 2 ? "Guru" : "HexNumber") + std::string(40, 'x');
            Sim::AddNode(kMono, again);
        }
    });
    std::size_t read = 0;
    for (int i = 0; i < 2000; ++i)
        read += node->GetDescription().size() + node->GetUnit().size() + node->GetDisplayName().size() +
                node->GetRepresentation().size() + node->GetVisibility().size() + (node->HasUnit() ? 1 : 0);
    writer.join();
    EXPECT_GT(read, 0u);
    // The last write has i = 1999, which is odd, so the texts end as "Guru" followed by 40 x.
    EXPECT_EQ(node->GetUnit(), "Guru" + std::string(40, 'x'));
}

TEST_F(Nodes, LimitsIncrementsAndTypeMismatchesAreRefused)
{
    Node* width = N("Width");
    EXPECT_EQ(width->GetInterface(), "IInteger");
    EXPECT_TRUE(width->HasInc());
    EXPECT_EQ(width->GetIntInc(), 8);
    // Width runs up to 640 in steps of 8, so 641 is out of range and 100 lies in range but off the
    // step.
    EXPECT_THROW(width->SetInt(641), Exceptions::OutOfRangeException);
    EXPECT_THROW(width->SetInt(100), Exceptions::InvalidArgumentException); // off the increment
    width->SetInt(320);
    N("OffsetX")->SetInt(320);
    // With OffsetX at 320, Width can reach only 640 - 320 = 320. An offset of 328 plus the width
    // of 320 would pass 640.
    EXPECT_EQ(width->GetIntMax(), 320); // the offset narrows the width
    EXPECT_THROW(N("OffsetX")->SetInt(328), Exceptions::OutOfRangeException);

    // A range as wide as int64 must check the increment without overflowing.
    Sim::NodeSpec wide;
    wide.name = "WideCounter";
    wide.value = "0";
    // The increment is counted from min. INT64_MAX - 1 lies 2^64 - 2 above min, and 2^64 - 2 mod 3
    // = 2, so it is refused. INT64_MIN + 3 lies 3 above min, and INT64_MAX lies 2^64 - 1 above it,
    // a multiple of 3, so both are accepted.
    wide.min = std::to_string(INT64_MIN);
    wide.max = std::to_string(INT64_MAX);
    wide.inc = "3";
    Sim::AddNode(kMono, wide);
    Node* counter = N("WideCounter");
    EXPECT_THROW(counter->SetInt(INT64_MAX - 1), Exceptions::InvalidArgumentException); // 2^64-2 off min
    counter->SetInt(INT64_MIN + 3);
    EXPECT_EQ(counter->GetInt(), INT64_MIN + 3);
    counter->SetInt(INT64_MAX); // 2^64-1 off min: a multiple of 3
    EXPECT_EQ(counter->GetInt(), INT64_MAX);

    Node* exposure = N("ExposureTime");
    EXPECT_EQ(exposure->GetInterface(), "IFloat");
    EXPECT_FALSE(exposure->HasInc());
    EXPECT_TRUE(exposure->HasUnit());
    EXPECT_EQ(exposure->GetUnit(), "us");
    EXPECT_EQ(exposure->GetIntMin(), 10); // integer view of a float
    exposure->SetDouble(2500.5);
    // The integer view truncates 2500.5 to 2500, while the text view keeps "2500.5".
    EXPECT_EQ(exposure->GetInt(), 2500);
    EXPECT_EQ(exposure->GetValue(), "2500.5");
    EXPECT_THROW(exposure->SetDouble(5.0), Exceptions::OutOfRangeException);
    // Asking a node for the wrong type raises LogicalErrorException, not AccessDenied: a bool from
    // a float, or Execute on an integer.
    EXPECT_THROW(exposure->GetBool(), Exceptions::LogicalErrorException);
    EXPECT_THROW(N("Width")->Execute(), Exceptions::LogicalErrorException);

    Node* reverse = N("ReverseX");
    // The text "true" is accepted, and it reads back as the integer 1 and the text "1". Text that
    // is not a boolean is refused.
    reverse->SetValue("true");
    EXPECT_EQ(reverse->GetInt(), 1); // booleans answer the integer view
    EXPECT_EQ(reverse->GetValue(), "1");
    EXPECT_THROW(reverse->SetValue("maybe"), Exceptions::InvalidArgumentException);
}

TEST_F(Nodes, UnknownNamesRaiseAndFindGivesEnd)
{
    EXPECT_FALSE(map->GetNodePresent("NoSuchFeature"));
    EXPECT_THROW(map->GetNode("NoSuchFeature"), Exceptions::NotFoundException);
    // find reports absence by returning end() instead of throwing, and a found iterator points at
    // the same Node that GetNode returns.
    EXPECT_EQ(map->find("NoSuchFeature"), map->end());
    auto it = map->find("Gain");
    ASSERT_NE(it, map->end());
    EXPECT_EQ(it->GetName(), "Gain");
    EXPECT_EQ(&*it, N("Gain"));
}

TEST_F(Nodes, SelectedNodesKeepOneValuePerSelectorValue)
{
    Node* selector = N("GainSelector");
    Node* gain = N("Gain");
    EXPECT_TRUE(selector->IsSelector());
    EXPECT_FALSE(gain->IsSelector());
    NodeMap* selected = selector->GetSelectedNodeList();
    ASSERT_EQ(selected->size(), 1u);
    EXPECT_EQ(selected->begin()->GetName(), "Gain");
    // Gain keeps one value for each selector value: 6.0 under AnalogAll and 3.0 under DigitalAll.
    // SetInt(2) brings back 3.0, so DigitalAll's integer value is 2 here. "All" was never written
    // and reads 0.0.
    selector->SetValue("AnalogAll");
    gain->SetDouble(6.0);
    selector->SetValue("DigitalAll");
    gain->SetDouble(3.0);
    selector->SetValue("AnalogAll");
    EXPECT_DOUBLE_EQ(gain->GetDouble(), 6.0);
    selector->SetInt(2);
    EXPECT_DOUBLE_EQ(gain->GetDouble(), 3.0);
    selector->SetValue("All");
    EXPECT_DOUBLE_EQ(gain->GetDouble(), 0.0);
}

TEST_F(Nodes, EnumerationsListEveryEntryAndRefuseUnavailableOnes)
{
    Node* format = N("PixelFormat");
    EXPECT_EQ(format->GetInterface(), "IEnumeration");
    // An entry is addressed as "enumeration/entry".
    Sim::SetNodeAccessMode(kMono, "PixelFormat/Mono16", "NA");
    NodeMap* entries = format->GetEnumNodeList();
    std::vector<std::string> names;
    for (auto it = entries->begin(); it != entries->end(); ++it)
        names.push_back(it->GetName().str());
    // The NA entry still appears in the list, in its place.
    EXPECT_EQ(names, (std::vector<std::string>{"Mono8", "Mono10", "Mono12", "Mono16", "Mono10p", "Mono12p"}));
    Node* mono16 = entries->GetNode("Mono16");
    EXPECT_FALSE(mono16->GetAvailable());
    // An unavailable entry and an unknown name are both refused with InvalidArgumentException.
    EXPECT_THROW(format->SetValue("Mono16"), Exceptions::InvalidArgumentException);
    EXPECT_THROW(format->SetValue("RGB8"), Exceptions::InvalidArgumentException);

    Node* mono12 = entries->GetNode("Mono12");
    EXPECT_EQ(mono12->GetInterface(), "IEnumeration");
    EXPECT_EQ(mono12->GetInt(), 0x01100005);
    EXPECT_EQ(mono12->GetString(), "Mono12");
    // Setting the enumeration by an entry's integer value selects that entry by name.
    format->SetInt(0x01100005);
    EXPECT_EQ(format->GetValue(), "Mono12");
    // PayloadSize follows the format: 640 * 480 pixels at 2 bytes for Mono12 make 614400, and at
    // 10 packed bits for Mono10p make 384000.
    EXPECT_EQ(N("PayloadSize")->GetInt(), 640 * 480 * 2);
    format->SetValue("Mono10p");
    EXPECT_EQ(N("PayloadSize")->GetInt(), 640 * 480 * 10 / 8);
}

TEST_F(Nodes, CategoriesCommandsAndRegisters)
{
    Node* category = N("ImageFormatControl");
    EXPECT_EQ(category->GetInterface(), "ICategory");
    EXPECT_TRUE(category->GetNodeList()->GetNodePresent("PixelFormat"));

    Node* latch = N("TimestampLatch");
    // The command is write-only, yet Execute works on it, and IsDone is already true when Execute
    // returns.
    EXPECT_EQ(latch->GetCurrentAccessMode(), "WO");
    latch->Execute();
    EXPECT_TRUE(latch->IsDone());

    Node* reg = N("hlUserData");
    ASSERT_EQ(reg->getLength(), 16u);
    const unsigned char bytes[4] = {1, 2, 3, 4};
    // A 4-byte write to the 16-byte register lands at the register's address in device memory. A
    // 17-byte write is longer than the register and throws.
    reg->set(bytes, sizeof bytes);
    unsigned char memory[4] = {};
    device->ReadMemory(reg->getAddress(), sizeof memory, memory);
    EXPECT_EQ(0, std::memcmp(bytes, memory, sizeof bytes));
    EXPECT_THROW(reg->set(bytes, 17), Exceptions::OutOfRangeException);
    // 65530 + 16 = 65546 passes the end of the 65536-byte memory space.
    EXPECT_THROW(device->ReadMemory(65530, 16, memory), Exceptions::OutOfRangeException);
}

// The memory space reads as zeros until it is written; a write, through the device or a register,
// changes only the bytes it covers.
TEST_F(Nodes, TheMemorySpaceReadsZerosUntilWrittenAndKeepsEachWrite)
{
    // Filled with 0xAA first, so any zeros can only come from the read.
    std::vector<unsigned char> memory(65536, 0xAA);
    device->ReadMemory(0, memory.size(), memory.data());
    EXPECT_EQ(memory, std::vector<unsigned char>(65536, 0));
    const unsigned char last[2] = {7, 9};
    // These are the last two bytes of the space, 65534 and 65535.
    device->WriteMemory(65534, sizeof last, last);
    const unsigned char user[3] = {1, 2, 3};
    N("hlUserData")->set(user, sizeof user);
    std::vector<unsigned char> expected(65536, 0);
    expected[65534] = 7;
    expected[65535] = 9;
    // hlUserData's bytes appear at address 0x1000, so the expected image places them there.
    std::copy(user, user + sizeof user, expected.begin() + 0x1000);
    device->ReadMemory(0, memory.size(), memory.data());
    EXPECT_EQ(memory, expected);
}

// A register added through the control API whose address plus length wraps past the end of
// the address range reads and writes nothing outside the memory space.
TEST_F(Nodes, RegistersThatWrapStayOutOfMemory)
{
    Sim::NodeSpec wrap;
    wrap.name = "hlWrap";
    wrap.type = "IRegister";
    // An address of 2^64 - 8 plus a length of 16 wraps around to 8. Both get and set must still
    // throw OutOfRangeException.
    wrap.address = ~std::uint64_t{0} - 7;
    wrap.length = 16;
    Sim::AddNode(kMono, wrap);
    unsigned char bytes[16] = {};
    EXPECT_THROW(N("hlWrap")->get(bytes, sizeof bytes), Exceptions::OutOfRangeException);
    EXPECT_THROW(N("hlWrap")->set(bytes, sizeof bytes), Exceptions::OutOfRangeException);
}

// Selections that would run in a circle are refused, however they are added.
TEST_F(Nodes, SelectorCyclesAreRefused)
{
    Sim::NodeSpec loop;
    loop.name = "hlLoop";
    loop.selects = {"hlLoop"};
    // A node that selects itself is refused with std::invalid_argument from Sim::AddNode.
    EXPECT_THROW(Sim::AddNode(kMono, loop), std::invalid_argument);
    Sim::NodeSpec back;
    back.name = "Gain";
    back.type = "IFloat";
    back.selects = {"GainSelector"}; // GainSelector selects Gain
    // This redefinition would close a two-node circle. It is refused, and Gain is left as it was,
    // still not a selector.
    EXPECT_THROW(Sim::AddNode(kMono, back), std::invalid_argument);
    EXPECT_FALSE(N("Gain")->IsSelector());
}

TEST_F(Nodes, CancelledStacksRestoreEveryWriteAndCommittedOnesKeepThem)
{
    N("Width")->SetInt(640);
    // StartStacking(true) shows up as lastReplace in the report. All four writes, both Width
    // writes included, are counted, and cancelling undoes every one of them.
    device->StartStacking(true);
    N("Width")->SetInt(320);
    N("Width")->SetInt(160);
    N("GainSelector")->SetValue("DigitalAll");
    N("Gain")->SetDouble(4.0);
    device->CancelStack();
    EXPECT_EQ(N("Width")->GetInt(), 640);
    EXPECT_EQ(N("GainSelector")->GetValue(), "All");
    N("GainSelector")->SetValue("DigitalAll");
    // Gain under DigitalAll is back to its unwritten 0.0, so the stacked 4.0 was discarded too.
    EXPECT_DOUBLE_EQ(N("Gain")->GetDouble(), 0.0);
    Sim::StackReport report = Sim::GetStackReport(kMono);
    EXPECT_TRUE(report.lastCancelled);
    EXPECT_TRUE(report.lastReplace);
    EXPECT_EQ(report.lastWrites, 4u);

    device->StartStacking(false);
    N("Width")->SetInt(320);
    device->WriteStack();
    EXPECT_EQ(N("Width")->GetInt(), 320);
    EXPECT_TRUE(Sim::GetStackReport(kMono).lastCommitted);
    // Once the stack is written, a second WriteStack has no stack to write and throws
    // LogicalErrorException.
    EXPECT_THROW(device->WriteStack(), Exceptions::LogicalErrorException);
}

TEST_F(Nodes, RemoteNodesNeedTheDeviceOpenButTheDeviceModuleDoesNot)
{
    Node* width = N("Width");
    device->Close();
    // After Close, the remote map and its nodes throw NotInitializedException, but IsReadable
    // answers false instead of throwing. The device module's own node list still answers.
    EXPECT_THROW(device->GetRemoteNodeList(), Exceptions::NotInitializedException);
    EXPECT_THROW(width->GetInt(), Exceptions::NotInitializedException);
    EXPECT_FALSE(width->IsReadable());
    NodeMap* module = device->GetNodeList();
    EXPECT_EQ(module->GetNode("USBPortID")->GetValue(), "1-1");
    EXPECT_TRUE(module->GetNode("UsbSpecSupported")->GetBool());
    EXPECT_EQ(module->GetNode("DMASupport")->GetInt(), 1);
}

} // namespace

namespace {

// Drives the file access features the way a client moves a file in pieces of the access buffer.
class FileAccess : public Nodes {
protected:
    void Select(const char* name, const char* value) { N(name)->SetValue(value); }
    // Selects the operation, executes it and returns the status text, "Success" or "Failure".
    std::string Execute(const char* operation)
    {
        Select("FileOperationSelector", operation);
        N("FileOperationExecute")->Execute();
        return N("FileOperationStatus")->GetValue().str();
    }
};

TEST_F(FileAccess, FilesMoveInPiecesOfTheAccessBufferAndWrongStatesFail)
{
    Select("FileSelector", "UserData");
    EXPECT_EQ(N("FileSize")->GetIntMax(), 4096);
    std::vector<unsigned char> data(600);
    // The low byte of i * 7 gives content that differs from byte to byte.
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<unsigned char>(i * 7);
    Select("FileOpenMode", "Write");
    ASSERT_EQ(Execute("Open"), "Success");
    // The piece length is the buffer register's length. Each write sends min(piece, 600 - offset)
    // bytes; with a piece of 256 that makes 256, 256 and 88.
    const uint64_t piece = N("FileAccessBuffer")->getLength();
    for (uint64_t offset = 0; offset < data.size(); offset += piece) {
        const uint64_t n = std::min<uint64_t>(piece, data.size() - offset);
        N("FileAccessOffset")->SetInt(static_cast<int64_t>(offset));
        N("FileAccessLength")->SetInt(static_cast<int64_t>(n));
        N("FileAccessBuffer")->set(data.data() + offset, n);
        ASSERT_EQ(Execute("Write"), "Success");
    }
    // Delete fails while the file is still open.
    EXPECT_EQ(Execute("Delete"), "Failure"); // still open
    ASSERT_EQ(Execute("Close"), "Success");
    EXPECT_EQ(Sim::GetCameraFile(kMono, "UserData"), data);
    EXPECT_EQ(N("FileSize")->GetInt(), 600);

    // Read fails before an Open. Reading 88 bytes at offset 512 then fetches the last 88 of the
    // 600 bytes.
    EXPECT_EQ(Execute("Read"), "Failure"); // not open
    Select("FileOpenMode", "Read");
    ASSERT_EQ(Execute("Open"), "Success");
    N("FileAccessOffset")->SetInt(512);
    N("FileAccessLength")->SetInt(88);
    ASSERT_EQ(Execute("Read"), "Success");
    std::vector<unsigned char> tail(88);
    N("FileAccessBuffer")->get(tail.data(), tail.size());
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), data.begin() + 512));
    EXPECT_EQ(Execute("Write"), "Failure"); // opened for reading
    ASSERT_EQ(Execute("Close"), "Success");
    // Delete succeeds once the file is closed, and FileSize drops to 0.
    ASSERT_EQ(Execute("Delete"), "Success");
    EXPECT_EQ(N("FileSize")->GetInt(), 0);
}

} // namespace

#include <cstdio>
#include <fstream>

namespace {

// Records each step name in order and keeps only the last percentage reported.
struct Progress : GenericFirmwareUpdateProgress {
    std::vector<std::string> steps;
    double last = -1;
    void CurrentUpdateStep(String step) override { steps.push_back(step.str()); }
    void UpdateProgress(double percent) override { last = percent; }
};

TEST_F(Nodes, FirmwareUpdatesApplyFittingContainersInUpdateModeOnly)
{
    const std::string path = ::testing::TempDir() + "tarvex2_update.json";
    {
        std::ofstream out(path);
        // The first update lists this camera's model; the second lists a different model.
        out << R"({"updates": [ {"Description": "fixes", "Version": "2.0.0", "models": ["HL-U3-M640"]},
                                {"Description": "other", "Version": "9.9.9", "models": ["HL-XYZ"]} ]})";
    }
    GenericFirmwareUpdate update(device);
    // Before a container is set, the counts throw NotInitializedException. A path to a missing
    // file is refused with InvalidArgumentException.
    EXPECT_THROW(update.GetUpdateCount(), Exceptions::NotInitializedException);
    EXPECT_THROW(update.SetUpdateContainer(path + ".missing"), Exceptions::InvalidArgumentException);
    update.SetUpdateContainer(path);
    ASSERT_EQ(update.GetUpdateCount(), 2u);
    // The first update has two info entries, "Description" and "Version" in file order, so
    // "models" is not counted as info.
    ASSERT_EQ(update.GetUpdateInfoCount(0), 2u);
    EXPECT_EQ(update.GetUpdateInfoKey(0, 0), "Description");
    EXPECT_EQ(update.GetUpdateInfoValue(0, 1), "2.0.0");
    EXPECT_EQ(update.GetDeviceFirmwareVersion(0), "1.0.0");
    Progress progress;
    // StartUpdate is refused with AccessDeniedException until update mode is on. Update 1 is then
    // refused because it lists another model.
    EXPECT_THROW(update.StartUpdate(0, &progress), Exceptions::AccessDeniedException);
    update.EnableUpdateMode(true);
    EXPECT_THROW(update.StartUpdate(1, &progress), Exceptions::InvalidArgumentException); // other model
    update.StartUpdate(0, &progress);
    // A successful update reports Erase, Write and Verify, ends at 100 percent, and changes the
    // version seen by both the update object and the DeviceFirmwareVersion node.
    EXPECT_EQ(progress.steps, (std::vector<std::string>{"Erase", "Write", "Verify"}));
    EXPECT_EQ(progress.last, 100.0);
    EXPECT_EQ(update.GetDeviceFirmwareVersion(0), "2.0.0");
    EXPECT_EQ(N("DeviceFirmwareVersion")->GetValue(), "2.0.0");
    update.DisableUpdateMode();
    EXPECT_FALSE(Sim::GetFirmwareReport(kMono).updateMode);
    EXPECT_EQ(Sim::GetFirmwareReport(kMono).updatesApplied, 1u);
    std::remove(path.c_str());
}

} // namespace

namespace {

// A container that the parser must refuse names the file and what is wrong in words of the
// format, not the JSON library's, and leaves the camera as it was: the container set before
// stays, and no update can give the camera an empty version.
TEST_F(Nodes, MalformedUpdateContainersAreRefusedByFileAndKey)
{
    const std::string path = ::testing::TempDir() + "tarvex2_refused.container";
    const std::string good = ::testing::TempDir() + "tarvex2_good.container";
    // A valid container is set first, so each refused case can check that it stays in place.
    std::ofstream(good) << R"({"updates": [{"Version": "2.0.0"}]})";
    struct Case {
        const char* json;
        const char* reason;
    };
    const Case cases[] = {
        {R"({"updates": [{"Description": "no version"}]})", R"(update 0 has no "Version")"},
        {R"({"updates": [{"Version": "2.0.0"}, {"models": ["HL-U3-M640"]}]})",
         R"(update 1 has no "Version")"},
        {R"({"updates": [{}]})", R"(update 0 has no "Version")"},
        {R"({"updates": [{"Version": ""}]})", R"("Version" of update 0 must not be empty)"},
        {R"({"updates": [{"Version": "\u0000"}]})",
         R"("Version" of update 0 must not contain a NUL character)"},
        {R"({"updates": [{"Version": ["2.0.0"]}]})", R"("Version" of update 0 must be a string)"},
        {R"({"updates": [{"Version": "2.0.0", "Description": 5}]})",
         R"("Description" of update 0 must be a string)"},
        {R"({"updates": [{"Version": "2.0.0", "a\"b": null}]})", R"("a\"b" of update 0 must be a string)"},
        {R"({"updates": [{"Version": "2.0.0", "models": "HL-U3-M640"}]})",
         R"("models" of update 0 must be an array of strings)"},
        {R"({"updates": [{"Version": "2.0.0", "models": ["HL-U3-M640", 1]}]})",
         R"("models" of update 0 must be an array of strings)"},
        {R"({"updates": ["2.0.0"]})", "update 0 must be an object"},
        {R"({"updates": {"Version": "2.0.0"}})", R"("updates" must be an array)"},
        {R"({"update": []})", R"(the top level has no "updates")"},
        {R"([{"Version": "2.0.0"}])", R"(the top level must be an object with "updates")"},
        {R"({"updates": [{"Version": "2.0.0", "Size": 1e999}]})", "a number in it is out of range"},
        {"", "not valid JSON at byte 1"},
        {R"({"updates": [{"Version": "2.0)", "not valid JSON at byte 30"},
    };
    GenericFirmwareUpdate update(device);
    update.EnableUpdateMode(true);
    update.SetUpdateContainer(good);
    // Returns the first info value, or the exception's description if the read fails, so a lost
    // container shows up as a mismatch instead of ending the test.
    const auto firstInfo = [&]() -> std::string {
        try {
            return update.GetUpdateInfoValue(0, 0).str();
        } catch (const Exceptions::IException& e) {
            return e.GetDescription().str();
        }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        std::ofstream(path, std::ios::trunc) << c.json;
        try {
            update.SetUpdateContainer(path);
            ADD_FAILURE() << "accepted";
        } catch (const Exceptions::InvalidArgumentException& e) {
            // Every refusal message has the form "update container '<path>': " followed by the
            // reason.
            EXPECT_EQ(e.GetDescription().str(), "update container '" + path + "': " + c.reason);
        }
        // The container set before stays.
        EXPECT_EQ(update.GetUpdateCount(), 1u);
        EXPECT_EQ(firstInfo(), "2.0.0");
    }
    // No refused container changed the camera's firmware version, which is still 1.0.0.
    EXPECT_EQ(update.GetDeviceFirmwareVersion(0), "1.0.0");
    EXPECT_EQ(N("DeviceFirmwareVersion")->GetValue(), "1.0.0");
    update.DisableUpdateMode();
    std::remove(path.c_str());
    std::remove(good.c_str());
}

} // namespace
