#pragma once

// The one registration of the application's callbacks, for every dispatcher of the library: the
// event managers' dispatch threads (a camera's device-event callbacks, the camera list's
// plug-and-play callback, the watcher's forwarders of the cameras' plug-and-play callbacks), a
// camera's image-callback thread and its plug-and-play slot.
//
// The rule is one of the registry's state, not of who took a callback out. A revoke of a key (of
// every key for RevokeAll) returns once no call dispatched under that key before the revoke took
// effect runs on another thread; a replace likewise, for the calls of every callback but the one it
// registered. It does not matter who took the callback out first: another thread's revoke still
// waiting, a concurrent disable, or the process's end, which takes callbacks out without waiting.
// No call of a callback taken out starts afterwards, on any thread. A call on the revoking thread
// itself is not waited for: a revoke from inside the call returns at once. So the application may
// free the callback object once its disable, its replace or its camera's last drop has returned.
//
// For that the dispatcher looks the callback up under the lock just before each call and marks the
// call running with its key, its thread and a serial number that grows with every call. A revoke or
// replace hands out a Ticket (its keys, the serial that the next call gets at the moment it took
// effect, the callback that a replace keeps), and AwaitReturn waits until no marked call that the
// ticket covers runs on another thread, through Waits (Kind::CallbackReturn, which never gives up),
// naming the threads that run them. Calls dispatched after the ticket (of a callback registered
// later) are not waited for.
//
// During the process's end a wait lasts only until the end's deadline and gives up rather than
// close a circle (Kind::MayGiveUp): the end has one deadline for all its waits. It never waits for
// the thread that runs the end: a call in which the process exits never returns. Once the end has
// begun no callback is registered any more: a Replace with a callback changes nothing and hands out
// a refused ticket, which its owner turns into the end's error (ProcessEnd::Refuse).
//
// The lock is a leaf: nothing is called and no other lock is taken while it is held. It lives in a
// state that a running call holds, so a callback may destroy the registry's owner.

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/Locks.h"
#include "core/ThreadAnnotations.h"
#include "core/lifecycle/ProcessEnd.h"
#include "core/lifecycle/Waits.h"

template <class Callback>
class CallbackRegistry {
    struct Running;
    struct State;
    struct Unmark;

public:
    // What a revoke or a replace waits for: the calls under its key (or every key) dispatched before
    // it took effect, but those of the callback it keeps (a replace's own) or only those of one
    // callback (a revoke of a key only while it holds that callback). An empty ticket covers nothing.
    class Ticket {
    public:
        Ticket() = default;
        // The revoke or replace took a callback out of the registry (another than the one it keeps).
        bool TookOut() const { return tookOut; }
        // The registration was refused: the process's end has begun. Nothing changed.
        bool Refused() const { return refused; }

    private:
        friend class CallbackRegistry;
        bool Covers(const Running& call) const {
            return call.serial < bound && (allKeys || call.key == key) &&
                   (kept == nullptr || call.callback != kept) && (only == nullptr || call.callback == only);
        }

        std::uint64_t bound = 0;
        bool allKeys = false;
        std::string key;
        Callback* kept = nullptr;
        Callback* only = nullptr;
        bool tookOut = false;
        bool refused = false;
        // The wait may give up rather than close a circle (CallsOf).
        bool mayGiveUp = false;
    };

    CallbackRegistry() = default;
    CallbackRegistry(const CallbackRegistry&) = delete;
    CallbackRegistry& operator=(const CallbackRegistry&) = delete;

    // Replaces the key's callback (null takes it out) and waits as a revoke of the key does, but for
    // the calls of `callback` itself: registering the same callback again ends nothing. Raises the
    // end's error, registering nothing, once the process's end has begun.
    void Register(const std::string& key, Callback* callback) {
        const Ticket ticket = Replace(key, callback);
        AwaitReturn(ticket);
        if (ticket.Refused()) {
            ProcessEnd::Refuse();
        }
    }
    // Register in two steps, for an owner that replaces under a lock of its own and waits without it:
    // AwaitReturn then waits for the ticket. The first step alone already keeps every later call of
    // a replaced callback from starting. A refused ticket (the end has begun) changed nothing.
    Ticket Replace(const std::string& key, Callback* callback) {
        if (callback == nullptr) {
            return Unfile(key);
        }
        if (ProcessEnd::Begun()) {
            Ticket refusal;
            refusal.refused = true;
            return refusal;
        }
        ScopedLock<Mutex> lock(state->registryMutex);
        Ticket ticket = state->TicketFor(key);
        ticket.kept = callback;
        Callback*& filed = state->callbacks[key];
        ticket.tookOut = filed != nullptr && filed != callback;
        filed = callback;
        state->Count();
        return ticket;
    }

