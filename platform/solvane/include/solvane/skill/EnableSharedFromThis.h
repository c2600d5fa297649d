#pragma once

#include <memory>

namespace solvane::skill {

// Gives an element class T shared and weak pointers of its own type. T derives from Element
// (which holds the shared ownership) and from EnableSharedFromThis<T>. Like
// std::enable_shared_from_this, valid only while a shared pointer owns the object.
template <typename T>
class EnableSharedFromThis {
public:
    std::shared_ptr<T> sharedFromThis()
    {
        T& self = static_cast<T&>(*this);
        return std::shared_ptr<T>(self.shared_from_this(), &self);
    }
    std::shared_ptr<const T> sharedFromThis() const
    {
        const T& self = static_cast<const T&>(*this);
        return std::shared_ptr<const T>(self.shared_from_this(), &self);
    }
    std::weak_ptr<T> weakFromThis() noexcept
    {
        try {
            return sharedFromThis();
        } catch (const std::bad_weak_ptr&) {
            return {};
        }
    }

protected:
    EnableSharedFromThis() = default;
    ~EnableSharedFromThis() = default;
};

} // namespace solvane::skill
