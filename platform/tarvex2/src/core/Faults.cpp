/*
 * Keeps, for the whole process, the counters of every consumer call and the failures and
 * slow-downs that tests arm, all behind one lock in a State that is never destroyed. A call site
 * fetches its CallCounter once through Counter and then passes it to Enter, which counts the call,
 * sleeps when a slow-down matches and throws when a failure matches. Arm, ArmSlowDown and Clear
 * change those tables and keep the two atomic sizes equal to them, so that Enter skips the lock
 * while nothing is armed.
 */
#include "core/Faults.h"

#include <pthread.h>

#include <map>
#include <memory>
#include <new>
#include <thread>
#include <utility>

#include "tarvex2/Exceptions.h"

namespace TARVEX2::detail {

// The transparent hash finds an existing entry without building a string; a string key is made
// only on an object's first count.
void CallCounter::CountFor(std::string_view object)
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = perObject_.find(object);
    if (it == perObject_.end())
        perObject_.emplace(std::string(object), 1);
    else
        ++it->second;
}

uint64_t CallCounter::ForObject(std::string_view object) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = perObject_.find(object);
    return it == perObject_.end() ? 0 : it->second;
}

void CallCounter::Reset()
{
    std::lock_guard<std::mutex> lock(mutex_);
    total_.store(0, std::memory_order_relaxed);
    perObject_.clear();
}

struct Faults::State {
    struct Armed {
        int remaining; // < 0: always
    };
    mutable std::mutex mutex;
    std::map<std::string, std::unique_ptr<CallCounter>, std::less<>> counters;
    // Keys: "call\x1fobject"; an empty object arms the call for any object.
    std::map<std::string, Armed, std::less<>> armed;
    struct Slowed {
        std::chrono::milliseconds delay;
        int remaining; // < 0: always
    };
    // Keys: as `armed`, with the thread whose calls are slowed (the empty id: every thread).
    std::map<std::pair<std::string, std::thread::id>, Slowed> slowed;
};

Faults& Faults::Instance()
{
    // Never destroyed, as the world (every call counts itself here).
    static Faults* const faults = new Faults;
    return *faults;
}

Faults::State& Faults::state() const
{
    // Made once on first use and never freed, like Faults itself; the fork handler is therefore
    // registered only this once.
    static State* const s = [] {
        State* made = new State;
        // A child of fork has only the forking thread: the lock that another thread of the parent
        // held at the fork (a call site finding its counter) is made anew there, so that a test's
        // child can still read the counts.
        pthread_atfork(nullptr, nullptr, [] { new (&Faults::Instance().state().mutex) std::mutex; });
        return made;
    }();
    return *s;
}

namespace {
// The separator keeps "a"+"bc" apart from "ab"+"c"; an empty object gives the key that arms the
// call for any object.
std::string Key(std::string_view call, std::string_view object)
{
    std::string key(call);
    key += '\x1f';
    key += object;
    return key;
}

// A negative count fires on every call. Otherwise, with remaining 2, the call fires and drops to
// 1, fires again and reaches 0 and is erased, so a third call passes.
bool Consume(std::map<std::string, Faults::State::Armed, std::less<>>& armed, const std::string& key)
{
    auto it = armed.find(key);
    if (it == armed.end())
        return false;
    if (it->second.remaining < 0)
        return true;
    if (--it->second.remaining == 0)
        armed.erase(it);
    return true;
}
} // namespace

CallCounter& Faults::Counter(std::string_view call)
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = s.counters.find(call);
    if (it == s.counters.end())
        it = s.counters.emplace(std::string(call), std::make_unique<CallCounter>()).first;
    return *it->second;
}

void Faults::Enter(std::string_view call, std::string_view object)
{
    Enter(Counter(call), call, object);
}

void Faults::FailIfArmed(std::string_view call, std::string_view object)
{
    State& s = state();
    bool fail = false;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        // A failure armed for this object is used before one armed for any object, and only one of
        // them is consumed per call.
        fail = Consume(s.armed, Key(call, object));
        if (!fail)
            fail = Consume(s.armed, Key(call, ""));
        // Refreshed because Consume may have erased an entry; once this reaches zero, Enter stops
        // taking the lock.
        armedCount_.store(s.armed.size(), std::memory_order_release);
    }
    if (fail)
        throw Exceptions::ErrorException("injected failure", String(std::string(call)));
}

void Faults::DelayIfSlowed(std::string_view call, std::string_view object)
{
    State& s = state();
    std::chrono::milliseconds delay{0};
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        // This thread's own slow-down first, for this object first.
        auto it = s.slowed.end();
        // Looks up in this order and keeps the first hit: this thread and object, this thread and
        // any object, every thread and object, every thread and any object.
        for (const std::thread::id thread : {std::this_thread::get_id(), std::thread::id()}) {
            for (const std::string& key : {Key(call, object), Key(call, "")}) {
                if (it == s.slowed.end())
                    it = s.slowed.find({key, thread});
            }
        }
        if (it == s.slowed.end())
            return;
        delay = it->second.delay;
        // A negative count never reaches the erase; a positive one counts down and is removed when
        // it reaches zero.
        if (it->second.remaining > 0 && --it->second.remaining == 0)
            s.slowed.erase(it);
        slowedCount_.store(s.slowed.size(), std::memory_order_release);
    }
    // Outside the lock: other threads' calls go on meanwhile, as they would in a busy library.
    std::this_thread::sleep_for(delay);
}

void Faults::ArmSlowDown(const std::string& call, std::chrono::milliseconds delay, int times,
                         const std::string& object, bool callingThreadOnly)
{
    // A count of zero arms nothing and leaves any existing slow-down for that key in place.
    if (times == 0)
        return;
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    const std::thread::id thread = callingThreadOnly ? std::this_thread::get_id() : std::thread::id();
    // Assignment replaces an existing entry for the same key and thread, delay and count alike.
    s.slowed[{Key(call, object), thread}] = State::Slowed{delay, times};
    slowedCount_.store(s.slowed.size(), std::memory_order_release);
}

void Faults::Arm(const std::string& call, int times, const std::string& object)
{
    if (times == 0)
        return;
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.armed[Key(call, object)] = State::Armed{times};
    armedCount_.store(s.armed.size(), std::memory_order_release);
}

void Faults::Clear()
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.armed.clear();
    s.slowed.clear();
    armedCount_.store(0, std::memory_order_release);
    slowedCount_.store(0, std::memory_order_release);
}

uint64_t Faults::Count(const std::string& call, const std::string& object) const
{
    State& s = state();
    CallCounter* counter = nullptr;
    {
        // The pointer is taken under the lock and read outside it; counters are never erased, so
        // it stays valid.
        std::lock_guard<std::mutex> lock(s.mutex);
        auto it = s.counters.find(call);
        if (it == s.counters.end())
            return 0;
        counter = it->second.get();
    }
    return object.empty() ? counter->Total() : counter->ForObject(object);
}

void Faults::ResetCounts()
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Counters are reset in place, not removed, because call sites keep references to them.
    for (auto& entry : s.counters)
        entry.second->Reset();
}

} // namespace TARVEX2::detail
