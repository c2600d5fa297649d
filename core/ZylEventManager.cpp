#include "core/ZylEventManager.h"

#include <chrono>
#include <system_error>

#include "core/TraceMessage.h"
#include "core/ZylEventRepeater.h"
#include "core/lifecycle/ProcessEnd.h"
#include "vireon/ZylException.h"

// Members call each other qualified: the dispatch thread must not read the vtable while a subclass
// is being destroyed around it.

namespace {

constexpr const char* kDispatchMethod = "ZylEventManager::ReceiveEvents";

void StartThread(OwnedThread& thread, std::function<void()> body) { thread.Start(std::move(body)); }

}  // namespace

ZylEventManager::ZylEventManager() : launchThread(&StartThread) {}

// Destroyed from its own callback (the last camera object let go there), the thread lets itself go
// and leaves without touching the manager (core/lifecycle/OwnedThread.h).
ZylEventManager::~ZylEventManager() { EndDispatch(); }

bool ZylEventManager::EndDispatch() {
    {
        ConditionLock<Mutex> lock(eventsMutex);
        callbacks.UnfileAll();  // the join below waits for a running call, with the end's deadline
        stop = true;
        dispatchThread.StopForGood();  // an enable from now on is refused, not revived
        dispatchCondition.notify_all();
    }
    return dispatchThread.End();
}

bool ZylEventManager::OnDispatchThread() const { return dispatchThread.IsCurrent(); }

std::shared_ptr<EventInternal> ZylEventManager::GetEvent(std::uint32_t timeoutMs) {
    ConditionLock<Mutex> lock(eventsMutex);
    if (timeoutMs != 0) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        ConditionWaitUntil(eventsMutex, lock, pollCondition, deadline, [this]() VIREON_REQUIRES(eventsMutex) {
            return ZylEventManager::HasAnyEvent(false);
        });
    }
    return ZylEventManager::PopOldestEvent(false);
}

std::shared_ptr<EventInternal> ZylEventManager::GetEvent(const std::string& key, std::uint32_t timeoutMs) {
    ConditionLock<Mutex> lock(eventsMutex);
    queues[key];
    if (timeoutMs != 0) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        ConditionWaitUntil(eventsMutex, lock, pollCondition, deadline, [this, &key]() VIREON_REQUIRES(eventsMutex) {
            return ZylEventManager::HasEvent(false, key);
        });
    }
    return ZylEventManager::PopEvent(false, key);
}

void ZylEventManager::ClearEvents() {
    ScopedLock<Mutex> lock(eventsMutex);
    heldCleared = held;
    for (auto& [key, queue] : queues) {
        queue.Clear();
    }
}

void ZylEventManager::ClearEvents(const std::string& key) {
    ScopedLock<Mutex> lock(eventsMutex);
    if (held && heldKey == key) {
        heldCleared = true;
    }
    const auto found = queues.find(key);
    if (found != queues.end()) {
        found->second.Clear();
    }
}

void ZylEventManager::EnableEventCallback(Vireon::ZylEventCallback* callback, const std::string& key) {
    CallbackTicket replaced;
    const Filing filing = File(callback, key, replaced);
    // Without the mutex: the replaced callback's running call may use this manager.
    callbacks.AwaitReturn(replaced);
    Raise(filing, key);
}

ZylEventManager::CallbackTicket ZylEventManager::FileCallback(Vireon::ZylEventCallback* callback,
                                                              const std::string& key) {
    CallbackTicket replaced;
    Raise(File(callback, key, replaced), key);
    return replaced;
}

ZylEventManager::Filing ZylEventManager::File(Vireon::ZylEventCallback* callback, const std::string& key,
                                              CallbackTicket& replaced) {
    ScopedLock<Mutex> lock(eventsMutex);
    replaced = callbacks.Replace(key, callback);
    if (replaced.Refused()) {
        return Filing::Refused;
    }
    if (stop) {
        stop = false;
        dispatchLeft.notify_all();  // a DisableEventCallback waiting for the end sees the revival
    }
    if (dispatchRunning) {
        // Also revives a thread that a concurrent DisableEventCallback is stopping.
        dispatchCondition.notify_all();  // events queued for the key are the dispatch thread's now
        return Filing::Filed;
    }
    dispatchThread.End();  // has left its loop and released the eventsMutex for good
    Filing filing = Filing::Filed;
    try {
        launchThread(dispatchThread, [this] { ZylEventManager::ReceiveEvents(); });
        if (!dispatchThread.Started()) {
            // Its owner refuses the start once the process's end has begun (or after EndDispatch,
            // which is the end's).
            filing = Filing::Refused;
        }
    } catch (...) {
        filing = Filing::Failed;  // no thread could be started: raised by Raise
    }
    if (filing == Filing::Filed) {
        dispatchRunning = true;
    } else {
        replaced = callbacks.Unfile(key);  // covers the replaced callback's calls too
    }
    return filing;
}

