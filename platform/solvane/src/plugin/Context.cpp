/*
 * Keeps a configuration context's synthetic children, each an element class, a name and a shared
 * element, and raises configuration errors for unknown parameters at the key's location in the
 * JSON.
 */
#include <solvane/config/Context.h>
#include <solvane/utils/json/Decoder.h>

#include <stdexcept>

namespace solvane::config {

Context::~Context() { clear(); }

void Context::clear() noexcept
{
    // Pops from the back one at a time, so children are released newest first, the reverse of
    // their adoption order.
    while (!children_.empty()) {
        children_.pop_back();
    }
}

void Context::checkName(const std::string& name) const
{
    for (const SyntheticChild& child : children_) {
        if (child.name == name) {
            throw std::invalid_argument("synthetic child \"" + name + "\" exists already");
        }
    }
}

// Appends without looking at the name; checkName is the separate step that refuses a name already
// taken.
void Context::adopt(const skill::Element::Class& elementClass, std::string name,
                    std::shared_ptr<skill::Element> element)
{
    children_.push_back(SyntheticChild{&elementClass, std::move(name), std::move(element)});
}

void throwUnknownParameterError(std::string_view name, const utils::json::decoder::Location& location)
{
    throw utils::json::decoder::Exception("unknown parameter " + utils::json::decoder::quoted(name), location);
}

void throwUnknownParameterError(const utils::json::decoder::Member& member)
{
    throwUnknownParameterError(member.key, member.keyLocation);
}

} // namespace solvane::config
