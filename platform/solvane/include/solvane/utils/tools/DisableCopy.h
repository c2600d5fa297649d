#pragma once

namespace solvane::utils::tools {

// Base of classes whose objects have an identity and must not be copied or moved.
class DisableCopy {
protected:
    DisableCopy() = default;
    ~DisableCopy() = default;

public:
    DisableCopy(const DisableCopy&) = delete;
    DisableCopy& operator=(const DisableCopy&) = delete;
};

} // namespace solvane::utils::tools
