#pragma once

#include <solvane/Export.h>
#include <solvane/skill/Element.h>
#include <solvane/utils/core/Uuid.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace solvane::skill {

// A skill: what a plug-in adds to the platform. It creates the top-level elements of its
// element classes.
class SOLVANE_PLUGIN_API Skill {
public:
    using ForEachElementClassFunction = std::function<bool(const Element::Class& elementClass)>;

    // Describes a skill class. A plug-in defines one static ConcreteClass object per skill;
    // constructing it registers the skill with the platform, destroying it (at unload) removes it.
    class SOLVANE_PLUGIN_API Class {
    public:
        Class() = default;
        Class(const Class&) = delete;
        Class& operator=(const Class&) = delete;

        virtual ~Class();
        virtual std::string_view name() const = 0;
        virtual const utils::core::Uuid& uuid() const = 0;
        // Calls the visitor once per element class, in the skill's order; the visitor's answer
        // does not stop the walk.
        virtual void forEachElementClass(const ForEachElementClassFunction& visitor) const = 0;
        // A new skill object, owned by the caller.
        virtual std::unique_ptr<Skill> createSkill() const = 0;
    };

    template <typename SkillType>
    class ConcreteClass;

    Skill() = default;
    Skill(const Skill&) = delete;
    Skill& operator=(const Skill&) = delete;

    virtual ~Skill();
    // Reads the skill's own configuration; the default accepts only an empty object.
    virtual void loadConfig(const utils::json::decoder::Object& object, config::Context& context);
    // A top-level element of the class, made through the factory; none for classes the skill
    // does not create at top level.
    virtual std::shared_ptr<Element> createElement(const Element::Class& elementClass, ElementFactory& factory) = 0;
};

// Registration of skill classes with the platform. Thread-safe.
namespace registry {

SOLVANE_PLUGIN_API void add(const Skill::Class& skillClass);
SOLVANE_PLUGIN_API void remove(const Skill::Class& skillClass) noexcept;
// The registered classes in order of registration.
SOLVANE_PLUGIN_API std::vector<const Skill::Class*> skillClasses();
SOLVANE_PLUGIN_API const Skill::Class* find(std::string_view name);
SOLVANE_PLUGIN_API std::size_t size() noexcept;

} // namespace registry

template <typename SkillType>
class Skill::ConcreteClass final : public Skill::Class {
public:
    ConcreteClass(std::string name, utils::core::Uuid uuid, std::initializer_list<const Element::Class*> elementClasses)
        : name_(std::move(name)), uuid_(uuid), elementClasses_(elementClasses)
    {
        registry::add(*this);
    }
    ~ConcreteClass() override { registry::remove(*this); }

    std::string_view name() const override { return name_; }
    const utils::core::Uuid& uuid() const override { return uuid_; }
    void forEachElementClass(const ForEachElementClassFunction& visitor) const override
    {
        for (const Element::Class* elementClass : elementClasses_) {
            visitor(*elementClass);
        }
    }
    std::unique_ptr<Skill> createSkill() const override { return std::make_unique<SkillType>(); }

private:
    std::string name_;
    utils::core::Uuid uuid_;
    std::vector<const Element::Class*> elementClasses_;
};

} // namespace solvane::skill