void ZylEventManager::Raise(Filing filing, const std::string& key) {
    if (filing == Filing::Refused) {
        ProcessEnd::Refuse();
    }
    if (filing == Filing::Failed) {
        RaiseTraced<Vireon::ZylException>("Could not start the event dispatch thread!", key,
                                          "ZylEventManager::EnableEventCallback", this);
    }
}

void ZylEventManager::DisableEventCallback(const std::string& key) { RemoveCallback(key, nullptr); }

void ZylEventManager::DisableEventCallbackOf(const std::string& key, Vireon::ZylEventCallback* callback) {
    if (callback != nullptr) {
        RemoveCallback(key, callback);
    }
}

ZylEventManager::CallbackTicket ZylEventManager::UnfileCallback(const std::string& key,
                                                                Vireon::ZylEventCallback* callback) {
    return callbacks.UnfileIf(key, callback);
}

ZylEventManager::CallbackTicket ZylEventManager::CallsOf(Vireon::ZylEventCallback* callback) const {
    return callbacks.CallsOf(callback);
}

void ZylEventManager::AwaitCalls(const CallbackTicket& ticket) {
    callbacks.AwaitReturn(ticket);
    EndIdleDispatch();
}

void ZylEventManager::RemoveCallback(const std::string& key, Vireon::ZylEventCallback* only) {
    if (only != nullptr) {
        if (!callbacks.RevokeIf(key, only)) {
            return;
        }
    } else if (key.empty()) {
        callbacks.RevokeAll();
    } else {
        callbacks.Revoke(key);
    }
    {
        // The change is the registry's. Held so that a poller between its look at the registry and
        // its sleep gets the notify.
        ScopedLock<Mutex> lock(eventsMutex);
        WakePollers();  // events of the key are the pollers' now
    }
    EndIdleDispatch();
}

void ZylEventManager::EndIdleDispatch() {
    ConditionLock<Mutex> lock(eventsMutex);
    if (!callbacks.Empty()) {
        return;
    }
    if (OnDispatchThread()) {
        stop = true;  // from a callback: the thread ends after it and is joined later
        return;
    }
    if (!dispatchRunning || ProcessEnd::Begun()) {
        return;  // once the end has begun, the thread is the end's to stop (EndDispatch)
    }
    stop = true;
    dispatchCondition.notify_all();
    const Waits::Outcome left = Waits::Until(
        Waits::Kind::MayGiveUp, eventsMutex, lock.native(), dispatchLeft, ProcessEnd::Deadline(),
        [this]() VIREON_REQUIRES(eventsMutex) { return !dispatchRunning || !stop; },
        [this] { return std::vector<std::thread::id>{dispatchThread.Id()}; });
    if (left == Waits::Outcome::Done && !dispatchRunning) {
        dispatchThread.End();
    }
}

void ZylEventManager::SetEventQueueSize(const std::string& key, std::uint32_t capacity) {
    ScopedLock<Mutex> lock(eventsMutex);
    queues[key].SetCapacity(capacity);
}

void ZylEventManager::ReceiveEvents() {
    ConditionLock<Mutex> lock(eventsMutex);
    while (true) {
        ConditionWait(eventsMutex, lock, dispatchCondition, [this]() VIREON_REQUIRES(eventsMutex) {
            return stop || ZylEventManager::HasAnyEvent(true);
        });
        if (stop) {
            break;
        }
        std::shared_ptr<EventInternal> popped;
        try {
            popped = ZylEventManager::PopOldestEvent(true);
            if (!popped) {
                continue;
            }
            const EventInternal event(*popped);
            const std::string key = event.GetIdentifier();
            heldKey = key;
            heldCleared = false;
            held = true;
            lock.unlock();
            // The all-keys callback first, then the key's own; each looked up just before its call,
            // so that one removed meanwhile (also by the other, on this thread) is not called.
            for (const std::string& slot : {std::string(), key}) {
                bool delivered = true;
                const bool called = callbacks.Dispatch(slot, [&](Vireon::ZylEventCallback& callback) {
                    {
                        // Called with it: the key's later events are the pollers' again, and a
                        // callback that disables itself may poll them.
                        ScopedLock<Mutex> handed(eventsMutex);
                        ZylEventManager::Release();
                    }
                    delivered = Deliver(event, key, callback);
                });
                if (OwnedThread::WasLetGo()) {
                    return;  // the callback destroyed this manager; nothing of it may be touched
                }
                if (called && (!delivered || key.empty())) {
                    break;  // a failed all-keys call skips the key's own; the empty key has no own
                }
            }
            lock.lock();
        } catch (...) {
            // A failure inside one pass ends only that pass.
            if (!lock.owns_lock()) {
                lock.lock();  // lock unseen: the analysis does not enter catch blocks
            }
        }
        if (held) {
            // No callback was called with it: its callback was removed after it was taken.
            if (!heldCleared) {
                queues[heldKey].GiveBack(popped);
            }
            ZylEventManager::Release();
        }
    }
    dispatchRunning = false;
    dispatchLeft.notify_all();
}

