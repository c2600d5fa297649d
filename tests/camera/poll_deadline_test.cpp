// Calls with a time-out keep it while another thread is inside a slow call of the consumer library
// that holds the camera's (or the camera list's) locks: a table of holders, each slowed on its own
// thread, against polls with a short time-out on this one, over a few rounds.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "camera/camera_test_world.h"
#include "vireon/vireon.h"

using namespace Vireon;
namespace Sim = TARVEX2::Sim;

namespace {

constexpr std::uint32_t kTimeoutMs = 5;
// Far above a poll's own work even on a loaded machine (a poll may wait a few hundred milliseconds
// for a core there), far below a hold (about a second), which a poll held by a lock waits out.
constexpr auto kMargin = std::chrono::milliseconds(450);
constexpr int kRounds = 3;
constexpr std::uint64_t kPending = 8;

class PollDeadlineTest;

// A call that holds locks across the slowed consumer call `slowedCall` of `object` (any when empty;
// delayMs, `times` calls, on the holder's thread only). `prepare` runs before each round at full speed.
struct Holder {
    const char* name;
    const char* slowedCall;
    const char* object;
    std::uint32_t delayMs;
    int times;
    std::function<void(PollDeadlineTest&, int round)> prepare;
    std::function<void(PollDeadlineTest&, int round)> hold;
};

struct Poll {
    const char* name;
    std::function<void(PollDeadlineTest&)> call;
};

std::ostream& operator<<(std::ostream& out, const Holder& holder) { return out << holder.name; }
std::ostream& operator<<(std::ostream& out, const Poll& poll) { return out << poll.name; }

class PollDeadlineTest : public ::testing::TestWithParam<std::tuple<Holder, Poll>> {
public:
    camtest::World world;
    std::string id = world.AddCamera("S1");
    Cam cam;
    // The buffers go first, so that no write into the memory follows.
    std::vector<unsigned char> firstMemory, secondMemory;
    BufferBase first, second;

    void SetUp() override {
        // Nothing arrives unless a holder pushes it, so a poll of an image waits out its time-out.
        Sim::SetFrameSource(id, Sim::FrameSource::Pushed);
        cam.Connect("S1");
        // Made here: the first Get scans at full speed.
        CamInfoList::Get().Refresh();
    }

    // Two user buffers in user buffer mode: one stays when the other is revoked.
    void UseUserBuffers() {
        const std::uint64_t payload = std::stoull(Sim::GetNodeValue(id, "PayloadSize"));
        firstMemory.assign(payload, 0);
        secondMemory.assign(payload, 0);
        first.RegisterMemory(firstMemory.data(), payload);
        second.RegisterMemory(secondMemory.data(), payload);
        cam.AddUserBuffer(&first).AddUserBuffer(&second).SetUserBufferMode(true);
    }