    // Revokes the key's callback, every callback, or the key's callback only while it is `callback`
    // (its owner's, which another owner may have replaced since), and waits for the calls that the
    // revoke covers but on this thread: those under the key, under every key, or those of `callback`
    // under the key. True when the revoke took a callback out.
    bool Revoke(const std::string& key) { return Awaited(Unfile(key)); }
    bool RevokeAll() { return Awaited(UnfileAll()); }
    bool RevokeIf(const std::string& key, Callback* callback) { return Awaited(UnfileIf(key, callback)); }

    // A revoke in two steps, for an owner that takes a callback out under a lock of its own and
    // waits without it, or that may not wait at all (the process's end waits for the thread that
    // runs the call, with a deadline). The first step alone already keeps every later call from
    // starting.
    Ticket Unfile(const std::string& key) {
        ScopedLock<Mutex> lock(state->registryMutex);
        Ticket ticket = state->TicketFor(key);
        ticket.tookOut = state->callbacks.erase(key) != 0;
        state->Count();
        return ticket;
    }
    Ticket UnfileAll() {
        ScopedLock<Mutex> lock(state->registryMutex);
        Ticket ticket = state->TicketFor(std::string());
        ticket.allKeys = true;
        ticket.tookOut = !state->callbacks.empty();
        state->callbacks.clear();
        state->Count();
        return ticket;
    }
    Ticket UnfileIf(const std::string& key, Callback* callback) {
        if (callback == nullptr) {
            return Ticket();
        }
        ScopedLock<Mutex> lock(state->registryMutex);
        Ticket ticket = state->TicketFor(key);
        ticket.only = callback;
        const auto found = state->callbacks.find(key);
        if (found != state->callbacks.end() && found->second == callback) {
            state->callbacks.erase(found);
            state->Count();
            ticket.tookOut = true;
        }
        return ticket;
    }
    // The calls of `callback` under any key dispatched so far, for an owner that frees a callback
    // object of its own, not the application's (a camera's plug-and-play slot, whichever key it was
    // filed under): its wait gives up rather than close a circle (Kind::MayGiveUp), as the library's
    // own waits do.
    Ticket CallsOf(Callback* callback) const {
        if (callback == nullptr) {
            return Ticket();
        }
        ScopedLock<Mutex> lock(state->registryMutex);
        Ticket ticket = state->TicketFor(std::string());
        ticket.allKeys = true;
        ticket.only = callback;
        ticket.mayGiveUp = true;
        return ticket;
    }

    // Returns once no call that the ticket covers runs on another thread (during the process's end:
    // see above).
    void AwaitReturn(const Ticket& ticket) const {
        if (ticket.bound == 0) {
            return;  // empty or refused
        }
        const std::shared_ptr<State> held = state;
        const std::thread::id self = std::this_thread::get_id();
        const bool ending = ProcessEnd::Begun();
        const std::thread::id exiting = ending ? ProcessEnd::ExitingThread() : std::thread::id();
        ConditionLock<Mutex> lock(held->registryMutex);
        auto callers = [&]() VIREON_REQUIRES(held->registryMutex) {
            std::vector<std::thread::id> threads;
            for (const Running& call : held->running) {
                if (call.thread != self && call.thread != exiting && ticket.Covers(call)) {
                    threads.push_back(call.thread);
                }
            }
            return threads;
        };
        const bool mayGiveUp = ending || ticket.mayGiveUp;
        Waits::Until(
            mayGiveUp ? Waits::Kind::MayGiveUp : Waits::Kind::CallbackReturn, held->registryMutex, lock.native(),
            held->returned, ProcessEnd::Deadline(),
            [&]() VIREON_REQUIRES(held->registryMutex) { return callers().empty(); }, callers);
    }

    bool Has(const std::string& key) const {
        ScopedLock<Mutex> lock(state->registryMutex);
        return state->callbacks.count(key) != 0;
    }
    // Without the lock: a poll of every image asks it (camera/CameraConnectorImages.cpp).
    bool Empty() const { return state->Filed() == 0; }

