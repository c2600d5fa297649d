#pragma once

#include <solvane/Export.h>
#include <solvane/skill/Element.h>
#include <solvane/skill/ElementFactory.h>
#include <solvane/utils/json/Decoder.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace solvane::config {

// What the platform offers an element while it loads its configuration. The context of an
// element owns the synthetic children it creates: elements that the element makes for itself
// rather than from the configuration. Synthetic children are not loaded; they are realized and
// cleaned up with the other children of their parent.
class SOLVANE_PLUGIN_API Context {
public:
    struct SyntheticChild {
        const skill::Element::Class* elementClass;
        std::string name;
        std::shared_ptr<skill::Element> element;
    };

    explicit Context(skill::ElementFactory& factory) noexcept : factory_(&factory) {}
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;
    ~Context();

    // Constructs a T in the factory's storage, owned by the context under the given name.
    // A name already taken raises std::invalid_argument.
    template <typename T, typename... Args>
    std::shared_ptr<T> createSyntheticChild(const skill::Element::Class& elementClass, std::string name,
                                            Args&&... args)
    {
        checkName(name);
        std::shared_ptr<T> element = factory_->make<T>(std::forward<Args>(args)...);
        adopt(elementClass, std::move(name), element);
        return element;
    }

    skill::ElementFactory& factory() const noexcept { return *factory_; }
    const std::vector<SyntheticChild>& syntheticChildren() const noexcept { return children_; }
    // Releases the synthetic children, newest first.
    void clear() noexcept;

private:
    void checkName(const std::string& name) const;
    void adopt(const skill::Element::Class& elementClass, std::string name, std::shared_ptr<skill::Element> element);

    skill::ElementFactory* factory_;
    std::vector<SyntheticChild> children_;
};

// Rejects a configuration member the element does not know: raises
// utils::json::decoder::Exception "unknown parameter \"<name>\"" at the member's key, the name
// written as a JSON string (utils::json::decoder::quoted).
[[noreturn]] SOLVANE_PLUGIN_API void throwUnknownParameterError(std::string_view name,
                                                               const utils::json::decoder::Location& location);
[[noreturn]] SOLVANE_PLUGIN_API void throwUnknownParameterError(const utils::json::decoder::Member& member);

} // namespace solvane::config