    // kPending images wait in the camera's queue, and no others.
    void QueueImages() {
        cam.ClearImages();
        cam.SetImageBufferCycleCount(kPending);
        for (std::uint64_t frame = 0; frame < kPending; ++frame) {
            ASSERT_TRUE(Sim::PushFrame(id));
        }
        ASSERT_TRUE(camtest::WaitUntil([&] {
            const Sim::StreamReport report = Sim::GetStreamReport(id);
            return report.awaitingDelivery == 0 && report.queued + kPending == report.announced;
        }));
    }
};

const Holder kHolders[] = {
    {"RevokeUserBuffer", "BufferList::RevokeBuffer", "", 1000, 1,
     [](PollDeadlineTest& t, int round) {
         if (round == 0) {
             t.UseUserBuffers();
         } else {
             t.cam.AddUserBuffer(&t.first);
         }
     },
     [](PollDeadlineTest& t, int) { t.cam.RevokeUserBuffer(&t.first); }},
    {"RestartAcquisition", "BufferList::Add", "", 200, 5, [](PollDeadlineTest&, int) {},
     [](PollDeadlineTest& t, int) { t.cam.StopStreaming().StartStreaming(); }},
    {"WriteWidth", "BufferList::Add", "", 200, 5, [](PollDeadlineTest&, int) {},
     [](PollDeadlineTest& t, int round) { t.cam.GetFeature("Width").SetInt(round % 2 == 0 ? 32 : 64); }},
    {"SetImageBufferCount", "BufferList::Add", "", 200, 5, [](PollDeadlineTest&, int) {},
     [](PollDeadlineTest& t, int round) { t.cam.SetImageBufferCount(round % 2 == 0 ? 12 : 10); }},
    {"ClearImages", "Buffer::QueueBuffer", "", 140, static_cast<int>(kPending),
     [](PollDeadlineTest& t, int) { t.QueueImages(); },
     [](PollDeadlineTest& t, int) { t.cam.ClearImages(); }},
    {"SetImageBufferCycleCount", "Buffer::QueueBuffer", "", 160, static_cast<int>(kPending) - 1,
     [](PollDeadlineTest& t, int) { t.QueueImages(); },
     [](PollDeadlineTest& t, int) { t.cam.SetImageBufferCycleCount(1); }},
    // Holds the state lock for the whole transfer; polls meanwhile take queued images with chunks.
    {"ReadCameraFile", "Node::Execute", "FileOperationExecute", 340, 3,
     [](PollDeadlineTest& t, int round) {
         if (round == 0) {
             Sim::SetCameraFile(t.id, "UserData", std::vector<unsigned char>(16, 1));
             t.cam.EnableChunk("");
         }
         t.QueueImages();
     },
     [](PollDeadlineTest& t, int) {
         std::vector<unsigned char> bytes(16);
         t.cam.GetUtils().camFile.Read("UserData", bytes.data(), bytes.size());
     }},
    {"CamInfoListRefresh", "SystemList::Refresh", "", 1000, 1, [](PollDeadlineTest&, int) {},
     [](PollDeadlineTest&, int) { CamInfoList::Get().Refresh(); }},
};

const Poll kPolls[] = {
    {"GetImage", [](PollDeadlineTest& t) { t.cam.GetImage(kTimeoutMs); }},
    {"GetEvent", [](PollDeadlineTest& t) { t.cam.GetEvent("", kTimeoutMs); }},
    {"GetPnPEvent", [](PollDeadlineTest& t) { t.cam.GetPnPEvent(kTimeoutMs); }},
    {"CamInfoListGetPnPEvent", [](PollDeadlineTest&) { CamInfoList::Get().GetPnPEvent(kTimeoutMs); }},
};

TEST_P(PollDeadlineTest, EveryPollReturnsWithinItsTimeout) {
    const Holder& holder = std::get<0>(GetParam());
    const Poll& poll = std::get<1>(GetParam());
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        holder.prepare(*this, round);
        if (HasFatalFailure()) {
            return;
        }
        const std::uint64_t entered = Sim::CallCount(holder.slowedCall);
        std::atomic<bool> done{false};
        std::string holderFailure = "no exception";
        std::thread holding([&] {
            Sim::SlowCall(holder.slowedCall, holder.delayMs, holder.times, holder.object, true);
            holderFailure = camtest::FailureOf([&] { holder.hold(*this, round); });
            done = true;
        });
        // The holder holds its locks once it is inside the slowed call.
        const bool inside =
            camtest::WaitUntil([&] { return Sim::CallCount(holder.slowedCall) > entered || done; });
        int polls = 0;
        std::chrono::steady_clock::duration longest{};
        std::string pollFailure = "no exception";
        while (!done) {
            const auto start = std::chrono::steady_clock::now();
            const std::string failure = camtest::FailureOf([&] { poll.call(*this); });
            longest = std::max(longest, std::chrono::steady_clock::now() - start);
            if (failure != "no exception") {
                pollFailure = failure;
            }
            ++polls;
        }
        holding.join();
        Sim::ClearFaults();
        ASSERT_TRUE(inside) << "the holder never made its slowed call";
        EXPECT_EQ(holderFailure, "no exception");
        EXPECT_EQ(pollFailure, "no exception");
        EXPECT_GE(polls, 1) << "no poll ran while the holder held";
        EXPECT_LE(std::chrono::duration_cast<std::chrono::milliseconds>(longest),
                  std::chrono::milliseconds(kTimeoutMs) + kMargin)
            << "the longest of " << polls << " polls";
    }
}

INSTANTIATE_TEST_SUITE_P(HoldersAgainstPolls, PollDeadlineTest,
                         ::testing::Combine(::testing::ValuesIn(kHolders), ::testing::ValuesIn(kPolls)),
                         [](const ::testing::TestParamInfo<PollDeadlineTest::ParamType>& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::get<1>(info.param).name;
                         });

}  // namespace
