#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace TARVEX2::detail {

// Hash and equality that let a std::string-keyed map be searched with a string_view.
struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
};

// The counts of one call name: in total and per object key. Every consumer call passes through
// here, so the total is a plain atomic and the per-object table has a lock of its own per call.
// Each counter has cache lines of its own: threads that make different calls do not share one.
class alignas(64) CallCounter {
public:
    void Count(std::string_view object)
    {
        total_.fetch_add(1, std::memory_order_relaxed);
        if (!object.empty()) // an empty object asks for the total only
            CountFor(object);
    }
    uint64_t Total() const { return total_.load(std::memory_order_relaxed); }
    uint64_t ForObject(std::string_view object) const;
    void Reset();

private:
    void CountFor(std::string_view object);

    std::atomic<uint64_t> total_{0};
    mutable std::mutex mutex_;
    std::unordered_map<std::string, uint64_t, TextHash, std::equal_to<>> perObject_;
};

// Counts every consumer call by name ("Device::Open") and by name and object key (a device
// id, a node name, ...), delays it when a slow-down is armed for it, and raises an injected
// failure when one is armed for the call.
class Faults {
public:
    static Faults& Instance();

    // The counter of a call name; it lives as long as the process (call sites keep it).
    CallCounter& Counter(std::string_view call);

    // Counts the call, sleeps when a slow-down is armed for it and throws
    // Exceptions::ErrorException when a failure is armed for it.
    void Enter(std::string_view call, std::string_view object);
    void Enter(CallCounter& counter, std::string_view call, std::string_view object)
    {
        counter.Count(object);
        if (slowedCount_.load(std::memory_order_acquire) != 0)
            DelayIfSlowed(call, object);
        if (armedCount_.load(std::memory_order_acquire) != 0)
            FailIfArmed(call, object);
    }

    // times < 0: fail always; otherwise the next `times` calls. Empty object: any object.
    void Arm(const std::string& call, int times, const std::string& object);
    // As Arm, but the calls sleep `delay` before they run; with `callingThreadOnly` only the calls
    // of the thread that arms it. Arming a call again (for that thread) replaces the slow-down.
    void ArmSlowDown(const std::string& call, std::chrono::milliseconds delay, int times, const std::string& object,
                     bool callingThreadOnly);
    // Ends every armed failure and slow-down.
    void Clear();
    uint64_t Count(const std::string& call, const std::string& object) const;
    void ResetCounts();

    struct State;

private:
    Faults() = default;
    State& state() const;
    void FailIfArmed(std::string_view call, std::string_view object);
    void DelayIfSlowed(std::string_view call, std::string_view object);

    std::atomic<std::size_t> armedCount_{0}; // armed failures (changed under the state's lock), read without it
    std::atomic<std::size_t> slowedCount_{0}; // armed slow-downs, likewise
};

} // namespace TARVEX2::detail

// `call` is a constant at each call site: the site finds its counter once.
#define TARVEX2_ENTER(call, object)                                                                         \
    do {                                                                                                    \
        static ::TARVEX2::detail::CallCounter& tarvex2CallCounter = ::TARVEX2::detail::Faults::Instance().Counter(call); \
        ::TARVEX2::detail::Faults::Instance().Enter(tarvex2CallCounter, call, object);                      \
    } while (false)
