#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace TARVEX2::detail {

// Counts every consumer call by name ("Device::Open") and by name and object key (a device
// id, a node name, ...), and raises an injected failure when one is armed for the call.
class Faults {
public:
    static Faults& Instance();

    // Counts the call and throws Exceptions::ErrorException when a failure is armed for it.
    void Enter(std::string_view call, std::string_view object);

    // times < 0: fail always; otherwise the next `times` calls. Empty object: any object.
    void Arm(const std::string& call, int times, const std::string& object);
    void Clear();
    uint64_t Count(const std::string& call, const std::string& object) const;
    void ResetCounts();

    struct State;

private:
    Faults() = default;
    State& state() const;
};

} // namespace TARVEX2::detail

#define TARVEX2_ENTER(call, object) ::TARVEX2::detail::Faults::Instance().Enter(call, object)
