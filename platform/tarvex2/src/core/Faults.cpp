#include "core/Faults.h"

#include <map>
#include <mutex>

#include "tarvex2/Exceptions.h"

namespace TARVEX2::detail {

struct Faults::State {
    struct Armed {
        int remaining; // < 0: always
    };
    mutable std::mutex mutex;
    // Keys: "call" and "call\x1fobject".
    std::map<std::string, uint64_t, std::less<>> counts;
    std::map<std::string, Armed, std::less<>> armed;
};

Faults& Faults::Instance()
{
    static Faults faults;
    return faults;
}

Faults::State& Faults::state() const
{
    static State s;
    return s;
}

namespace {
std::string Key(std::string_view call, std::string_view object)
{
    std::string key(call);
    key += '\x1f';
    key += object;
    return key;
}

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

void Faults::Enter(std::string_view call, std::string_view object)
{
    State& s = state();
    const std::string objectKey = Key(call, object);
    bool fail = false;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        auto it = s.counts.find(call);
        if (it == s.counts.end())
            s.counts.emplace(std::string(call), 1);
        else
            ++it->second;
        ++s.counts[objectKey];
        if (!s.armed.empty()) {
            fail = Consume(s.armed, objectKey);
            if (!fail)
                fail = Consume(s.armed, Key(call, ""));
        }
    }
    if (fail)
        throw Exceptions::ErrorException("injected failure", String(std::string(call)));
}

void Faults::Arm(const std::string& call, int times, const std::string& object)
{
    if (times == 0)
        return;
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.armed[Key(call, object)] = State::Armed{times};
}

void Faults::Clear()
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.armed.clear();
}

uint64_t Faults::Count(const std::string& call, const std::string& object) const
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = object.empty() ? s.counts.find(call) : s.counts.find(Key(call, object));
    return it == s.counts.end() ? 0 : it->second;
}

void Faults::ResetCounts()
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.counts.clear();
}

} // namespace TARVEX2::detail
