#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "sim_world.h"
#include "trace_recorder.h"
#include "discovery/CTarvex2Loader.h"
#include "discovery/TARVEX2Interface.h"

namespace discovery_test {
namespace {

TARVEX2Interface& Holder() { return TARVEX2Interface::GetInstance(); }

TEST(TARVEX2InterfaceTest, TheLastUserToLetGoDestroysTheLoader) {
    SimWorld world;
    TraceRecorder trace;
    const std::string versionLine = "vireon; Vireon; CTarvex2Loader::CTarvex2Loader; Vireon Version is 1.6.0";
    std::shared_ptr<CTarvex2Loader> first = Holder().Connect();
    std::shared_ptr<CTarvex2Loader> second = Holder().Connect();
    EXPECT_EQ(first, second);
    EXPECT_EQ(Holder().GetActiveLoader().lock(), first);

    first.reset();
    Holder().Disconnect();
    EXPECT_FALSE(Holder().GetActiveLoader().expired());

    std::weak_ptr<CTarvex2Loader> watched = second;
    second.reset();
    Holder().Disconnect();
    EXPECT_TRUE(watched.expired());
    EXPECT_TRUE(Holder().GetActiveLoader().expired());

    EXPECT_EQ(trace.Count(versionLine), 1);
    std::shared_ptr<CTarvex2Loader> fresh = Holder().Connect();
    EXPECT_TRUE(fresh);
    EXPECT_EQ(trace.Count(versionLine), 2);
    fresh.reset();
    Holder().Disconnect();
}

TEST(TARVEX2InterfaceTest, ConcurrentUsersShareOneLoaderSafely) {
    SimWorld world;
    std::vector<std::thread> users;
    for (int t = 0; t < 4; ++t) {
        users.emplace_back([] {
            for (int i = 0; i < 100; ++i) {
                std::shared_ptr<CTarvex2Loader> loader = Holder().Connect();
                std::shared_ptr<CTarvex2Loader> active = Holder().GetActiveLoader().lock();
                EXPECT_TRUE(active);
                active.reset();
                loader.reset();
                Holder().Disconnect();
            }
        });
    }
    for (std::thread& user : users) {
        user.join();
    }
    Holder().Disconnect();
    EXPECT_TRUE(Holder().GetActiveLoader().expired());
}

}  // namespace
}  // namespace discovery_test
