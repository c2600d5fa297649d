/*
 * Exercises ZylEventManager and ZylEventRepeater, where each event added with AddEvent is either
 * taken by a poll with GetEvent (for any key or for one key, with a timeout) or handed to
 * callbacks on the manager's dispatch thread. A callback is registered for one key, or for every
 * key with the empty key. All EventRecorders of a test write to one CallLog, so a test can compare
 * the order of calls across callbacks, and WaitFor blocks until a count of calls or the deadline.
 * Later tests cover disabling while a callback runs, callbacks that re-enter or destroy their
 * manager, a failed thread start and repeaters that mirror a source.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <numeric>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "event_recorder.h"
#include "trace_log.h"
#include "core/ZylEventManager.h"
#include "core/ZylEventRepeater.h"
#include "vireon/ZylException.h"

namespace {

// The device timestamp is 0, so the timestamp falls back to host time. Every id defaults to 0, so
// tests that check order pass distinct ids.
std::shared_ptr<EventInternal> Event(const std::string& name, std::uint64_t id = 0) {
    return std::make_shared<EventInternal>(name, id, "dev-1", 0);
}

std::string NameOf(const std::shared_ptr<EventInternal>& event) {
    return event ? event->GetName().c_str() : "<none>";
}

class EventManagerTest : public ::testing::Test {
protected:
    // Declared before manager, so under reverse member destruction the manager goes first and
    // never outlives the log its recorders write to.
    CallLog log;
    ZylEventManager manager;
};

}  // namespace

TEST_F(EventManagerTest, PollingTakesEventsInHostTimeOrderAcrossKeys) {
    // An empty manager polled with timeout 0 returns null at once.
    EXPECT_EQ(manager.GetEvent(0), nullptr);
    manager.AddEvent(Event("B"));
    manager.AddEvent(Event("A"));
    manager.AddEvent(Event("B", 2));
    // Taking "A" by its key removes it from the any-key poll as well, so the drain below sees B
    // (0), B (2) and A (3) in the order they were added.
    EXPECT_EQ(NameOf(manager.GetEvent("A", 0)), "A");
    manager.AddEvent(Event("A", 3));
    std::vector<std::uint64_t> ids;
    while (auto event = manager.GetEvent(0)) {
        ids.push_back(event->GetId());
    }
    EXPECT_EQ(ids, (std::vector<std::uint64_t>{0, 2, 3}));
}

TEST_F(EventManagerTest, PollingWaitsForAnEventOfAnotherThread) {
    // Both pollers block before any event exists. The any-key poller gets the first event,
    // "Early", while the keyed poller skips it and waits for "Late".
    auto anyKey = std::async(std::launch::async, [&] { return manager.GetEvent(60000); });
    auto oneKey = std::async(std::launch::async, [&] { return manager.GetEvent("Late", 60000); });
    manager.AddEvent(Event("Early"));
    manager.AddEvent(Event("Late"));
    ASSERT_EQ(anyKey.wait_for(kEventDeadline), std::future_status::ready);
    ASSERT_EQ(oneKey.wait_for(kEventDeadline), std::future_status::ready);
    const std::string first = NameOf(anyKey.get());
    EXPECT_EQ(NameOf(oneKey.get()), "Late");
    EXPECT_EQ(first, "Early");
}

TEST_F(EventManagerTest, KeyWithCallbackIsNotPolled) {
    EventRecorder recorder("cb", log);
    manager.EnableEventCallback(&recorder, "ExposureEnd");
    // While the key has a callback, a keyed poll finds nothing and returns null after its timeout.
    EXPECT_EQ(manager.GetEvent("ExposureEnd", 20), nullptr);
    manager.AddEvent(Event("ExposureEnd"));
    manager.AddEvent(Event("Other"));
    EXPECT_EQ(log.WaitFor(1), (std::vector<std::string>{"cb:ExposureEnd"}));
    EXPECT_EQ(NameOf(manager.GetEvent(0)), "Other");
}

TEST_F(EventManagerTest, AllKeysCallbackRunsFirst) {
    EventRecorder all("all", log);
    EventRecorder exposure("exposure", log);
    // The empty key registers recorder "all" for every key.
    manager.EnableEventCallback(&all, "");
    manager.EnableEventCallback(&exposure, "ExposureEnd");
    manager.AddEvent(Event("ExposureEnd"));
    manager.AddEvent(Event("FrameStart"));
    manager.AddEvent(Event("ExposureEnd"));
    EXPECT_EQ(log.WaitFor(5),
              (std::vector<std::string>{"all:ExposureEnd", "exposure:ExposureEnd", "all:FrameStart",
                                        "all:ExposureEnd", "exposure:ExposureEnd"}));
}

TEST_F(EventManagerTest, QueuedEventsGoToALaterCallbackOldestFirst) {
    // Caps key E's queue at 2 before any callback exists, so events 1 to 3 leave 2 and 3 waiting.
    manager.SetEventQueueSize("E", 2);
    for (std::uint64_t id = 1; id <= 3; ++id) {
        manager.AddEvent(Event("E", id));
    }
    manager.AddEvent(Event("F"));
    std::vector<std::uint64_t> order;
    EventRecorder recorder("cb", log);
    recorder.action = [&](const Vireon::ZylEvent& event) { order.push_back(event.GetId()); };
    // Enabling the callback later hands it the queued events, oldest first, while F stays for
    // polling.
    manager.EnableEventCallback(&recorder, "E");
    // Waiting on the log orders this thread after the callback, because the action fills order
    // before log.Add and both sides lock the log's mutex.
    EXPECT_EQ(log.WaitFor(2).size(), 2u);
    EXPECT_EQ(order, (std::vector<std::uint64_t>{2, 3}));  // capacity 2: the oldest of three was dropped
    EXPECT_EQ(NameOf(manager.GetEvent(0)), "F");
}

TEST_F(EventManagerTest, DisablingEveryKeyStopsDispatchAndReturnsEventsToPolling) {
    EventRecorder a("a", log);
    EventRecorder b("b", log);
    manager.EnableEventCallback(&a, "A");
    manager.EnableEventCallback(&b, "B");
    manager.AddEvent(Event("A"));
    // Waits for the first dispatch so that the disable comes after it.
    ASSERT_EQ(log.WaitFor(1).size(), 1u);
    // The empty key removes the callbacks of every key, A and B alike, so the later events go to
    // polling.
    manager.DisableEventCallback("");
    manager.AddEvent(Event("A"));
    manager.AddEvent(Event("B"));
    EXPECT_EQ(NameOf(manager.GetEvent(0)), "A");
    EXPECT_EQ(NameOf(manager.GetEvent(0)), "B");
    EXPECT_EQ(log.Calls().size(), 1u);
}

// A ZylException thrown from a callback is traced with its description and any other throw with a
// generic line; dispatch goes on to the next event.
TEST_F(EventManagerTest, ThrowingCallbackIsTracedAndDispatchGoesOn) {
    TraceLog trace;
    EventRecorder thrower("thrower", log);
    thrower.action = [](const Vireon::ZylEvent& event) {
        if (std::string(event.GetName().c_str()) == "Bad") {
            throw Vireon::NoAccessException("Device is offline!");
        }
        if (std::string(event.GetName().c_str()) == "Worse") {
            throw 42;
        }
    };
    EventRecorder own("own", log);
    manager.EnableEventCallback(&thrower, "");
    manager.EnableEventCallback(&own, "Bad");
    manager.AddEvent(Event("Bad"));
    manager.AddEvent(Event("Worse"));
    manager.AddEvent(Event("Good"));
    // The key's own callback is skipped when the all-keys callback throws.
    EXPECT_EQ(log.WaitFor(1), (std::vector<std::string>{"thrower:Good"}));
    // Stops dispatch before the trace is read.
    manager.DisableEventCallback("");

    std::vector<TraceLog::Line> failures;
    for (const TraceLog::Line& line : trace.Lines()) {
        // Keeps only the manager's dispatch lines; the trace also holds the exception's own
        // construction lines.
        if (line.text.find("ZylEventManager::ReceiveEvents") != std::string::npos) {
            failures.push_back(line);
        }
    }
    // The first field is the trace level. The text is "vireon; <event name>; <function>;
    // <message>" and is matched word for word.
    const std::vector<TraceLog::Line> expected = {
        {4,
         "vireon; Bad; ZylEventManager::ReceiveEvents; Catched unhandled vireon exception from event "
         "callback! "
         "Message:NoAccessException: Device is offline!"},
        {4,
         "vireon; Worse; ZylEventManager::ReceiveEvents; Catched unhandled exception from event callback!"},
    };
    EXPECT_EQ(failures, expected);
}

// From inside its callback a callback may poll its manager, enable another callback and remove its
// own.
TEST_F(EventManagerTest, CallbackMayUseItsOwnManager) {
    EventRecorder later("later", log);
    EventRecorder self("self", log);
    std::shared_ptr<EventInternal> polled;
    self.action = [&](const Vireon::ZylEvent&) {
        polled = manager.GetEvent("Polled", 0);
        manager.EnableEventCallback(&later, "Later");
        manager.DisableEventCallback("Self");
    };
    manager.AddEvent(Event("Polled"));
    manager.EnableEventCallback(&self, "Self");
    manager.AddEvent(Event("Self"));
    manager.AddEvent(Event("Self"));  // after the removal: stays for polling
    manager.AddEvent(Event("Later"));
    EXPECT_EQ(log.WaitFor(2), (std::vector<std::string>{"self:Self", "later:Later"}));
    EXPECT_EQ(NameOf(polled), "Polled");
    // The second "Self" either comes after the removal or is taken for the removed callback;
    // either way it ends up here for polling.
    EXPECT_EQ(NameOf(manager.GetEvent("Self", 0)), "Self");

    // Removing the last callback from inside it ends the thread without joining itself.
    later.action = [&](const Vireon::ZylEvent&) { manager.DisableEventCallback(""); };
    manager.AddEvent(Event("Later"));
    EXPECT_EQ(log.WaitFor(3).size(), 3u);
    // The last callback removed itself, so "Later" has no callback now; the long timeout lets the
    // dispatch thread finish before the event is polled.
    manager.AddEvent(Event("Later"));
    EXPECT_EQ(NameOf(manager.GetEvent("Later", 10000)), "Later");
}

TEST_F(EventManagerTest, DisableReturnsOnlyAfterTheRunningCallback) {
    std::promise<void> entered;
    std::promise<void> release;
    std::atomic<bool> disableReturned{false};
    // Starts true, so the test fails unless the callback reaches its check.
    bool returnedWhileRunning = true;
    EventRecorder slow("slow", log);
    slow.action = [&](const Vireon::ZylEvent&) {
        entered.set_value();
        release.get_future().wait();
        // Read only after release, so a Disable that returned during the sleep shows here as true.
        returnedWhileRunning = disableReturned.load();
    };
    manager.EnableEventCallback(&slow, "E");
    manager.AddEvent(Event("E"));
    entered.get_future().wait();
    std::thread disabler([&] {
        manager.DisableEventCallback("E");
        disableReturned = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // lets a faulty Disable return early
    release.set_value();
    disabler.join();
    EXPECT_FALSE(returnedWhileRunning);
    EXPECT_EQ(log.Calls().size(), 1u);
}

// Removing one key's callback waits only for a running call of that callback: a camera that lets go
// of its plug-and-play callback is not held up by another camera's callback, which may be waiting
// for it. A removal by owner leaves a callback alone that another owner registered since.
TEST_F(EventManagerTest, DisableWaitsOnlyForARunningCallOfTheRemovedCallback) {
    std::promise<void> entered;
    std::promise<void> release;
    // The future is taken once here. Only the callback's first run waits on it.
    std::shared_future<void> released = release.get_future().share();
    EventRecorder busy("busy", log);
    EventRecorder other("other", log);
    EventRecorder replaced("replaced", log);
    // exchange lets only the first A call block; the A event added later passes straight through.
    std::atomic<bool> first{true};
    busy.action = [&](const Vireon::ZylEvent&) {
        if (first.exchange(false)) {
            entered.set_value();
            released.wait();
        }
    };
    manager.EnableEventCallback(&busy, "A");
    manager.EnableEventCallback(&other, "B");
    manager.AddEvent(Event("A"));
    entered.get_future().wait();
    std::promise<void> disabled;
    std::thread disabler([&] {
        manager.DisableEventCallback("B");
        manager.DisableEventCallbackOf("A", &replaced);  // not A's callback: nothing to remove
        disabled.set_value();
    });
    const bool returnedWhileBusy =
        disabled.get_future().wait_for(std::chrono::seconds(2)) == std::future_status::ready;
    release.set_value();
    disabler.join();
    EXPECT_TRUE(returnedWhileBusy);
    manager.AddEvent(Event("A"));
    EXPECT_EQ(log.WaitFor(2), (std::vector<std::string>{"busy:A", "busy:A"}));
    // Removing with the registered owner does remove A's callback. Both earlier A events were
    // consumed, so a poll at once finds none, and a new A is then polled.
    manager.DisableEventCallbackOf("A", &busy);
    EXPECT_EQ(NameOf(manager.GetEvent("A", 0)), "<none>");
    manager.AddEvent(Event("A"));
    EXPECT_EQ(NameOf(manager.GetEvent("A", 5000)), "A");
}

// Fifty rounds of a disable of every key racing an enable. Afterwards a plain enable must still
// give a dispatching thread.
TEST_F(EventManagerTest, OverlappingEnableAndDisableLeaveAWorkingDispatcher) {
    EventRecorder recorder("cb", log);
    for (int round = 0; round < 50; ++round) {
        std::thread disabler([&] { manager.DisableEventCallback(""); });
        std::thread enabler([&] { manager.EnableEventCallback(&recorder, "K"); });
        disabler.join();
        enabler.join();
    }
    manager.EnableEventCallback(&recorder, "K");
    manager.AddEvent(Event("K"));
    EXPECT_EQ(log.WaitFor(1), (std::vector<std::string>{"cb:K"}));
}

namespace {

// Records the ids of the events it is handed and wakes a waiter for a count.
class IdRecorder : public Vireon::ZylEventCallback {
public:
    // Called on the dispatch thread. The mutex guards ids for Ids; calls is atomic so that SpinFor
    // can read it without the lock.
    void EventCallback(const Vireon::ZylEvent& event) override {
        std::lock_guard<std::mutex> lock(mutex);
        ids.push_back(event.GetId());
        ++calls;
    }
    // Spins rather than waiting to be woken, so that its caller acts while the events still come.
    void SpinFor(std::size_t count) {
        // The deadline bounds the spin when fewer events arrive.
        const auto deadline = std::chrono::steady_clock::now() + kEventDeadline;
        while (calls.load() < count && std::chrono::steady_clock::now() < deadline) {
        }
    }
    std::vector<std::uint64_t> Ids() {
        std::lock_guard<std::mutex> lock(mutex);
        return ids;
    }

private:
    std::mutex mutex;
    std::vector<std::uint64_t> ids;
    std::atomic<std::size_t> calls{0};
};

}  // namespace

// An event that the dispatch thread took for a callback removed before its call goes back to
// polling at its place: the callback and the polls after the disable see every event once, in
// order. Long camera ids keep the dispatch thread between taking an event (which it copies) and
// looking its callback up for most of its time, where a disable meets it. The same for a repeater,
// which the camera list polls for any key.
TEST(EventManagerDisable, EventsTakenForARemovedCallbackGoBackToPollingInOrder) {
    constexpr std::uint64_t kEvents = 100;
    constexpr int kRounds = 20;
    const std::string name = "Exposure";
    // A 256 KiB camera id for each event.
    const std::string camera(256 * 1024, 'C');
    std::vector<std::uint64_t> all(kEvents);
    std::iota(all.begin(), all.end(), 0);
    // Runs once polling the source itself and once through a repeater. The repeater path polls for
    // any key.
    for (const bool repeated : {false, true}) {
        int faulty = 0;
        std::string first;
        for (int round = 0; round < kRounds; ++round) {
            ZylEventManager source;
            ZylEventRepeater repeater;
            ZylEventManager& polled = repeated ? repeater : source;
            if (repeated) {
                source.AddRepeater(&repeater);
            }
            IdRecorder callback;
            polled.EnableEventCallback(&callback, name);
            std::thread disabler([&] {
                // Moves the disable point over the rounds, from after 1 to after 5 dispatched
                // calls.
                callback.SpinFor(1 + round % 5);
                polled.DisableEventCallback(name);
            });
            for (std::uint64_t id = 0; id < kEvents; ++id) {
                source.AddEvent(std::make_shared<EventInternal>(name, id, camera, 0));
            }
            disabler.join();
            std::vector<std::uint64_t> seen = callback.Ids();
            const std::size_t called = seen.size();
            // Whatever the callback did not get must come by polling: together they must equal 0
            // to 99 exactly, so a lost, doubled or reordered event fails.
            while (seen.size() < kEvents) {
                const auto event = repeated ? polled.GetEvent(2000) : polled.GetEvent(name, 2000);
                // A timeout ends the poll, so a lost event shows as a short list rather than a
                // hang.
                if (!event) {
                    break;
                }
                seen.push_back(event->GetId());
            }
            // Only the first faulty round is described.
            if (seen != all && faulty++ == 0) {
                first = "round " + std::to_string(round) + ": " + std::to_string(called) + " called, " +
                        std::to_string(seen.size() - called) + " polled of " + std::to_string(kEvents);
                for (const std::uint64_t id : seen) {
                    first += " " + std::to_string(id);
                }
            }
            // The repeater is declared after the source and destroyed first, so the source must
            // let go of it before the round's scope ends.
            if (repeated) {
                source.RemoveRepeater(&repeater);
            }
        }
        EXPECT_EQ(faulty, 0) << (repeated ? "repeater" : "manager") << ": " << faulty << " of " << kRounds
                             << " rounds lost or reordered events; first " << first;
    }
}

namespace {

// Replaces the launchThread hook with one that throws std::system_error, as a thread start may
// when resources are short.
class UnstartableManager : public ZylEventManager {
public:
    UnstartableManager() {
        launchThread = [](OwnedThread&, std::function<void()>) {
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        };
    }
};

}  // namespace

// Enable reports the failed start as a ZylException and keeps no registration, so the E event is
// left for polling.
TEST(EventManagerStart, FailedThreadStartRaisesAndKeepsNoRegistration) {
    UnstartableManager manager;
    CallLog log;
    EventRecorder recorder("cb", log);
    try {
        manager.EnableEventCallback(&recorder, "E");
        FAIL() << "no exception";
    } catch (Vireon::ZylException& e) {
        EXPECT_STREQ(e.GetDescription(), "Could not start the event dispatch thread!");
    }
    manager.AddEvent(Event("E"));
    EXPECT_EQ(NameOf(manager.GetEvent("E", 0)), "E");
}

// A callback may destroy its own manager (the last camera object let go inside it): the dispatch
// thread cannot wait for itself and leaves without touching the destroyed manager.
TEST(EventManagerOwnDestruction, CallbackDestroysItsManager) {
    struct Case {
        const char* name;
        bool repeater;
    };
    // Each case runs 20 rounds, so that the callback's destruction meets the dispatch thread at
    // varying points.
    for (const Case& c : {Case{"manager", false}, Case{"repeater", true}}) {
        SCOPED_TRACE(c.name);
        for (int round = 0; round < 20; ++round) {
            ZylEventManager source;
            std::unique_ptr<ZylEventManager> owned;
            ZylEventRepeater* repeater = nullptr;
            if (c.repeater) {
                auto made = std::make_unique<ZylEventRepeater>();
                repeater = made.get();
                source.AddRepeater(repeater);
                owned = std::move(made);
            } else {
                owned = std::make_unique<ZylEventManager>();
            }
            CallLog log;
            EventRecorder destroying("destroying", log);
            destroying.action = [&](const Vireon::ZylEvent&) {
                // Moving owned out leaves the test's pointer null before the manager is destroyed
                // on its own dispatch thread.
                std::unique_ptr<ZylEventManager> last = std::move(owned);
                if (repeater != nullptr) {
                    source.RemoveRepeater(repeater);  // the owner's duty before destroying it
                }
                last.reset();
            };
            // The empty key registers for every key.
            owned->EnableEventCallback(&destroying, "");
            if (c.repeater) {
                source.AddEvent(Event("E"));
            } else {
                owned->AddEvent(Event("E"));
            }
            // ASSERT ends the test at the first round that fails.
            ASSERT_EQ(log.WaitFor(1), (std::vector<std::string>{"destroying:E"}));
        }
    }
}

TEST(EventRepeater, SeesEveryEventOfItsSource) {
    ZylEventManager source;
    ZylEventRepeater repeater;
    source.AddRepeater(&repeater);
    // The same repeater is added twice; the expectations below allow one delivery per event.
    source.AddRepeater(&repeater);
    CallLog log;
    EventRecorder listAll("list", log);
    // The key is the camera id "dev-A", which is the identifier that DeviceAdded events carry.
    repeater.EnableEventCallback(&listAll, "dev-A");

    // A poller of the repeater is woken by an event of a key without a callback although the
    // repeater has a callback for another key.
    auto polled = std::async(std::launch::async, [&] { return repeater.GetEvent(60000); });
    source.AddEvent(std::make_shared<EventInternal>("DeviceRemoved", 0x100000FF, "dev-B"));
    ASSERT_EQ(polled.wait_for(kEventDeadline), std::future_status::ready);
    EXPECT_EQ(NameOf(polled.get()), "DeviceRemoved");

    source.AddEvent(std::make_shared<EventInternal>("DeviceAdded", 0x10000ADD, "dev-A"));
    EXPECT_EQ(log.WaitFor(1), (std::vector<std::string>{"list:DeviceAdded"}));
    // The source keeps its own copy under the same key, besides the one it passed to the repeater.
    EXPECT_EQ(NameOf(source.GetEvent("dev-A", 0)), "DeviceAdded");  // the source keeps its own copy

    // After removal the repeater gets no more of the source's events.
    source.RemoveRepeater(&repeater);
    source.AddEvent(std::make_shared<EventInternal>("DeviceAdded", 0x10000ADD, "dev-C"));
    EXPECT_EQ(repeater.GetEvent(0), nullptr);
}
