// Features and lists of one camera used from several threads while the camera comes and goes:
// readers never see a list being filled or freed, and what the camera object handed out by
// reference stays valid as long as the object.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "camera/camera_test_world.h"
#include "vireon/vireon.h"

using namespace Vireon;
using camtest::WaitUntil;
namespace Sim = TARVEX2::Sim;

namespace {

class FeatureRace : public ::testing::Test {
protected:
    camtest::World world;
    std::string id = world.AddCamera("R1", 500.0);

    void ReplugAndWaitOnline(Cam& cam) {
        const std::uint64_t offline = cam.GetOfflineCount();
        Sim::Unplug(id);
        ASSERT_TRUE(WaitUntil([&] { return cam.GetOfflineCount() > offline; }));
        Sim::Replug(id);
        ASSERT_TRUE(WaitUntil([&] { return cam.IsOnline(); }));
    }
};

TEST_F(FeatureRace, WritingReadingAndListingFromThreeThreads) {
    Cam cam;
    cam.Connect("R1");
    constexpr int kRounds = 300;
    std::atomic<int> listed{0};
    std::vector<std::thread> threads;
    threads.emplace_back([&] {
        for (int i = 0; i < kRounds; ++i) {
            cam.SetFeature("Gain", static_cast<double>(i % 10));
        }
    });
    threads.emplace_back([&] {
        for (int i = 0; i < kRounds; ++i) {
            EXPECT_GT(cam.GetFeature("ExposureTime").GetDouble(), 0.0);
        }
    });
    threads.emplace_back([&] {
        for (int i = 0; i < kRounds; ++i) {
            FeatureList& list = cam.GetFeatureList();
            if (list.HasFeature("Gain") && list.GetSize() > 10) {
                ++listed;
            }
        }
    });
    for (std::thread& t : threads) {
        t.join();
    }
    EXPECT_EQ(listed.load(), kRounds);
    EXPECT_DOUBLE_EQ(cam.GetFeature("Gain").GetDouble(), static_cast<double>((kRounds - 1) % 10));
}

// The plug-and-play thread re-initialises the camera (new feature list, runtime information,
// chunk and event lists) while application threads write a feature and read every list.
TEST_F(FeatureRace, UnplugReplugSoakWhileWritingAndListing) {
    Cam cam;
    cam.Connect("R1");
    constexpr int kCycles = 60;
    std::atomic<bool> done{false};
    std::atomic<int> writes{0};
    std::vector<std::thread> threads;
    threads.emplace_back([&] {
        for (int i = 0; !done; ++i) {
            try {
                cam.SetFeature("ExposureTime", 1000.0 + i % 100);
                ++writes;
            } catch (const ZylException&) {
                // offline at that moment, or the list was replaced under the name
            }
        }
    });
    threads.emplace_back([copy = cam, &done]() mutable {
        while (!done) {
            try {
                FeatureList& list = copy.GetFeatureList();
                for (auto it = list.begin(); it != list.end(); ++it) {
                    (void)it.GetName();
                }
                (void)copy.GetRuntimeInfoList().GetSize();
                (void)copy.GetAvailableChunks().size();
                (void)copy.GetAvailableEvents().size();
                (void)copy.HasFeature("no such feature");
            } catch (const ZylException&) {
            }
        }
    });
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        Sim::Unplug(id);
        std::this_thread::yield();
        Sim::Replug(id);
    }
    // Every removal counts, so the plug-and-play thread has seen them all when the count says so.
    ASSERT_TRUE(WaitUntil([&] { return cam.GetOfflineCount() == kCycles && cam.IsOnline(); },
                          std::chrono::milliseconds(20000)));
    const int before = writes;
    EXPECT_TRUE(WaitUntil([&] { return writes > before; }));
    done = true;
    for (std::thread& t : threads) {
        t.join();
    }
    cam.SetFeature("ExposureTime", 2000.0);
    EXPECT_DOUBLE_EQ(cam.GetFeature("ExposureTime").GetDouble(), 2000.0);
}

// References from GetFeature and the list getters outlive re-initialisations and later calls.
TEST_F(FeatureRace, HandedOutReferencesOutliveReinitialisation) {
    Cam cam;
    cam.Connect("R1");
    Feature& exposure = cam.GetFeature("ExposureTime");
    FeatureList& features = cam.GetFeatureList();
    const ZylStringList& chunks = cam.GetAvailableChunks();
    const ZylStringList& enabled = cam.GetEnabledEvents();
    const std::uint64_t featureCount = features.GetSize();
    const std::uint64_t chunkCount = chunks.size();
    ASSERT_GT(chunkCount, 0u);

    for (int cycle = 0; cycle < 3; ++cycle) {
        ReplugAndWaitOnline(cam);
        // Later calls on the same object hand out the new lists.
        EXPECT_EQ(cam.GetFeature("ExposureTime").GetName(), ZylString("ExposureTime"));
        EXPECT_GT(cam.GetFeatureList().GetSize(), 0u);
        EXPECT_EQ(cam.GetAvailableChunks().size(), chunkCount);
        cam.EnableEvent("FrameStart", 16);
        EXPECT_EQ(cam.GetEnabledEvents().size(), 1u);
        cam.DisableEvent("FrameStart");
    }
    // The first references still designate what they designated.
    EXPECT_EQ(exposure.GetName(), ZylString("ExposureTime"));
    EXPECT_EQ(features.GetSize(), featureCount);
    EXPECT_TRUE(features.HasFeature("ExposureTime"));
    EXPECT_EQ(chunks.size(), chunkCount);
    EXPECT_EQ(enabled.size(), 0u);
}

// The enabled-event list is recomputed on every call into a list of its own: calls from several
// threads (through one camera object and through a copy) never fill one list at once. What they
// find depends on how their selector switches interleave; every list stays whole.
TEST_F(FeatureRace, EnabledEventsFromSeveralThreads) {
    Cam cam;
    cam.Connect("R1");
    cam.EnableEvent("ExposureEnd", 16);
    std::atomic<int> wrong{0};
    auto ask = [&wrong](Cam& camera) {
        for (int i = 0; i < 50; ++i) {
            const ZylStringList& list = camera.GetEnabledEvents();
            for (auto it = list.begin(); it != list.end(); ++it) {
                if ((*it).length() == 0) {
                    ++wrong;
                }
            }
            if (list.size() > 5) {
                ++wrong;
            }
        }
    };
    Cam copy(cam);
    std::vector<std::thread> threads;
    threads.emplace_back([&] { ask(cam); });
    threads.emplace_back([&] { ask(cam); });
    threads.emplace_back([&] { ask(copy); });
    for (std::thread& t : threads) {
        t.join();
    }
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
