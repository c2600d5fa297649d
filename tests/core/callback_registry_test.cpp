// The one registration of the application's callbacks (core/lifecycle/CallbackRegistry.h): a revoke, and a
// registration that replaces a callback, waits for a running call of the callback it ends on
// another thread, naming that thread in the record of waits, and returns at once inside the call; a
// dispatcher looks the callback up just before each call; a revoke by owner leaves a replacement
// alone.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "core/lifecycle/CallbackRegistry.h"
#include "core/lifecycle/Waits.h"
#include "waits_probe.h"

namespace {

using Thread = std::thread::id;

constexpr auto kLong = std::chrono::seconds(20);

// An application callback: counts its calls and runs the test's body in each.
struct Probe {
    std::function<void()> body;
    std::atomic<int> calls{0};

    void Run() {
        ++calls;
        if (body) {
            body();
        }
    }
};

using Registry = CallbackRegistry<Probe>;

bool Dispatch(Registry& registry, const std::string& key) {
    return registry.Dispatch(key, [](Probe& probe) { probe.Run(); });
}

// Runs `body` on a thread of its own. A body that never returns (a revoke waiting for its own
// thread) ends the test program: its thread still uses the test's objects.
void Within(const char* what, const std::function<void()>& body) {
    std::packaged_task<void()> task(body);
    std::future<void> done = task.get_future();
    std::thread runner(std::move(task));
    if (done.wait_for(kLong) != std::future_status::ready) {
        std::fprintf(stderr, "%s did not return\n", what);
        std::fflush(stderr);
        std::_Exit(1);
    }
    runner.join();
    done.get();
}

// Takes the place of the callback that a replace ends.
Probe& Successor() {
    static Probe successor;
    return successor;
}

// The ways to end the callback `probe` registered under "k", one row each: revokes, and
// registrations of another callback in its place.
struct RevokeCase {
    const char* name;
    std::function<bool(Registry&, Probe&)> revoke;
    bool replaces = false;  // the key has the successor afterwards
};

const std::vector<RevokeCase>& Revokes() {
    static const std::vector<RevokeCase> cases = {
        {"key", [](Registry& r, Probe&) { return r.Revoke("k"); }},
        {"all", [](Registry& r, Probe&) { return r.RevokeAll(); }},
        {"only-while-it-is-this", [](Registry& r, Probe& p) { return r.RevokeIf("k", &p); }},
        {"in-two-steps",
         [](Registry& r, Probe& p) {
             const Registry::Ticket revoked = r.UnfileIf("k", &p);
             r.AwaitReturn(revoked);
             return revoked.TookOut();
         }},
        {"replacing",
         [](Registry& r, Probe&) {
             r.Register("k", &Successor());
             return true;
         },
         true},
        {"replacing-in-two-steps",
         [](Registry& r, Probe&) {
             const Registry::Ticket replaced = r.Replace("k", &Successor());
             r.AwaitReturn(replaced);
             return replaced.TookOut();
         },
         true},
    };
    return cases;
}

std::string CaseName(const ::testing::TestParamInfo<std::size_t>& info) {
    std::string name = Revokes()[info.param].name;
    for (char& c : name) {
        c = c == '-' ? '_' : c;
    }
    return name;
}

class EveryRevoke : public ::testing::TestWithParam<std::size_t> {
protected:
    const RevokeCase& revoke = Revokes()[GetParam()];
    Registry registry;
};

// The revoke on another thread returns only after the running call, and its wait names the
// dispatching thread (the call sees the revoker waiting for it).
TEST_P(EveryRevoke, WaitsForTheRunningCallOnAnotherThread) {
    Probe busy;
    std::promise<void> entered;
    std::promise<Thread> revoker;
    std::shared_future<Thread> revokerId = revoker.get_future().share();
    std::atomic<bool> revoked{false};
    bool sawRevokerWait = false;
    bool revokedWhileRunning = true;
    busy.body = [&] {
        entered.set_value();
        sawRevokerWait = WaitsForMe(revokerId.get());
        revokedWhileRunning = revoked.load();
    };
    registry.Register("k", &busy);
    std::thread dispatcher([&] { Dispatch(registry, "k"); });
    entered.get_future().wait();
    std::thread revoking([&] {
        revoker.set_value(std::this_thread::get_id());
        EXPECT_TRUE(revoke.revoke(registry, busy));
        revoked = true;
    });
    dispatcher.join();
    revoking.join();
    EXPECT_TRUE(sawRevokerWait);
    EXPECT_FALSE(revokedWhileRunning);
    EXPECT_EQ(Dispatch(registry, "k"), revoke.replaces);
    EXPECT_EQ(busy.calls.load(), 1);
}

// Inside the call the revoke cannot wait for its own thread: it returns at once, and the callback
// is not called again.
TEST_P(EveryRevoke, InsideTheCallReturnsAtOnceAndNoCallFollows) {
    Probe self;
    bool took = false;
    self.body = [&] { took = revoke.revoke(registry, self); };
    registry.Register("k", &self);
    Within("a revoke inside the call", [&] {
        EXPECT_TRUE(Dispatch(registry, "k"));
        EXPECT_EQ(Dispatch(registry, "k"), revoke.replaces);
    });
    EXPECT_TRUE(took);
    EXPECT_EQ(self.calls.load(), 1);
}

INSTANTIATE_TEST_SUITE_P(Revokes, EveryRevoke, ::testing::Range<std::size_t>(0, 6), CaseName);

// One event goes to two callbacks in turn, the all-keys callback ("") first. The first one revokes
// the second, on its own thread or by another thread that it waits for: the second is looked up
// only just before its call and is not called for the event under way.
TEST(CallbackRegistry, CallbackRevokedDuringAnEventUnderWayIsNotCalledForIt) {
    struct Case {
        const char* name;
        bool otherThread;
        std::function<void(Registry&, Probe& second)> revoke;
    };
    const Case cases[] = {
        {"key-same-thread", false, [](Registry& r, Probe&) { r.Revoke("k"); }},
        {"key-other-thread", true, [](Registry& r, Probe&) { r.Revoke("k"); }},
        {"only-while-it-is-this-same-thread", false, [](Registry& r, Probe& p) { r.RevokeIf("k", &p); }},
        {"only-while-it-is-this-other-thread", true, [](Registry& r, Probe& p) { r.RevokeIf("k", &p); }},
        {"all-same-thread", false, [](Registry& r, Probe&) { r.RevokeAll(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Registry registry;
        Probe first;
        Probe second;
        first.body = [&] {
            if (c.otherThread) {
                std::thread other([&] { c.revoke(registry, second); });
                other.join();
            } else {
                c.revoke(registry, second);
            }
        };
        registry.Register("", &first);
        registry.Register("k", &second);
        Within("a pass over one event", [&] {
            EXPECT_TRUE(Dispatch(registry, ""));
            EXPECT_FALSE(Dispatch(registry, "k"));
        });
        EXPECT_EQ(first.calls.load(), 1);
        EXPECT_EQ(second.calls.load(), 0);
    }
}

// Calls that do not concern the running callback neither wait for it nor take it out: a revoke by
// owner after another owner replaced the callback, a revoke of another key, and registering the
// running callback again.
TEST(CallbackRegistry, RunningCallbackIsWaitedForOnlyByItsOwnRevoke) {
    struct Case {
        const char* name;
        std::function<void(Registry&, Probe& replaced, Probe& running)> act;
    };
    const Case cases[] = {
        {"only-while-it-is-the-replaced-one",
         [](Registry& r, Probe& replaced, Probe&) { EXPECT_FALSE(r.RevokeIf("k", &replaced)); }},
        {"two-steps-of-the-replaced-one",
         [](Registry& r, Probe& replaced, Probe&) {
             const Registry::Ticket revoked = r.UnfileIf("k", &replaced);
             EXPECT_FALSE(revoked.TookOut());
             r.AwaitReturn(revoked);
         }},
        {"another-key", [](Registry& r, Probe&, Probe&) { EXPECT_TRUE(r.Revoke("other")); }},
        {"registering-it-again", [](Registry& r, Probe&, Probe& running) { r.Register("k", &running); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Registry registry;
        Probe replaced;
        Probe running;
        Probe other;
        registry.Register("k", &replaced);
        registry.Register("k", &running);
        registry.Register("other", &other);
        std::promise<void> entered;
        std::promise<void> actDone;
        std::future<void> acted = actDone.get_future();
        bool actReturnedWhileRunning = false;
        running.body = [&] {
            entered.set_value();
            actReturnedWhileRunning = acted.wait_for(kLong) == std::future_status::ready;
        };
        std::thread dispatcher([&] { Dispatch(registry, "k"); });
        entered.get_future().wait();
        std::thread acting([&] {
            c.act(registry, replaced, running);
            actDone.set_value();
        });
        acting.join();
        dispatcher.join();
        EXPECT_TRUE(actReturnedWhileRunning);
        running.body = nullptr;
        EXPECT_TRUE(Dispatch(registry, "k"));
        EXPECT_EQ(replaced.calls.load(), 0);
        EXPECT_EQ(running.calls.load(), 2);
        EXPECT_EQ(other.calls.load(), 0);
    }
}

// A revoke or a replace of a key waits for the calls dispatched under that key before it took
// effect, whoever took their callback out: here another thread's revoke took it out first and is
// still waiting for the running call.
TEST(CallbackRegistry, SecondEndOfACallbackWaitsForItsRunningCall) {
    struct Case {
        const char* name;
        std::function<void(Registry&)> end;
    };
    const Case cases[] = {
        {"revoke-of-the-key", [](Registry& r) { r.Revoke("k"); }},
        {"revoke-of-all", [](Registry& r) { r.RevokeAll(); }},
        {"replace", [](Registry& r) { r.Register("k", &Successor()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Registry registry;
        Probe busy;
        std::promise<void> entered;
        std::promise<Thread> firstRevoker;
        std::shared_future<Thread> firstRevokerId = firstRevoker.get_future().share();
        std::promise<void> secondDone;
        std::future<void> secondEnded = secondDone.get_future();
        bool secondReturnedWhileRunning = true;
        std::thread second;
        busy.body = [&] {
            entered.set_value();
            // The first revoke has taken the callback out once it waits for this call.
            if (!WaitsForMe(firstRevokerId.get())) {
                ADD_FAILURE() << "the first revoke never waited";
            }
            second = std::thread([&] {
                c.end(registry);
                secondDone.set_value();
            });
            // A second end that does not wait returns well within this.
            secondReturnedWhileRunning =
                secondEnded.wait_for(std::chrono::milliseconds(300)) == std::future_status::ready;
        };
        registry.Register("k", &busy);
        std::thread dispatcher([&] { Dispatch(registry, "k"); });
        entered.get_future().wait();
        std::thread first([&] {
            firstRevoker.set_value(std::this_thread::get_id());
            registry.Revoke("k");
        });
        dispatcher.join();
        first.join();
        second.join();
        EXPECT_FALSE(secondReturnedWhileRunning);
        EXPECT_EQ(busy.calls.load(), 1);
    }
}

// A revoke waits only for the calls dispatched before it took effect: a callback registered after
// it, and busy in a call of its own, does not hold it up.
TEST(CallbackRegistry, RevokeWaitsNotForACallbackRegisteredAfterIt) {
    Registry registry;
    Probe revoked;
    Probe later;
    std::promise<void> revokedEntered;
    std::promise<bool> tookEffect;
    std::promise<Thread> revoker;
    std::shared_future<Thread> revokerId = revoker.get_future().share();
    std::promise<void> releaseRevoked;
    std::shared_future<void> revokedMayReturn = releaseRevoked.get_future().share();
    std::promise<void> laterEntered;
    std::promise<void> revokeDone;
    std::future<void> revokeEnded = revokeDone.get_future();
    bool revokeReturnedWhileLaterRuns = false;
    revoked.body = [&] {
        revokedEntered.set_value();
        // The revoke has taken effect once it waits for this call.
        tookEffect.set_value(WaitsForMe(revokerId.get()));
        revokedMayReturn.wait();
    };
    later.body = [&] {
        laterEntered.set_value();
        revokeReturnedWhileLaterRuns = revokeEnded.wait_for(kLong) == std::future_status::ready;
    };
    registry.Register("k", &revoked);
    std::thread first([&] { Dispatch(registry, "k"); });
    revokedEntered.get_future().wait();
    std::thread revoking([&] {
        revoker.set_value(std::this_thread::get_id());
        registry.Revoke("k");
        revokeDone.set_value();
    });
    EXPECT_TRUE(tookEffect.get_future().get());
    // Filed without the replace's own wait, which is for the first call.
    registry.Replace("k", &later);
    std::thread second([&] { Dispatch(registry, "k"); });
    laterEntered.get_future().wait();
    releaseRevoked.set_value();
    first.join();
    second.join();
    revoking.join();
    EXPECT_TRUE(revokeReturnedWhileLaterRuns);
    EXPECT_EQ(revoked.calls.load(), 1);
    EXPECT_EQ(later.calls.load(), 1);
}

TEST(CallbackRegistry, RegisteringReplacesTheKeysCallback) {
    Registry registry;
    Probe a;
    Probe b;
    EXPECT_TRUE(registry.Empty());
    EXPECT_FALSE(Dispatch(registry, "k"));
    registry.Register("k", &a);
    registry.Register("k", &b);
    EXPECT_TRUE(registry.Has("k"));
    EXPECT_FALSE(registry.Has(""));
    EXPECT_TRUE(Dispatch(registry, "k"));
    EXPECT_EQ(a.calls.load(), 0);
    EXPECT_EQ(b.calls.load(), 1);
    registry.Register("k", nullptr);
    EXPECT_FALSE(registry.Has("k"));
    EXPECT_TRUE(registry.Empty());
    EXPECT_FALSE(registry.Revoke("k"));
}

// A raising callback is unmarked: a later revoke on another thread does not wait for it.
TEST(CallbackRegistry, RaisingCallIsNoLongerRunning) {
    Registry registry;
    Probe raising;
    raising.body = [] { throw 7; };
    registry.Register("k", &raising);
    EXPECT_THROW(Dispatch(registry, "k"), int);
    Within("a revoke after the raising call", [&] { EXPECT_TRUE(registry.Revoke("k")); });
}

// The last camera object let go inside its own callback destroys the registry's owner: the call's
// end touches only the state the call holds.
// A dispatcher that claims a call under a lock of its own and makes it later: a revoke after the
// claim waits until the claim is let go, and a claim after the revoke is empty, so that what it
// would have taken stays with the others (the image queue's polls).
TEST(CallbackRegistry, RevokeAfterAClaimWaitsForItAndAClaimAfterARevokeIsEmpty) {
    Registry registry;
    Probe probe;
    registry.Register("k", &probe);
    Registry::Claimed claimed = registry.Claim("k");
    ASSERT_TRUE(claimed);
    std::atomic<bool> revoked{false};
    std::promise<Thread> revoker;
    std::thread revoking([&] {
        revoker.set_value(std::this_thread::get_id());
        EXPECT_TRUE(registry.Revoke("k"));
        revoked = true;
    });
    // The revoke waits, naming this thread, which holds the claim.
    EXPECT_TRUE(WaitsForMe(revoker.get_future().get()));
    const bool revokedWhileClaimed = revoked.load();
    (*claimed).Run();
    claimed = Registry::Claimed();
    revoking.join();
    EXPECT_FALSE(revokedWhileClaimed);
    EXPECT_EQ(probe.calls.load(), 1);
    EXPECT_FALSE(registry.Claim("k"));
    EXPECT_FALSE(Dispatch(registry, "k"));
}

TEST(CallbackRegistry, CallbackMayDestroyTheRegistry) {
    auto* registry = new Registry;
    Probe destroying;
    destroying.body = [&] { delete registry; };
    registry->Register("k", &destroying);
    EXPECT_TRUE(Dispatch(*registry, "k"));
    EXPECT_EQ(destroying.calls.load(), 1);
}

}  // namespace