    // A call of the key's callback as registered at the Claim, marked running from the Claim until
    // the object goes: a revoke or a replace made in between waits for it as for a running call.
    // Empty when the key had no callback. Made and destroyed on the thread that makes the call.
    class Claimed {
    public:
        Claimed() = default;
        Claimed(Claimed&& other) noexcept
            : held(std::move(other.held)), callback(other.callback), serial(other.serial) {
            other.callback = nullptr;
        }
        Claimed& operator=(Claimed&& other) noexcept {
            if (this != &other) {
                Release();
                held = std::move(other.held);
                callback = other.callback;
                serial = other.serial;
                other.callback = nullptr;
            }
            return *this;
        }
        Claimed(const Claimed&) = delete;
        Claimed& operator=(const Claimed&) = delete;
        ~Claimed() { Release(); }

        explicit operator bool() const { return callback != nullptr; }
        Callback& operator*() const { return *callback; }

    private:
        friend class CallbackRegistry;
        void Release() {
            if (callback != nullptr) {
                callback = nullptr;
                // Before the state goes: the call may have destroyed the registry's owner.
                held->Returned(serial);
                held.reset();
            }
        }

        std::shared_ptr<State> held;
        Callback* callback = nullptr;
        std::uint64_t serial = 0;
    };

    // For a dispatcher that decides under a lock of its own whether a callback takes a piece of work
    // (an image of the queue, which polls take while no callback is registered): the claim and the
    // taking happen under that lock, so that each piece goes to exactly one of them. The registry's
    // lock is a leaf and may be taken under it.
    Claimed Claim(const std::string& key) {
        Claimed claimed;
        ScopedLock<Mutex> lock(state->registryMutex);
        const auto found = state->callbacks.find(key);
        if (found == state->callbacks.end()) {
            return claimed;
        }
        claimed.held = state;
        claimed.callback = found->second;
        claimed.serial = state->nextSerial++;
        state->running.push_back(Running{key, claimed.callback, std::this_thread::get_id(), claimed.serial});
        return claimed;
    }

    // For the dispatcher: calls `call(callback)` with the key's callback as registered right now,
    // marked running until it returns or raises. False, calling nothing, when the key has none.
    template <class Call>
    bool Dispatch(const std::string& key, Call&& call) {
        const Claimed claimed = Claim(key);
        if (!claimed) {
            return false;
        }
        std::forward<Call>(call)(*claimed);
        return true;
    }

private:
    struct Running {
        std::string key;
        Callback* callback;
        std::thread::id thread;
        std::uint64_t serial;
    };

    struct State {
        Mutex registryMutex;
        std::condition_variable returned;
        std::map<std::string, Callback*> callbacks VIREON_GUARDED_BY(registryMutex);
        // The number of callbacks, set with every change of them, for readers without the lock (Filed).
        std::atomic<std::size_t> filed VIREON_GUARDED_BY(registryMutex){0};
        // Calls under way; a callback may run on several threads, and a thread may nest calls.
        std::vector<Running> running VIREON_GUARDED_BY(registryMutex);
        // The serial of the next call; 0 is never given, so that a ticket bound to it covers none.
        std::uint64_t nextSerial VIREON_GUARDED_BY(registryMutex) = 1;

        // The call marked `serial` returned: takes its mark off and wakes the waits.
        void Returned(std::uint64_t serial) {
            ScopedLock<Mutex> lock(registryMutex);
            running.erase(std::find_if(running.begin(), running.end(),
                                       [serial](const Running& call) { return call.serial == serial; }));
            returned.notify_all();
        }

        // An atomic read: the lock orders only the writes.
        std::size_t Filed() const VIREON_NO_THREAD_SAFETY_ANALYSIS { return filed.load(std::memory_order_acquire); }

        void Count() VIREON_REQUIRES(registryMutex) { filed.store(callbacks.size(), std::memory_order_release); }

        // A ticket of the key that covers every call dispatched so far.
        Ticket TicketFor(const std::string& key) const VIREON_REQUIRES(registryMutex) {
            Ticket ticket;
            ticket.key = key;
            ticket.bound = nextSerial;
            return ticket;
        }
    };

    // Takes the dispatcher's mark off (State::Returned, where the analysis checks the lock).
    struct Unmark {
        State& state;
        std::uint64_t serial;
        ~Unmark() { state.Returned(serial); }
    };

    bool Awaited(const Ticket& ticket) {
        AwaitReturn(ticket);
        return ticket.TookOut();
    }

    const std::shared_ptr<State> state = std::make_shared<State>();
};