bool ZylEventManager::Deliver(const EventInternal& event, const std::string& key,
                              Vireon::ZylEventCallback& callback) {
    try {
        callback.EventCallback(event);
        return true;
    } catch (Vireon::ZylException& failure) {
        if (TraceActive()) {
            TraceMessage(4,
                         std::string("Catched unhandled vireon exception from event callback! Message:") +
                             failure.GetDescription(),
                         key, kDispatchMethod, this);
        }
    } catch (...) {
        TraceMessage(4, "Catched unhandled exception from event callback!", key, kDispatchMethod, this);
    }
    return false;
}

void ZylEventManager::AddRepeater(ZylEventRepeater* repeater) {
    ScopedLock<Mutex> lock(eventsMutex);
    repeaters.insert(repeater);
}

void ZylEventManager::RemoveRepeater(ZylEventRepeater* repeater) {
    ScopedLock<Mutex> lock(eventsMutex);
    repeaters.erase(repeater);
}

void ZylEventManager::AddEvent(const std::shared_ptr<EventInternal>& event) {
    if (!event) {
        return;
    }
    const std::string key = event->GetIdentifier();
    ScopedLock<Mutex> lock(eventsMutex);
    QueueEvent(key, event);
    for (ZylEventRepeater* repeater : repeaters) {
        repeater->RepeatEvent(event);
    }
}

void ZylEventManager::QueueEvent(const std::string& key, const std::shared_ptr<EventInternal>& event) {
    queues[key].Push(event);
    if (ZylEventManager::HasCallback(key)) {
        dispatchCondition.notify_all();
    } else {
        pollCondition.notify_all();
    }
}

bool ZylEventManager::HasCallback(const std::string& key) {
    return callbacks.Has(std::string()) || callbacks.Has(key);
}

std::shared_ptr<EventInternal> ZylEventManager::PopEvent(bool withCallback, const std::string& key) {
    if (!ZylEventManager::HasEvent(withCallback, key)) {
        return nullptr;
    }
    FixedEventQueue& queue = queues.find(key)->second;
    std::shared_ptr<EventInternal> event = queue.front();
    queue.pop();
    return event;
}

std::shared_ptr<EventInternal> ZylEventManager::PopOldestEvent(bool withCallback) {
    FixedEventQueue* oldest = nullptr;
    for (auto& [key, queue] : queues) {
        if (queue.empty() || ZylEventManager::HeldBack(key) || ZylEventManager::HasCallback(key) != withCallback) {
            continue;
        }
        // Only a strictly older event replaces the candidate: ties go to the smallest key.
        if (oldest == nullptr || queue.front()->GetHostTimestamp() < oldest->front()->GetHostTimestamp()) {
            oldest = &queue;
        }
    }
    if (oldest == nullptr) {
        return nullptr;
    }
    std::shared_ptr<EventInternal> event = oldest->front();
    oldest->pop();
    return event;
}

bool ZylEventManager::HasEvent(bool withCallback, const std::string& key) {
    const auto found = queues.find(key);
    return found != queues.end() && !found->second.empty() && !ZylEventManager::HeldBack(key) &&
           ZylEventManager::HasCallback(key) == withCallback;
}

bool ZylEventManager::HasAnyEvent(bool withCallback) {
    for (auto& [key, queue] : queues) {
        if (!queue.empty() && !ZylEventManager::HeldBack(key) && ZylEventManager::HasCallback(key) == withCallback) {
            return true;
        }
    }
    return false;
}

bool ZylEventManager::HeldBack(const std::string& key) const { return held && heldKey == key; }

void ZylEventManager::Release() {
    held = false;
    heldCleared = false;
    heldKey.clear();
    pollCondition.notify_all();
}
