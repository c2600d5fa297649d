// Several cameras, each with a thread of its own that unplugs and replugs its device and at once
// enters and leaves update mode, so that the watcher's switches meet the update-mode switches in
// every order: each camera must be online again after every round. On every other round the
// application waits, right after the check of entering, until the watcher has begun to switch its
// camera off, so that both switches run at the same time.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "camera/camera_test_world.h"
#include "vireon/vireon.h"

using namespace Vireon;
using camtest::WaitUntil;
namespace Sim = TARVEX2::Sim;

namespace {

// One camera's meeting point of its application thread and the watcher.
struct Meeting {
    std::string offlineLine;  // the watcher's first line of switching this camera off
    bool switching = false;   // under the Rendezvous' mutex
};

// The Meeting of the application thread that runs on this thread, while it wants to wait.
thread_local Meeting* waitingRound = nullptr;

class Rendezvous : public ZylTraceCallback {
public:
    explicit Rendezvous(std::vector<std::unique_ptr<Meeting>>& meetings) : meetings(meetings) {
        trace.EnableLogCallback(*this);
    }
    ~Rendezvous() override { trace.DisableLogCallback(); }

    void LogCallback(ZylString text) override {
        const std::string line(text.c_str());
        if (line.find("Vireon::CamUpdate::EnableUpdateMode; Called.") != std::string::npos && waitingRound) {
            std::unique_lock<std::mutex> lock(mutex);
            Meeting& meeting = *waitingRound;
            condition.wait_for(lock, std::chrono::seconds(5), [&] { return meeting.switching; });
            return;
        }
        for (const auto& meeting : meetings) {
            if (line.find(meeting->offlineLine) != std::string::npos) {
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    meeting->switching = true;
                }
                condition.notify_all();
            }
        }
    }

    void NewRound(Meeting& meeting) {
        std::lock_guard<std::mutex> lock(mutex);
        meeting.switching = false;
    }

private:
    std::vector<std::unique_ptr<Meeting>>& meetings;
    ZylTrace trace;
    std::mutex mutex;
    std::condition_variable condition;
};

TEST(UpdateModeReplug, EveryCameraComesBackOnline) {
    constexpr int kCameras = 4;
    constexpr int kRoundsPerCamera = 60;
    const auto budget = std::chrono::seconds(2);

    camtest::World world;
    std::vector<std::string> ids;
    std::vector<Cam> cams(kCameras);
    std::vector<std::unique_ptr<Meeting>> meetings;
    for (int i = 0; i < kCameras; ++i) {
        const std::string serial = "U" + std::to_string(i);
        ids.push_back(world.AddCamera(serial));
        meetings.push_back(std::make_unique<Meeting>());
        meetings.back()->offlineLine = "; HL-Cam(" + serial + "); CameraConnector::GoOffline;";
        cams[i].Connect(serial.c_str());
    }
    Rendezvous rendezvous(meetings);

    const auto end = std::chrono::steady_clock::now() + budget;
    std::atomic<int> rounds{0};
    std::atomic<int> leftOffline{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kCameras; ++i) {
        threads.emplace_back([&, i] {
            Cam& cam = cams[i];
            CamUpdate update = cam.GetUtils().camUpdate;
            for (int round = 0; round < kRoundsPerCamera && std::chrono::steady_clock::now() < end; ++round) {
                rendezvous.NewRound(*meetings[i]);
                waitingRound = round % 2 == 0 ? meetings[i].get() : nullptr;
                Sim::Unplug(ids[i]);
                Sim::Replug(ids[i]);
                try {
                    update.EnableUpdateMode(false);
                } catch (const ZylException&) {
                    // offline or just returning: refused
                }
                waitingRound = nullptr;
                try {
                    update.DisableUpdateMode();
                } catch (const ZylException&) {
                }
                ++rounds;
                if (!WaitUntil([&] { return cam.IsOnline(); })) {
                    ++leftOffline;
                    return;
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(leftOffline, 0) << "after " << rounds << " rounds";
    // A removal still queued from the last round may take a camera off once more before its
    // replug brings it back: each must deliver images again in the end.
    for (Cam& cam : cams) {
        EXPECT_TRUE(WaitUntil([&] {
            try {
                return !cam.GetImage(100).IsEmpty();
            } catch (const ZylException&) {
                return false;
            }
        }));
    }
}

}  // namespace
