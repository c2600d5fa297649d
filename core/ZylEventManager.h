#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "core/EventInternal.h"
#include "core/FixedEventQueue.h"
#include "core/Locks.h"
#include "core/ThreadAnnotations.h"
#include "core/lifecycle/CallbackRegistry.h"
#include "core/lifecycle/OwnedThread.h"
#include "vireon/ZylEventCallback.h"

class ZylEventRepeater;

// Store between event sources and the application: one bounded queue per key (the event name, or a
// device id), polled with a time-out or delivered by a dispatch thread to callbacks registered per key.
// The empty key registers a callback for every key; a key "has a callback" when it or the empty key
// has one. Events of keys with a callback belong to the dispatch thread, the others to pollers.
//
// Callbacks run one at a time, oldest event first, the all-keys callback before the key's own one.
// Their registration and its life are the CallbackRegistry's: each is looked up just before its
// call, and a removal or a replace of a key waits for the calls under that key that began before it
// (but on the dispatch thread), whoever took their callback out. An event that the dispatch thread
// took while its key had a callback, and that no callback was called with because a removal came
// between, goes back to the front of its queue for the pollers: no event is lost at a removal. While
// the dispatch thread holds such an event, polls do not take the events of its key, so that they
// come in order.
// They run without the mutex, so a callback may poll, register or unregister on its own manager.
class ZylEventManager {
public:
    using CallbackTicket = CallbackRegistry<Vireon::ZylEventCallback>::Ticket;

    ZylEventManager();
    ZylEventManager(const ZylEventManager&) = delete;
    ZylEventManager& operator=(const ZylEventManager&) = delete;
    // Removes every callback and ends the dispatch thread. The owner removes a repeater from its
    // source manager before destroying either.
    virtual ~ZylEventManager();

    // At the process's end: removes every callback and ends the dispatch thread for good, with the
    // end's deadline (core/lifecycle/OwnedThread.h); false when it was let go instead of joined.
    bool EndDispatch();

    // Oldest event of all keys without a callback; empty when none came within timeoutMs.
    virtual std::shared_ptr<EventInternal> GetEvent(std::uint32_t timeoutMs);
    // Oldest event of key; a key with a callback never yields one here.
    virtual std::shared_ptr<EventInternal> GetEvent(const std::string& key, std::uint32_t timeoutMs);
    virtual void ClearEvents();
    virtual void ClearEvents(const std::string& key);
    // Replaces the key's callback and starts the dispatch thread if none runs; waits for the running
    // calls of the replaced one as a removal does. Once the process's end has begun it raises the
    // end's NoAccessException (ProcessEnd::Refuse) and registers nothing; when the thread could not
    // be started, ZylException "Could not start the event dispatch thread!", and the key keeps no
    // callback.
    virtual void EnableEventCallback(Vireon::ZylEventCallback* callback, const std::string& key);
    // EnableEventCallback without its wait, for an owner that files a callback object of its own
    // under a lock of its own (a camera's plug-and-play forwarder): raises as EnableEventCallback
    // does, and hands out the ticket of the callback it replaced.
    CallbackTicket FileCallback(Vireon::ZylEventCallback* callback, const std::string& key);
    // The empty key removes every callback; with none left the dispatch thread ends.
    virtual void DisableEventCallback(const std::string& key);
    // Removes the key's callback only while it is `callback` (one that its owner registered and
    // that another owner may have replaced since), as DisableEventCallback does.
    void DisableEventCallbackOf(const std::string& key, Vireon::ZylEventCallback* callback);
    // DisableEventCallbackOf in two steps, for an owner that removes under a lock of its own and
    // waits without it: UnfileCallback removes at once, and no call of the callback starts
    // afterwards; AwaitCalls then waits for the ticket's calls as DisableEventCallback does and
    // ends the dispatch thread once no callback is left.
    CallbackTicket UnfileCallback(const std::string& key, Vireon::ZylEventCallback* callback);
    void AwaitCalls(const CallbackTicket& ticket);
    // The calls of `callback` under any key so far, for AwaitCalls: its owner frees it afterwards.
    CallbackTicket CallsOf(Vireon::ZylEventCallback* callback) const;
    virtual void SetEventQueueSize(const std::string& key, std::uint32_t capacity);
    // Body of the dispatch thread.
    virtual void ReceiveEvents();
    virtual void AddRepeater(ZylEventRepeater* repeater);
    virtual void RemoveRepeater(ZylEventRepeater* repeater);
    // Queues the event under its key, wakes its consumer and hands it to every repeater.
    virtual void AddEvent(const std::shared_ptr<EventInternal>& event);
    virtual bool HasCallback(const std::string& key) VIREON_REQUIRES(eventsMutex);
    virtual std::shared_ptr<EventInternal> PopEvent(bool withCallback, const std::string& key)
        VIREON_REQUIRES(eventsMutex);
    virtual std::shared_ptr<EventInternal> PopOldestEvent(bool withCallback) VIREON_REQUIRES(eventsMutex);
    virtual bool HasEvent(bool withCallback, const std::string& key) VIREON_REQUIRES(eventsMutex);
    virtual bool HasAnyEvent(bool withCallback) VIREON_REQUIRES(eventsMutex);

protected:
    // Starts `body` on `thread`; replaceable so that a failing start can be shown.
    using ThreadLauncher = std::function<void(OwnedThread& thread, std::function<void()> body)>;

