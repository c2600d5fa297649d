#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "discovery/CTarvex2Loader.h"
#include "discovery/TARVEX2Interface.h"
#include "sim_world.h"
#include "trace_recorder.h"
#include "wait_for.h"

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

// A call's share that its user's let-go leaves the last one: its release keeps the calling thread
// out of the retirement (the call may have a time-out), and the retirement still runs to its end.
TEST(TARVEX2InterfaceTest, AShareLeftLastRetiresTheLoaderElsewhere) {
    SimWorld world;
    const std::string hub = SimWorld::Interface(SimWorld::Producer("U3V"));
    SimWorld::UsbCamera(hub, "1");
    std::shared_ptr<CTarvex2Loader> user = Holder().Connect();
    user->UpdateDeviceList("");
    ASSERT_EQ(Sim::CallCount("Interface::RegisterPnPEvent", hub), 1u);
    const std::weak_ptr<CTarvex2Loader> watched = user;

    std::optional<TARVEX2Interface::Share> share;
    share.emplace(Holder().GetActiveLoader().lock());
    user.reset();
    Holder().Disconnect();
    EXPECT_FALSE(watched.expired());

    Sim::SlowCall("Interface::UnregisterPnPEvent", 400, 1, hub);
    const auto start = std::chrono::steady_clock::now();
    share.reset();
    const auto release = std::chrono::steady_clock::now() - start;
    EXPECT_LT(release, std::chrono::milliseconds(200))
        << std::chrono::duration_cast<std::chrono::milliseconds>(release).count() << " ms";

    EXPECT_TRUE(Holder().GetActiveLoader().expired());
    EXPECT_TRUE(WaitFor([&] { return watched.expired(); }));
    EXPECT_TRUE(WaitFor([] { return Sim::CallCount("SystemList::ReleaseInstance") == 1; }));
    EXPECT_EQ(Sim::CallCount("Interface::UnregisterPnPEvent", hub), 1u);
}

// A call's share taken while the last user lets go either counts, so that the loader stays with the
// holder until the share goes, or finds no loader. A share of a loader that the holder has already
// given up would let the system list go while the call still uses the loader, and would destroy the
// loader on the calling thread, unknown to the process's end.
TEST(TARVEX2InterfaceTest, ASharedLoaderStaysWithTheHolderWhileTheShareLives) {
    SimWorld world;
    std::atomic<bool> done{false};
    std::atomic<int> shares{0};
    std::atomic<int> sharesOfARetiringLoader{0};
    std::thread caller([&] {
        while (!done) {
            const TARVEX2Interface::Share share = Holder().ShareActive();
            if (share) {
                ++shares;
                if (Holder().GetActiveLoader().expired()) {
                    ++sharesOfARetiringLoader;
                }
            }
        }
    });
    // Each round's let-go races the caller's share: a bounded stress, not a timing.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    int rounds = 0;
    while (sharesOfARetiringLoader.load() == 0 && rounds < 20000 &&
           std::chrono::steady_clock::now() < until) {
        std::shared_ptr<CTarvex2Loader> user = Holder().Connect();
        user.reset();
        Holder().Disconnect();
        ++rounds;
    }
    done = true;
    caller.join();
    EXPECT_EQ(sharesOfARetiringLoader.load(), 0) << "after " << rounds << " let-gos";
    EXPECT_GT(shares.load(), 0);
    EXPECT_TRUE(WaitFor([] { return Holder().GetActiveLoader().expired(); }));
}

}  // namespace
}  // namespace discovery_test
