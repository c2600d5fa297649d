// Features of one camera used from several threads: the counted stops pair up, and the lists a
// feature builds on first use are published safely to threads that poll it meanwhile.
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "sim_camera.h"
#include "feature/FeatureListInternal.h"

namespace {

TEST(FeatureThreads, ConcurrentWritesLeaveAcquisitionRunningWithEveryStopAnswered)
{
    SimCamera camera({IntegerNode("First", "0", "0", "1000", "1"), IntegerNode("Second", "0", "0", "1000", "1")});
    auto connector = std::make_shared<CountingConnector>();
    FeatureListInternal list;
    list.Connect(camera.nodeMap, connector);

    std::vector<std::thread> writers;
    for (const char* name : {"First", "Second"}) {
        Vireon::Feature feature(list[name]);
        writers.emplace_back([feature]() mutable {
            for (int64_t v = 0; v < 200; ++v) {
                feature.SetInt(v);
            }
        });
    }
    for (std::thread& writer : writers) {
        writer.join();
    }
    EXPECT_TRUE(connector->running);
    EXPECT_EQ(connector->stops, connector->starts);
    EXPECT_GE(connector->stops, 1);
    EXPECT_EQ(camera.Value("First"), "199");
    EXPECT_EQ(camera.Value("Second"), "199");
}

// One thread builds the selected-feature list of a selector on its first use while another asks
// whether it is a selector: the question reads the list's pointer only under the feature's lock.
// A fresh list each round, since only the first use of a feature builds.
TEST(FeatureThreads, IsSelectorWhileTheSelectedListIsBuilt)
{
    SimCamera camera({});
    auto connector = std::make_shared<CountingConnector>();
    for (int round = 0; round < 20; ++round) {
        FeatureListInternal list;
        list.Connect(camera.nodeMap, connector);
        const Vireon::Feature selector(list["GainSelector"]);
        std::atomic<bool> built{false};
        bool selectsGain = false;
        std::thread builder([&] {
            selectsGain = selector.GetSelectedFeatureList().HasFeature("Gain");
            built = true;
        });
        int polls = 0;
        bool isSelector = true;
        do {
            isSelector = isSelector && selector.IsSelector();
            ++polls;
        } while (!built || polls < 2);
        builder.join();
        EXPECT_TRUE(isSelector);
        EXPECT_TRUE(selectsGain);
    }
}

} // namespace
