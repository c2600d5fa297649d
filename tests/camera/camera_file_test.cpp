// Files stored on the camera: listing, reading and writing through memory and local files, in
// pieces of the camera's access buffer, and the failures of each step.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include "camera/camera_test_world.h"
#include "vireon/vireon.h"

using namespace Vireon;
using camtest::FailureOf;
namespace Sim = TARVEX2::Sim;

namespace {

std::vector<unsigned char> Pattern(std::size_t size) {
    std::vector<unsigned char> bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<unsigned char>(i * 7 + 3);
    }
    return bytes;
}

uint64_t Executions() { return Sim::CallCount("Node::Execute", "FileOperationExecute"); }

// A local file in the build's temporary folder, removed afterwards.
struct LocalFile {
    std::string path;
    explicit LocalFile(const std::string& name)
        : path(testing::TempDir() + "vireon_camfile_" + std::to_string(getpid()) + "_" + name) {}
    ~LocalFile() { std::remove(path.c_str()); }
    void Write(const std::vector<unsigned char>& bytes) const {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    std::vector<unsigned char> Read() const {
        std::ifstream in(path, std::ios::binary);
        return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
};

class CamFileTest : public ::testing::Test {
protected:
    camtest::World world;
    std::string id = world.AddCamera("S1");
    Cam cam;
    std::vector<unsigned char> content = Pattern(600);

    void SetUp() override {
        cam.Connect("S1");
        Sim::SetCameraFile(id, "UserData", content);
        Sim::ResetCallCounts();
    }
    CamFile Files() { return cam.GetUtils().camFile; }
    std::vector<unsigned char> CameraFile() { return Sim::GetCameraFile(id, "UserData"); }
};

TEST_F(CamFileTest, ReadsBackInPiecesOfTheAccessBuffer) {
    std::vector<unsigned char> read(600);
    Files().Read("UserData", read.data(), read.size());
    EXPECT_EQ(read, content);
    EXPECT_EQ(Sim::CallCount("Node::get", "FileAccessBuffer"), 3u);  // 256, 256, 88
    EXPECT_EQ(Sim::GetNodeValue(id, "FileAccessLength"), "88");
    EXPECT_EQ(Sim::GetNodeValue(id, "FileAccessOffset"), "512");
    EXPECT_EQ(Executions(), 5u);  // open, three pieces, close
}

TEST_F(CamFileTest, ReadsFewerBytesThanTheFileHolds) {
    std::vector<unsigned char> read(10);
    Files().Read("UserData", read.data(), read.size());
    EXPECT_EQ(read, std::vector<unsigned char>(content.begin(), content.begin() + 10));
}

TEST_F(CamFileTest, WriteReplacesTheContent) {
    const std::vector<unsigned char> bytes = Pattern(300);
    Files().Write(bytes.data(), bytes.size(), "UserData");
    EXPECT_EQ(CameraFile(), bytes);
    EXPECT_EQ(Files().GetFileSize("UserData"), 300u);
    EXPECT_EQ(Files().GetMaxFileSize("UserData"), 4096u);
    Files().DeleteContent("UserData");
    EXPECT_TRUE(CameraFile().empty());
}

TEST_F(CamFileTest, SizesBeyondTheFileAreRefusedBeforeOpening) {
    std::vector<unsigned char> bytes(4097);
    EXPECT_EQ(FailureOf([&] { Files().Read("UserData", bytes.data(), 601); }),
              "FileAccessException: Requested size 601 is larger than available space on camera 600.");
    EXPECT_EQ(FailureOf([&] { Files().Write(bytes.data(), 4097, "UserData"); }),
              "FileAccessException: Requested size 4097 is larger than available space on camera 4096.");
    EXPECT_EQ(Executions(), 0u);
    EXPECT_EQ(CameraFile(), content);
}

TEST_F(CamFileTest, CopiesToAndFromLocalFiles) {
    LocalFile local("copy");
    Files().Read("UserData", local.path.c_str());
    EXPECT_EQ(local.Read(), content);

    const std::vector<unsigned char> bytes = Pattern(1000);
    local.Write(bytes);
    Files().Write(local.path.c_str(), "UserData");
    EXPECT_EQ(CameraFile(), bytes);
}

// The local file is read before the camera file is opened: opening for writing empties it.
TEST_F(CamFileTest, MissingLocalSourceLeavesTheCameraFileAlone) {
    LocalFile missing("missing");
    EXPECT_EQ(FailureOf([&] { Files().Write(missing.path.c_str(), "UserData"); }),
              "FileAccessException: Could not read local file '" + missing.path + "'.");
    EXPECT_EQ(Executions(), 0u);
    EXPECT_EQ(CameraFile(), content);
}

// A full disk only shows when the file is flushed at closing.
TEST_F(CamFileTest, FailedLocalWritesAreReported) {
    const std::string targets[] = {testing::TempDir() + "no_such_folder/file", "/dev/full"};
    for (const std::string& target : targets) {
        EXPECT_EQ(FailureOf([&] { Files().Read("UserData", target.c_str()); }),
                  "FileAccessException: Could not write local file '" + target + "'.")
            << target;
    }
}

TEST_F(CamFileTest, ArgumentsAndCameraSizesThatCannotBeServed) {
    EXPECT_EQ(FailureOf([&] { Files().Read("UserData", nullptr, 10); }),
              "InvalidArgumentException: nullptr as buffer with a length above 0 is prohibited");
    EXPECT_EQ(FailureOf([&] { Files().Write(nullptr, 10, "UserData"); }),
              "InvalidArgumentException: nullptr as buffer with a length above 0 is prohibited");
    Files().Read("UserData", nullptr, 0);  // nothing to move

    Sim::FileAccessBehaviour huge;
    huge.reportedSize = INT64_MAX;
    Sim::SetFileAccessBehaviour(id, huge);
    LocalFile local("huge");
    EXPECT_EQ(FailureOf([&] { Files().Read("UserData", local.path.c_str()); }),
              "FileAccessException: Could not read file. No memory for 9223372036854775807 bytes.");
}

// A device without an access buffer could never move a byte: refused before any opening.
TEST_F(CamFileTest, AccessBufferOfLengthZeroFailsBeforeOpening) {
    Sim::FileAccessBehaviour none;
    none.bufferLength = 0;
    Sim::SetFileAccessBehaviour(id, none);
    std::vector<unsigned char> bytes(10);
    EXPECT_EQ(FailureOf([&] { Files().Read("UserData", bytes.data(), bytes.size()); }),
              "FileAccessException: Could not read file. FileAccessBuffer has a length of 0.");
    EXPECT_EQ(FailureOf([&] { Files().Write(bytes.data(), bytes.size(), "UserData"); }),
              "FileAccessException: Could not write file. FileAccessBuffer has a length of 0.");
    EXPECT_EQ(Executions(), 0u);
    EXPECT_EQ(CameraFile(), content);
}

// A device that moves fewer bytes than a piece asks for has failed the transfer.
TEST_F(CamFileTest, ShortTransfersAreFailures) {
    Sim::FileAccessBehaviour limited;
    limited.transferLimit = 100;
    Sim::SetFileAccessBehaviour(id, limited);
    std::vector<unsigned char> bytes(600);
    EXPECT_EQ(FailureOf([&] { Files().Read("UserData", bytes.data(), bytes.size()); }),
              "FileAccessException: Could not read file.");
    EXPECT_EQ(FailureOf([&] { Files().Write(bytes.data(), bytes.size(), "UserData"); }),
              "FileAccessException: Could not write file.");
    // The failed transfers closed the file again: a full-sized piece works.
    Sim::SetFileAccessBehaviour(id, Sim::FileAccessBehaviour());
    std::vector<unsigned char> read(50);
    Files().Read("UserData", read.data(), read.size());
}

TEST_F(CamFileTest, FailuresOfTheCameraKeepTheirMessages) {
    std::vector<unsigned char> bytes(300);
    Sim::FailCall("Node::get", 1, "FileAccessBuffer");  // the first piece, after opening
    const std::string readFailure = FailureOf([&] { Files().Read("UserData", bytes.data(), bytes.size()); });
    EXPECT_EQ(readFailure.rfind("FileAccessException: Could not read file. ", 0), 0u) << readFailure;
    Sim::FailCall("Node::set", 1, "FileAccessBuffer");
    const std::string writeFailure = FailureOf([&] { Files().Write(bytes.data(), bytes.size(), "UserData"); });
    EXPECT_EQ(writeFailure.rfind("FileAccessException: Could not write file. ", 0), 0u) << writeFailure;
    Sim::FailCall("Node::GetInt", 1, "FileSize");
    const std::string sizeFailure = FailureOf([&] { Files().GetFileSize("UserData"); });
    EXPECT_EQ(sizeFailure.rfind("FileAccessException: Could not get FileSize. ", 0), 0u) << sizeFailure;
    const std::string selectFailure = FailureOf([&] { Files().DeleteContent("NoSuchFile"); });
    EXPECT_EQ(selectFailure.rfind("FeatureAccessException: Could not get feature access. ", 0), 0u) << selectFailure;

    // Each failed transfer closed the file again.
    Sim::SetCameraFile(id, "UserData", content);
    Files().Read("UserData", bytes.data(), 10);
}

// A name that the camera does not list cannot be selected: every operation on a file says so
// with the same class and text, and the camera's own file is left as it was.
TEST_F(CamFileTest, UnknownFileNamesAreFeatureAccessFailures) {
    std::vector<unsigned char> bytes = Pattern(100);
    LocalFile local("unknown_source");
    local.Write(bytes);
    LocalFile target("unknown_target");
    const std::vector<std::pair<const char*, std::function<void()>>> operations = {
        {"GetFileSize", [&] { Files().GetFileSize("NoSuchFile"); }},
        {"GetMaxFileSize", [&] { Files().GetMaxFileSize("NoSuchFile"); }},
        {"Read to memory", [&] { Files().Read("NoSuchFile", bytes.data(), bytes.size()); }},
        {"Read to a local file", [&] { Files().Read("NoSuchFile", target.path.c_str()); }},
        {"Write from memory", [&] { Files().Write(bytes.data(), bytes.size(), "NoSuchFile"); }},
        {"Write from a local file", [&] { Files().Write(local.path.c_str(), "NoSuchFile"); }},
        {"DeleteContent", [&] { Files().DeleteContent("NoSuchFile"); }},
    };
    for (const auto& operation : operations) {
        const std::string failure = FailureOf(operation.second);
        EXPECT_EQ(failure.rfind("FeatureAccessException: Could not get feature access. ", 0), 0u)
            << operation.first << ": " << failure;
    }
    EXPECT_EQ(CameraFile(), content);
}

// The camera executed "Open" but its status could not be read: the failed transfer still
// closes the file, so the next one opens it at the first try.
TEST_F(CamFileTest, FileOpenedWithoutStatusIsClosedAgain) {
    std::vector<unsigned char> bytes = Pattern(300);
    const std::vector<std::function<void()>> transfers = {
        [&] { Files().Read("UserData", bytes.data(), bytes.size()); },
        [&] { Files().Write(bytes.data(), bytes.size(), "UserData"); },
    };
    for (const auto& transfer : transfers) {
        Sim::FailCall("Node::GetValue", 1, "FileOperationStatus");  // the status of "Open"
        const std::string failure = FailureOf(transfer);
        EXPECT_EQ(failure.find("FileAccessException: Could not "), 0u) << failure;
        Sim::SetCameraFile(id, "UserData", content);  // a write opened it empty
        Sim::ResetCallCounts();
        std::vector<unsigned char> read(300);
        ASSERT_EQ(FailureOf([&] { Files().Read("UserData", read.data(), read.size()); }), "no exception");
        EXPECT_EQ(read, std::vector<unsigned char>(content.begin(), content.begin() + 300));
        EXPECT_EQ(Executions(), 4u);  // open, two pieces, close
    }
}

TEST_F(CamFileTest, FileNames) {
    CamFile files = Files();
    EXPECT_EQ(std::string(files.GetFileName(0).c_str()), "UserData");  // read at first use
    EXPECT_EQ(files.GetFileCount(), 1u);
    EXPECT_EQ(std::string(files.GetFileName(1).c_str()), "");

    Sim::SetNodeAccessMode(id, "FileSelector", "RO");
    EXPECT_EQ(files.GetFileCount(), 1u);  // the current value alone
    Sim::SetNodeAccessMode(id, "FileSelector", "NA");
    EXPECT_EQ(files.GetFileCount(), 0u);
}

TEST_F(CamFileTest, NotConnectedOrOfflineIsRefused) {
    CamFile files = Files();
    Sim::Unplug(id);
    ASSERT_TRUE(camtest::WaitUntil([&] { return !cam.IsOnline(); }));
    EXPECT_EQ(FailureOf([&] { files.GetFileCount(); }), "NoAccessException: Device is offline!");
    cam.Disconnect();
    EXPECT_EQ(FailureOf([&] { files.GetFileSize("UserData"); }), "NotConnectedException: No device connected!");
    EXPECT_EQ(FailureOf([] { CamFile file(nullptr); }),
              "InvalidArgumentException: CamFile constructor: cam_data is not a CamData object!");
}

// A device lost in the middle of a transfer cannot close its file, and the camera keeps it
// open across the replug; the next transfer of any kind still works.
TEST(CamFileLossTest, TransferAfterADeviceLostMidTransferSucceeds) {
    camtest::World world;
    Sim::DeviceSpec spec;
    spec.serial = "S1";
    // Enough pieces that the device is gone long before the last one.
    const std::vector<unsigned char> content = Pattern(1 << 20);
    spec.files = {{"Big", content, content.size()}};
    const std::string id = Sim::AddDevice(world.interfaceId, spec);
    Cam cam;
    cam.Connect("S1");
    CamFile files = cam.GetUtils().camFile;
    std::vector<unsigned char> buffer(content.size());
    const std::vector<std::function<void()>> interrupted = {
        [&] { files.Read("Big", buffer.data(), buffer.size()); },
        [&] { files.Write(content.data(), content.size(), "Big"); },
        [&] { files.Read("Big", buffer.data(), buffer.size()); },
    };
    const std::vector<std::function<void()>> next = {
        [&] {
            files.Read("Big", buffer.data(), buffer.size());
            EXPECT_EQ(buffer, Sim::GetCameraFile(id, "Big"));
        },
        [&] {
            files.DeleteContent("Big");
            EXPECT_TRUE(Sim::GetCameraFile(id, "Big").empty());
        },
        [&] {
            files.Write(content.data(), 1000, "Big");
            const std::vector<unsigned char> written(content.begin(), content.begin() + 1000);
            EXPECT_EQ(Sim::GetCameraFile(id, "Big"), written);
        },
    };
    for (std::size_t round = 0; round < interrupted.size(); ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        Sim::SetCameraFile(id, "Big", content);
        // Unplugged once the transfer has moved its first piece; a transfer that was done
        // before (a stalled test thread) is tried again.
        bool lost = false;
        for (int attempt = 0; attempt < 5 && !lost; ++attempt) {
            Sim::ResetCallCounts();
            std::atomic<bool> ended{false};
            std::thread unplugger([&] {
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
                while (Executions() < 2 && !ended && std::chrono::steady_clock::now() < deadline) {
                    std::this_thread::yield();
                }
                Sim::Unplug(id);
            });
            lost = FailureOf(interrupted[round]) != "no exception";
            ended = true;
            unplugger.join();
            ASSERT_TRUE(camtest::AwaitPnPEvent(cam, "DeviceRemoved"));
            Sim::Replug(id);
            ASSERT_TRUE(camtest::AwaitPnPEvent(cam, "DeviceAdded"));
            ASSERT_TRUE(cam.IsOnline());
        }
        ASSERT_TRUE(lost);
        EXPECT_EQ(FailureOf(next[round]), "no exception");
    }
}

// In update mode the camera's own device is released; files go through the updater's.
TEST_F(CamFileTest, FilesWorkInUpdateMode) {
    CamUtils utils = cam.GetUtils();
    utils.camUpdate.EnableUpdateMode(false);
    std::vector<unsigned char> read(600);
    utils.camFile.Read("UserData", read.data(), read.size());
    EXPECT_EQ(read, content);
    utils.camUpdate.DisableUpdateMode();
    EXPECT_TRUE(cam.IsStreaming());
}

TEST_F(CamFileTest, AssigningAFileObjectToItselfKeepsIt) {
    CamFile files = Files();
    CamFile& alias = files;
    files = alias;
    EXPECT_EQ(files.GetFileCount(), 1u);
    CamFile other(files);
    other = Files();
    EXPECT_EQ(other.GetFileSize("UserData"), 600u);
}

// Transfers of several threads over one camera run one after another, each whole; one file
// object's name list is refreshed and copied meanwhile.
TEST_F(CamFileTest, TransfersFromSeveralThreadsDoNotMix) {
    std::atomic<int> mismatches{0};
    CamFile shared = Files();
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t) {
        threads.emplace_back([&] {
            CamFile files = Files();
            std::vector<unsigned char> read(600);
            for (int i = 0; i < 5; ++i) {
                files.Read("UserData", read.data(), read.size());
                if (read != content || shared.GetFileCount() != 1u) {
                    ++mismatches;
                }
                CamFile copy(shared);
                if (std::string(copy.GetFileName(0).c_str()) != "UserData") {
                    ++mismatches;
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(mismatches, 0);
}

// A transfer holds the camera's state lock from start to end. A poll of a camera that delivers
// nothing meanwhile still returns within its timeout, with an empty image and the timeout line.
struct IdlePollCase {
    const char* name;
    bool stopped;  // the application stopped streaming; else it streams and no frame comes
    std::uint32_t timeout;
};

class PollDuringTransferTest : public ::testing::TestWithParam<IdlePollCase> {};

TEST_P(PollDuringTransferTest, PollKeepsItsTimeout) {
    const IdlePollCase& c = GetParam();
    camtest::World world;
    Sim::DeviceSpec spec;
    spec.serial = "S1";
    const std::vector<unsigned char> content = Pattern(4 << 20);
    spec.files = {{"Big", {}, content.size()}};
    const std::string id = Sim::AddDevice(world.interfaceId, spec);
    Sim::SetFrameSource(id, Sim::FrameSource::Pushed);
    // Small pieces: the transfer takes seconds, far longer than the poll may.
    Sim::FileAccessBehaviour access;
    access.bufferLength = 4;
    Sim::SetFileAccessBehaviour(id, access);
    Cam cam;
    ASSERT_EQ(FailureOf([&] { cam.Connect("S1"); }), "no exception");
    if (c.stopped) {
        cam.StopStreaming();
    }
    CamFile files = cam.GetUtils().camFile;
    camtest::TraceRecorder trace;
    Sim::ResetCallCounts();
    std::atomic<bool> transferring{true};
    std::thread writer([&] {
        FailureOf([&] { files.Write(content.data(), content.size(), "Big"); });
        transferring = false;
    });
    // Opened and the first piece moved: the writer holds the state lock.
    ASSERT_TRUE(camtest::WaitUntil([] { return Executions() >= 2; }));
    const auto start = std::chrono::steady_clock::now();
    Image image;
    EXPECT_EQ(FailureOf([&] { image = cam.GetImage(c.timeout); }), "no exception");
    const auto took = std::chrono::steady_clock::now() - start;
    const bool stillTransferring = transferring;
    // Ends the transfer at its next piece.
    Sim::FailCall("Node::Execute", 1, "FileOperationExecute");
    writer.join();
    EXPECT_TRUE(image.IsEmpty());
    EXPECT_LT(took, std::chrono::milliseconds(c.timeout) + std::chrono::milliseconds(150))
        << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
    // Else the transfer was too short to show anything.
    EXPECT_TRUE(stillTransferring) << "the transfer ended before the poll returned";
    EXPECT_TRUE(trace.Contains("timeout after " + std::to_string(c.timeout) + "ms"));
}

INSTANTIATE_TEST_SUITE_P(Cases, PollDuringTransferTest,
                         ::testing::Values(IdlePollCase{"Streaming0", false, 0}, IdlePollCase{"Streaming10", false, 10},
                                           IdlePollCase{"Stopped0", true, 0}, IdlePollCase{"Stopped10", true, 10}),
                         [](const ::testing::TestParamInfo<IdlePollCase>& info) { return info.param.name; });

}  // namespace
