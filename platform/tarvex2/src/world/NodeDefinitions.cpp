// Extra or changed nodes described by the control API or a JSON world.
#include <algorithm>
#include <stdexcept>

#include "nodes/NodeMapBuilder.h"
#include "nodes/NodeText.h"
#include "world/World.h"

namespace TARVEX2::detail {

namespace {

NodeType TypeOf(const std::string& type)
{
    if (type == "IInteger") return NodeType::Integer;
    if (type == "IFloat") return NodeType::Float;
    if (type == "IBoolean") return NodeType::Boolean;
    if (type == "IString") return NodeType::String;
    if (type == "ICommand") return NodeType::Command;
    if (type == "IEnumeration") return NodeType::Enumeration;
    if (type == "IRegister") return NodeType::Register;
    if (type == "ICategory") return NodeType::Category;
    throw std::invalid_argument("unknown node type '" + type + "'");
}

int64_t Int(const std::string& text, const char* what)
{
    int64_t v = 0;
    if (!ParseInt(text, v))
        throw std::invalid_argument(std::string("bad ") + what + " '" + text + "'");
    return v;
}

double Real(const std::string& text, const char* what)
{
    double v = 0;
    if (!ParseDouble(text, v))
        throw std::invalid_argument(std::string("bad ") + what + " '" + text + "'");
    return v;
}

} // namespace

void ApplyNodeSpec(NodeStore& store, const Sim::NodeSpec& spec)
{
    if (spec.name.empty())
        throw std::invalid_argument("a node needs a name");
    // However much of the node description was applied, readers that keep derived settings read again.
    struct ChangedOnExit {
        NodeContext* context;
        ~ChangedOnExit()
        {
            if (context)
                context->version.fetch_add(1, std::memory_order_relaxed);
        }
    } changed{store.Context()};
    const NodeType type = TypeOf(spec.type);
    NodeImpl* existing = store.Find(spec.name);
    if (existing && existing->type != type)
        throw std::invalid_argument("node '" + spec.name + "' exists with another type");
    NodeImpl& node = existing ? *existing : store.Create(spec.name, type);
    NodeMapBuilder b(store);
    for (const auto& [entry, value] : spec.entries)
        b.AddEntry(spec.name, entry, value);
    if (!spec.access.empty()) {
        if (spec.access == "NI")
            node.implemented = false;
        else if (spec.access == "NA")
            node.available = false;
        else
            node.baseAccess = spec.access;
    }
    if (!spec.description.empty()) node.description = spec.description;
    if (!spec.displayName.empty()) node.displayName = spec.displayName;
    if (!spec.visibility.empty()) node.visibility = spec.visibility;
    if (!spec.representation.empty()) node.representation = spec.representation;
    if (!spec.unit.empty()) node.unit = spec.unit;
    switch (type) {
    case NodeType::Integer:
        if (!spec.min.empty()) node.intMin = Int(spec.min, "minimum");
        if (!spec.max.empty()) node.intMax = Int(spec.max, "maximum");
        if (!spec.inc.empty()) node.intInc = std::max<int64_t>(1, Int(spec.inc, "increment"));
        if (!spec.value.empty()) {
            int64_t v = 0;
            if (!(node.representation == "IPV4Address" && ParseIpv4(spec.value, v)) &&
                !(node.representation == "MACAddress" && ParseMac(spec.value, v)))
                v = Int(spec.value, "value");
            node.initial.i = v;
            node.initial.d = static_cast<double>(v);
        }
        break;
    case NodeType::Float:
        if (!spec.min.empty()) node.doubleMin = Real(spec.min, "minimum");
        if (!spec.max.empty()) node.doubleMax = Real(spec.max, "maximum");
        if (!spec.inc.empty()) node.doubleInc = Real(spec.inc, "increment");
        if (!spec.value.empty()) node.initial.d = Real(spec.value, "value");
        break;
    case NodeType::Boolean:
        if (!spec.value.empty() && !ParseBool(spec.value, node.initial.b))
            throw std::invalid_argument("bad boolean '" + spec.value + "'");
        node.initial.i = node.initial.b ? 1 : 0;
        break;
    case NodeType::String:
        node.initial.s = spec.value;
        break;
    case NodeType::Enumeration: {
        if (!spec.value.empty()) {
            NodeImpl* entry = node.EntryByName(spec.value);
            if (!entry)
                throw std::invalid_argument("enumeration '" + spec.name + "' has no entry '" + spec.value + "'");
            node.initial.i = entry->entryValue;
        } else if (NodeImpl* first = node.entries.At(0)) {
            if (!existing)
                node.initial.i = first->entryValue;
        }
        break;
    }
    case NodeType::Register:
        if (spec.length > 0) {
            node.address = spec.address;
            node.length = spec.length;
        }
        break;
    default:
        break;
    }
    // The node's values restart from the initial value.
    if (!spec.value.empty() && type != NodeType::Register)
        node.SetRaw(node.initial);
    for (const std::string& child : spec.children) {
        NodeImpl* c = store.Find(child);
        if (!c)
            throw std::invalid_argument("category child '" + child + "' not found");
        node.children.Add(c);
    }
    if (!spec.selects.empty())
        b.Select(spec.name, spec.selects);
    if (!spec.category.empty()) {
        NodeImpl* category = store.Find(spec.category);
        if (!category || category->type != NodeType::Category)
            throw std::invalid_argument("category '" + spec.category + "' not found");
        category->children.Add(&node);
    }
}

} // namespace TARVEX2::detail
