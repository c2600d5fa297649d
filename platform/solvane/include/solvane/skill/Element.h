#pragma once

#include <solvane/Export.h>
#include <solvane/data/ReadHandle.h>
#include <solvane/data/WriteHandle.h>
#include <solvane/model/Attribute.h>
#include <solvane/model/Visitors.h>
#include <solvane/utils/core/Uuid.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace solvane::utils::json::decoder {
class Object;
}
namespace solvane::config {
class Context;
}

namespace solvane::skill {

class ElementFactory;

// An element of the platform's model. The platform owns elements through shared pointers; it
// loads them from their configuration, realizes them, reads and writes their attributes through
// handles, runs their tasks, and cleans them up before it lets them go.
class SOLVANE_PLUGIN_API Element : public std::enable_shared_from_this<Element> {
public:
    // Describes an element class. Classes are compared by identity.
    class SOLVANE_PLUGIN_API Class {
    public:
        Class() = default;
        Class(const Class&) = delete;
        Class& operator=(const Class&) = delete;

        virtual ~Class();
        virtual std::string_view name() const = 0;
        virtual const utils::core::Uuid& uuid() const = 0;
        virtual std::string_view description() const = 0;
    };

    // An element class with fixed name, UUID and description.
    class SOLVANE_PLUGIN_API ConcreteClass final : public Class {
    public:
        ConcreteClass(std::string name, utils::core::Uuid uuid, std::string description);
        ~ConcreteClass() override;
        std::string_view name() const override;
        const utils::core::Uuid& uuid() const override;
        std::string_view description() const override;

    private:
        std::string name_;
        utils::core::Uuid uuid_;
        std::string description_;
    };

    // What kind of thing an element stands for.
    enum class Category : std::uint32_t {
        kGeneric = 0,
        kGroup = 1,
        kFunction = 2,
        kProgram = 3,
        kController = 4,
        kNetwork = 5,
        kDevice = 6,
        kDataPoint = 7,
    };

    Element() = default;
    Element(const Element&) = delete;
    Element& operator=(const Element&) = delete;

    virtual ~Element();
    // A child of the given class configured under this element, made through the factory; none
    // (the default) when the element takes no children of that class.
    virtual std::shared_ptr<Element> createChildElement(const Class& elementClass, ElementFactory& factory);
    // The default offers nothing.
    virtual bool forEachAttribute(const model::ForEachAttributeFunction& visitor);
    virtual bool forEachEvent(const model::ForEachEventFunction& visitor);
    virtual bool forEachTask(const model::ForEachTaskFunction& visitor);
    // No handle (the default) for attributes the element does not have.
    virtual std::optional<data::ReadHandle> makeReadHandle(const model::Attribute& attribute);
    virtual std::optional<data::WriteHandle> makeWriteHandle(const model::Attribute& attribute);
    // kGeneric unless overridden.
    virtual Category category() const;
    // Reads the configuration. The default accepts only an empty object and rejects any member
    // through config::throwUnknownParameterError.
    virtual void load(const utils::json::decoder::Object& object, config::Context& context);
    virtual void realize();
    virtual void cleanup();
};

} // namespace solvane::skill
