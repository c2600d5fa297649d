// Writes from several threads to features of one camera: the counted stops pair up.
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

} // namespace