    // Queues the event under key and wakes the dispatch thread or the pollers, whichever owns the key.
    void QueueEvent(const std::string& key, const std::shared_ptr<EventInternal>& event)
        VIREON_REQUIRES(eventsMutex);

    // The queues, the repeaters and the dispatch thread's run. A source manager's is taken before its
    // repeaters' (ZylEventRepeater::RepeatEvent).
    Mutex eventsMutex;
    std::condition_variable pollCondition;
    // Under the lock, so that a poller between its look and its sleep gets the notify.
    void WakePollers() VIREON_REQUIRES(eventsMutex) { pollCondition.notify_all(); }
    std::condition_variable dispatchCondition;
    OwnedThread dispatchThread;
    bool stop VIREON_GUARDED_BY(eventsMutex) = false;
    CallbackRegistry<Vireon::ZylEventCallback> callbacks;
    std::map<std::string, FixedEventQueue> queues VIREON_GUARDED_BY(eventsMutex);
    std::set<ZylEventRepeater*> repeaters VIREON_GUARDED_BY(eventsMutex);
    ThreadLauncher launchThread;

private:
    enum class Filing { Filed, Refused, Failed };
    // Replaces the key's callback and starts the dispatch thread if none runs; `replaced` is what a
    // wait for the replaced callback covers. A refused or failed start leaves the key without one.
    Filing File(Vireon::ZylEventCallback* callback, const std::string& key, CallbackTicket& replaced);
    // Raises the error of a filing that was refused (the end's) or failed.
    void Raise(Filing filing, const std::string& key);
    bool OnDispatchThread() const;
    // Removes the key's callback (every callback for the empty key), only while it is `only` unless
    // that is null, and waits as DisableEventCallback describes.
    void RemoveCallback(const std::string& key, Vireon::ZylEventCallback* only);
    // Once no callback is left: ends the dispatch thread, or lets it end after the callback that
    // runs on it now. Once the process's end has begun it leaves the thread to EndDispatch.
    void EndIdleDispatch();
    // Calls the callback and traces what it raised; false when it raised.
    bool Deliver(const EventInternal& event, const std::string& key, Vireon::ZylEventCallback& callback);

    // The dispatch thread is running ReceiveEvents and has not left its loop.
    bool dispatchRunning VIREON_GUARDED_BY(eventsMutex) = false;
    // The key of the event that the dispatch thread took and has not yet called a callback with;
    // `held` is false when it holds none. `heldCleared`: a ClearEvents of that key came meanwhile,
    // so the event is not given back.
    bool held VIREON_GUARDED_BY(eventsMutex) = false;
    bool heldCleared VIREON_GUARDED_BY(eventsMutex) = false;
    std::string heldKey VIREON_GUARDED_BY(eventsMutex);
    // Whether the key's events wait for the dispatch thread's held event to be given back or called.
    bool HeldBack(const std::string& key) const VIREON_REQUIRES(eventsMutex);
    // The dispatch thread no longer holds an event: it called a callback with it, or gives it back.
    void Release() VIREON_REQUIRES(eventsMutex);
    // Signals that the dispatch thread left its loop, or that a stop was revoked.
    std::condition_variable dispatchLeft;
};
