// Extra or changed nodes described by the control API or a JSON world.
#include <algorithm>
#include <stdexcept>
#include <unordered_set>
#include <vector>

#include "nodes/NodeMapBuilder.h"
#include "nodes/NodeText.h"
#include "world/World.h"

namespace TARVEX2::detail {

namespace {

// Accepts only the eight interface names listed; any other text, including an empty string and the
// entry name that TypeName produces, raises NodeSpecError under the "type" key.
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
    throw NodeSpecError("type", "unknown node type " + Quoted(type));
}

// The type as a world file names it: an entry is no enumeration there.
const char* TypeName(NodeType type) { return type == NodeType::EnumEntry ? "IEnumEntry" : InterfaceName(type); }

// Whether `from` holds `to` among its children, directly or through other categories.
bool Holds(NodeImpl* from, const NodeImpl* to)
{
    // Depth-first walk with an explicit stack. `seen` keeps a node reached by two paths, or one
    // already inside a cycle, from being expanded twice, so the walk ends even on a cyclic graph.
    std::vector<NodeImpl*> pending{from};
    std::unordered_set<const NodeImpl*> seen{from};
    while (!pending.empty()) {
        NodeImpl* node = pending.back();
        pending.pop_back();
        for (NodeImpl* child : node->children.Snapshot()) {
            // The target is tested before the seen check, so a child reached a second time is
            // still recognised as the target.
            if (child == to)
                return true;
            if (seen.insert(child).second)
                pending.push_back(child);
        }
    }
    return false;
}

// Adds a child unless a walk from the category would come round to it again.
void AddChild(NodeImpl& category, NodeImpl& child, const char* key)
{
    // Adding child under category would close a loop exactly when the child already reaches the
    // category, or is the category. For example, if A holds B, then making A a child of B finds B
    // under A and is refused. `key` names the spec field that the error blames.
    if (&child == &category || Holds(&child, &category))
        throw NodeSpecError(key, "category cycle: " + Quoted(category.name) + " cannot hold " + Quoted(child.name));
    category.children.Add(&child);
}

// Parses a whole-number field or raises NodeSpecError with the spec key. For example, Int("x",
// "min", "minimum") reports "bad minimum" followed by the quoted text.
int64_t Int(const std::string& text, const char* key, const char* what)
{
    int64_t v = 0;
    if (!ParseInt(text, v))
        throw NodeSpecError(key, std::string("bad ") + what + " " + Quoted(text));
    return v;
}

// Same contract as Int for real-valued fields.
double Real(const std::string& text, const char* key, const char* what)
{
    double v = 0;
    if (!ParseDouble(text, v))
        throw NodeSpecError(key, std::string("bad ") + what + " " + Quoted(text));
    return v;
}

// However much of a node description was applied, readers that keep derived settings read again.
struct ChangedOnExit {
    NodeContext* context;
    // Runs on every exit from the scope, including when a later check throws, so a half-applied
    // spec still bumps the version. A null context bumps nothing.
    ~ChangedOnExit()
    {
        if (context)
            context->version.fetch_add(1, std::memory_order_relaxed);
    }
};

// The node itself: its type, access, texts, limits, value and entries.
void DefineNode(NodeStore& store, const Sim::NodeSpec& spec)
{
    // Checked before ChangedOnExit is created, so a nameless spec leaves the version counter
    // unchanged.
    if (spec.name.empty())
        throw NodeSpecError("name", "a node needs a name");
    ChangedOnExit changed{store.Context()};
    // The type and access checks run before the node is looked up or created, so a bad type or
    // access mode leaves the store untouched.
    const NodeType type = TypeOf(spec.type);
    if (!spec.access.empty())
        if (const std::string refusal = AccessModeRefusal(spec.access); !refusal.empty())
            throw NodeSpecError("access", refusal);
    // An existing node is amended, not replaced. Its type must match, and only the fields the spec
    // fills in are overwritten.
    NodeImpl* existing = store.Find(spec.name);
    if (existing && existing->type != type)
        throw NodeSpecError("type", "node " + Quoted(spec.name) + " exists with type '" + TypeName(existing->type) +
                                        "'; the entry needs that type");
    NodeImpl& node = existing ? *existing : store.Create(spec.name, type);
    NodeMapBuilder b(store);
    // Reserves room for the old and new entries together, so a long entry list grows the storage
    // once.
    if (!spec.entries.empty())
        node.entries.Reserve(node.entries.Size() + spec.entries.size());
    // Entries are added before the value is resolved, so an enumeration value below can name an
    // entry from this same spec.
    for (const auto& [entry, value] : spec.entries)
        b.AddEntry(node, entry, value);
    if (!spec.access.empty()) {
        // "NI" and "NA" leave baseAccess as it was; they only clear implemented or available.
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
        if (!spec.min.empty()) node.intMin = Int(spec.min, "min", "minimum");
        if (!spec.max.empty()) node.intMax = Int(spec.max, "max", "maximum");
        // An increment below 1, such as "0" or "-5", is stored as 1.
        if (!spec.inc.empty()) node.intInc = std::max<int64_t>(1, Int(spec.inc, "inc", "increment"));
        if (!spec.value.empty()) {
            int64_t v = 0;
            // The representation was just taken from this spec. On an IPV4Address or MACAddress
            // node, address text is tried first; if that parse fails, or the node has another
            // representation, the value must parse as a plain integer.
            if (!(node.representation == "IPV4Address" && ParseIpv4(spec.value, v)) &&
                !(node.representation == "MACAddress" && ParseMac(spec.value, v)))
                v = Int(spec.value, "value", "value");
            node.initial.i = v;
            // The double view mirrors the integer, so readers of either field see the same number.
            node.initial.d = static_cast<double>(v);
        }
        break;
    case NodeType::Float:
        if (!spec.min.empty()) node.doubleMin = Real(spec.min, "min", "minimum");
        if (!spec.max.empty()) node.doubleMax = Real(spec.max, "max", "maximum");
        if (!spec.inc.empty()) node.doubleInc = Real(spec.inc, "inc", "increment");
        if (!spec.value.empty()) node.initial.d = Real(spec.value, "value", "value");
        break;
    case NodeType::Boolean:
        // With no value, initial.b keeps what it held before, and initial.i is re-synced to it as
        // 1 or 0.
        if (!spec.value.empty() && !ParseBool(spec.value, node.initial.b))
            throw NodeSpecError("value", "bad boolean " + Quoted(spec.value));
        node.initial.i = node.initial.b ? 1 : 0;
        break;
    case NodeType::String:
        // Set even when the value is empty, so an empty spec value clears a string's initial text,
        // unlike the other types.
        node.initial.s = spec.value;
        break;
    case NodeType::Enumeration: {
        if (!spec.value.empty()) {
            NodeImpl* entry = node.EntryByName(spec.value);
            if (!entry)
                throw NodeSpecError("value", "enumeration " + Quoted(spec.name) + " has no entry " + Quoted(spec.value));
            node.initial.i = entry->entryValue;
        } else if (NodeImpl* first = node.entries.At(0)) {
            if (!existing)
                node.initial.i = first->entryValue;
        }
        break;
    }
    case NodeType::Register:
        // Address and length are taken together only when the length is positive. A spec with
        // length 0 leaves both unchanged, even if it gives an address.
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
}

// What ties the node to other nodes, which must exist by now: its children, the nodes it
// selects and the category it joins.
void LinkNode(NodeStore& store, const Sim::NodeSpec& spec)
{
    ChangedOnExit changed{store.Context()};
    // Dereferenced without a check: in both callers here, DefineNode has already created or found
    // this node.
    NodeImpl& node = *store.Find(spec.name);
    // Children are linked one at a time. If a later child is missing or would form a cycle, the
    // children linked before it stay linked.
    for (const std::string& child : spec.children) {
        NodeImpl* c = store.Find(child);
        if (!c)
            throw NodeSpecError("children", "category child " + Quoted(child) + " not found");
        AddChild(node, *c, "children");
    }
    if (!spec.selects.empty()) {
        try {
            // The builder's std::invalid_argument is re-raised as NodeSpecError, so callers see
            // the "selects" key like any other spec error.
            NodeMapBuilder(store).Select(spec.name, spec.selects);
        } catch (const std::invalid_argument& e) {
            throw NodeSpecError("selects", e.what());
        }
    }
    if (!spec.category.empty()) {
        NodeImpl* category = store.Find(spec.category);
        // A node that exists but is not a category is reported as "not found" too.
        if (!category || category->type != NodeType::Category)
            throw NodeSpecError("category", "category " + Quoted(spec.category) + " not found");
        AddChild(*category, node, "category");
    }
}

} // namespace

// Defines and then links one spec. Its links may therefore name only nodes that already exist, or
// the node itself.
void ApplyNodeSpec(NodeStore& store, const Sim::NodeSpec& spec)
{
    DefineNode(store, spec);
    LinkNode(store, spec);
}

void ApplyNodeSpecs(NodeStore& store, const std::vector<Sim::NodeSpec>& specs)
{
    // Two passes over the whole list: every spec is defined before any is linked. A spec can
    // therefore name, as child, category or selection, a node that appears later in the list.
    for (auto* step : {&DefineNode, &LinkNode}) {
        for (std::size_t i = 0; i < specs.size(); ++i) {
            try {
                step(store, specs[i]);
            } catch (const NodeSpecError& e) {
                // Re-raised with the index of the failing spec. Specs already applied in this
                // pass, and everything done by an earlier pass, stay in place.
                throw NodeSpecError(e.Key(), e.what(), i);
            }
        }
    }
}

} // namespace TARVEX2::detail
