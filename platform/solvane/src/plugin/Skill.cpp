/*
 * Supplies the default behaviour of elements and skills, and a process-wide registry of skill
 * classes. By default an Element makes no children, lists no attributes, events or tasks, gives no
 * read or write handles and is of the generic category. A DataPoint differs only in its category.
 * Element::load and Skill::loadConfig both accept only an empty configuration object. The registry
 * keeps pointers to classes under one mutex, and classes can be added to it, removed, listed,
 * found by name and counted.
 */
#include <solvane/config/Context.h>
#include <solvane/skill/DataPoint.h>
#include <solvane/skill/Element.h>
#include <solvane/skill/Skill.h>
#include <solvane/utils/json/Decoder.h>

#include <algorithm>
#include <mutex>

namespace solvane::skill {

Element::Class::~Class() = default;

Element::ConcreteClass::ConcreteClass(std::string name, utils::core::Uuid uuid, std::string description)
    : name_(std::move(name)), uuid_(uuid), description_(std::move(description))
{
}
Element::ConcreteClass::~ConcreteClass() = default;
std::string_view Element::ConcreteClass::name() const { return name_; }
const utils::core::Uuid& Element::ConcreteClass::uuid() const { return uuid_; }
std::string_view Element::ConcreteClass::description() const { return description_; }

Element::~Element() = default;
std::shared_ptr<Element> Element::createChildElement(const Class&, ElementFactory&) { return nullptr; }
bool Element::forEachAttribute(const model::ForEachAttributeFunction&) { return false; }
bool Element::forEachEvent(const model::ForEachEventFunction&) { return false; }
bool Element::forEachTask(const model::ForEachTaskFunction&) { return false; }
std::optional<data::ReadHandle> Element::makeReadHandle(const model::Attribute&) { return std::nullopt; }
std::optional<data::WriteHandle> Element::makeWriteHandle(const model::Attribute&) { return std::nullopt; }
Element::Category Element::category() const { return Category::kGeneric; }

namespace {

// An empty object passes; each member visited goes to config::throwUnknownParameterError, so a
// type that takes parameters must override its loader.
void rejectEveryMember(const utils::json::decoder::Object& object)
{
    object.forEachMember([](const utils::json::decoder::Member& member) -> bool {
        config::throwUnknownParameterError(member);
    });
}

} // namespace

void Element::load(const utils::json::decoder::Object& object, config::Context&) { rejectEveryMember(object); }
void Element::realize() {}
void Element::cleanup() {}

DataPoint::~DataPoint() = default;
Element::Category DataPoint::category() const { return Category::kDataPoint; }

Skill::Class::~Class() = default;
Skill::~Skill() = default;
void Skill::loadConfig(const utils::json::decoder::Object& object, config::Context&) { rejectEveryMember(object); }

namespace registry {

namespace {

// Holds pointers, not copies, so a class must outlive its registration until remove() is called
// for it.
struct Registry {
    std::mutex mutex;
    std::vector<const Skill::Class*> classes;
};

Registry& instance()
{
    // Built on first use, so add() works even when it is called from another file's static
    // initializer.
    static Registry registry;
    return registry;
}

} // namespace

void add(const Skill::Class& skillClass)
{
    Registry& registry = instance();
    std::lock_guard lock(registry.mutex);
    // Duplicates are judged by address: two classes with the same name are both kept, and find()
    // returns the one that was added first.
    if (std::find(registry.classes.begin(), registry.classes.end(), &skillClass) == registry.classes.end()) {
        registry.classes.push_back(&skillClass);
    }
}

void remove(const Skill::Class& skillClass) noexcept
{
    Registry& registry = instance();
    std::lock_guard lock(registry.mutex);
    std::erase(registry.classes, &skillClass);
}

std::vector<const Skill::Class*> skillClasses()
{
    Registry& registry = instance();
    std::lock_guard lock(registry.mutex);
    // Returns a copy so that the caller can iterate without holding the lock.
    return registry.classes;
}

const Skill::Class* find(std::string_view name)
{
    Registry& registry = instance();
    std::lock_guard lock(registry.mutex);
    for (const Skill::Class* skillClass : registry.classes) {
        if (skillClass->name() == name) {
            return skillClass;
        }
    }
    return nullptr;
}

std::size_t size() noexcept
{
    Registry& registry = instance();
    std::lock_guard lock(registry.mutex);
    return registry.classes.size();
}

} // namespace registry

} // namespace solvane::skill
