#pragma once

// The one registration of the application's callbacks, for every dispatcher of the library: the
// event managers' dispatch threads (a camera's device-event and plug-and-play callbacks, the camera
// list's plug-and-play callback) and a camera's image-callback thread.
//
// Once a revoke returns, no call of a revoked callback starts, on any thread, and none still runs
// but on the revoking thread itself: a revoke from inside the call returns at once, since it cannot
// wait for its own thread. So the application may free the callback object after its disable or
// its camera's last drop. For that the dispatcher looks the callback up under the lock just before
// each call and marks the call running (callback and thread) until it returns; a revoke takes the
// callback out under the lock and then waits for its marked calls on other threads through Waits
// (Kind::CallbackReturn, which never gives up), naming the threads that run them.
//
// A replace ends the replaced callback's life as a revoke does: the registration that replaces it
// waits for its running calls on other threads, so the replaced object may go once the enable has
// returned (from inside the replaced call, the enable returns at once).
//
// During the process's end a revoke waits only until the end's deadline and gives up rather than
// close a circle (Kind::MayGiveUp): the end has one deadline for all its waits. It never waits for
// the thread that runs the end: a call in which the process exits never returns.
//
// The lock is a leaf: nothing is called and no other lock is taken while it is held. It lives in a
// state that a running call holds, so a callback may destroy the registry's owner.

#include <algorithm>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/lifecycle/ProcessEnd.h"
#include "core/lifecycle/Waits.h"

template <class Callback>
class CallbackRegistry {
public:
    // The callbacks that a revoke took out, for the wait for their running calls.
    using Revoked = std::vector<Callback*>;

    CallbackRegistry() = default;
    CallbackRegistry(const CallbackRegistry&) = delete;
    CallbackRegistry& operator=(const CallbackRegistry&) = delete;

    // Replaces the key's callback (null takes it out) and waits for the running calls of the
    // replaced one, as a revoke does. Registering the same callback again ends nothing.
    void Register(const std::string& key, Callback* callback) { AwaitReturn(Replace(key, callback)); }
    // Register in two steps, for an owner that replaces under a lock of its own and waits without it:
    // the replaced callback, whose calls AwaitReturn then waits for. The first step alone already
    // keeps every later call of it from starting.
    Revoked Replace(const std::string& key, Callback* callback) {
        std::lock_guard<std::mutex> lock(state->mutex);
        const auto found = state->callbacks.find(key);
        if (callback == nullptr) {
            return state->Take(found, nullptr);
        }
        if (found == state->callbacks.end()) {
            state->callbacks.emplace(key, callback);
            return {};
        }
        Callback* const replaced = std::exchange(found->second, callback);
        return replaced == callback ? Revoked() : Revoked{replaced};
    }

    // Revokes the key's callback, every callback, or the key's callback only while it is `callback`
    // (its owner's, which another owner may have replaced since), and waits for their running calls
    // but on this thread. True when one was registered.
    bool Revoke(const std::string& key) { return Awaited(Unfile(key)); }
    bool RevokeAll() { return Awaited(UnfileAll()); }
    bool RevokeIf(const std::string& key, Callback* callback) { return Awaited(UnfileIf(key, callback)); }

    // A revoke in two steps, for an owner that takes a callback out under a lock of its own and
    // waits without it, or that may not wait at all (the process's end waits for the thread that
    // runs the call, with a deadline). The first step alone already keeps every later call from
    // starting.
    Revoked Unfile(const std::string& key) {
        std::lock_guard<std::mutex> lock(state->mutex);
        return state->Take(state->callbacks.find(key), nullptr);
    }
    Revoked UnfileAll() {
        std::lock_guard<std::mutex> lock(state->mutex);
        Revoked revoked;
        for (const auto& entry : state->callbacks) {
            revoked.push_back(entry.second);
        }
        state->callbacks.clear();
        return revoked;
    }
    Revoked UnfileIf(const std::string& key, Callback* callback) {
        std::lock_guard<std::mutex> lock(state->mutex);
        return callback == nullptr ? Revoked() : state->Take(state->callbacks.find(key), callback);
    }
    // Returns once no call of a revoked callback runs on another thread (during the process's end:
    // see above).
    void AwaitReturn(const Revoked& revoked) const {
        if (revoked.empty()) {
            return;
        }
        const std::shared_ptr<State> held = state;
        const std::thread::id self = std::this_thread::get_id();
        const bool ending = ProcessEnd::Begun();
        const std::thread::id exiting = ending ? ProcessEnd::ExitingThread() : std::thread::id();
        std::unique_lock<std::mutex> lock(held->mutex);
        auto callers = [&] {
            std::vector<std::thread::id> threads;
            for (const Running& call : held->running) {
                if (call.thread != self && call.thread != exiting &&
                    std::find(revoked.begin(), revoked.end(), call.callback) != revoked.end()) {
                    threads.push_back(call.thread);
                }
            }
            return threads;
        };
        Waits::Until(ending ? Waits::Kind::MayGiveUp : Waits::Kind::CallbackReturn, lock, held->returned,
                     ProcessEnd::Deadline(), [&] { return callers().empty(); }, callers);
    }

    bool Has(const std::string& key) const {
        std::lock_guard<std::mutex> lock(state->mutex);
        return state->callbacks.count(key) != 0;
    }
    bool Empty() const {
        std::lock_guard<std::mutex> lock(state->mutex);
        return state->callbacks.empty();
    }

    // For the dispatcher: calls `call(callback)` with the key's callback as registered right now,
    // marked running until it returns or raises. False, calling nothing, when the key has none.
    template <class Call>
    bool Dispatch(const std::string& key, Call&& call) {
        const std::shared_ptr<State> held = state;
        Callback* callback;
        {
            std::lock_guard<std::mutex> lock(held->mutex);
            const auto found = held->callbacks.find(key);
            if (found == held->callbacks.end()) {
                return false;
            }
            callback = found->second;
            held->running.push_back(Running{callback, std::this_thread::get_id()});
        }
        const Unmark unmark{*held, callback};
        std::forward<Call>(call)(*callback);
        return true;
    }

private:
    struct Running {
        Callback* callback;
        std::thread::id thread;
    };

    struct State {
        std::mutex mutex;
        std::condition_variable returned;
        std::map<std::string, Callback*> callbacks;
        // Calls under way; a callback may run on several threads, and a thread may nest calls.
        std::vector<Running> running;

        // Under the mutex: takes `found` out unless it is not `only` (when given).
        Revoked Take(typename std::map<std::string, Callback*>::iterator found, Callback* only) {
            if (found == callbacks.end() || (only != nullptr && found->second != only)) {
                return {};
            }
            Revoked revoked{found->second};
            callbacks.erase(found);
            return revoked;
        }
    };

    // Takes the dispatcher's mark off, its innermost one first, and wakes the revokes.
    struct Unmark {
        State& state;
        Callback* callback;
        ~Unmark() {
            const std::thread::id self = std::this_thread::get_id();
            std::lock_guard<std::mutex> lock(state.mutex);
            for (auto call = state.running.rbegin(); call != state.running.rend(); ++call) {
                if (call->callback == callback && call->thread == self) {
                    state.running.erase(std::next(call).base());
                    break;
                }
            }
            state.returned.notify_all();
        }
    };

    bool Awaited(const Revoked& revoked) {
        AwaitReturn(revoked);
        return !revoked.empty();
    }

    const std::shared_ptr<State> state = std::make_shared<State>();
};
