/*
 * Builds a module's node tree on a NodeStore. Each typed maker creates a node through the store,
 * or gets back the existing node of that name, then sets its initial value and limits and files it
 * under the current category through Place. Category changes which node later nodes are filed
 * under. Select links a selector and the nodes it selects in both directions, after refusing any
 * link that would close a cycle. Enumeration entries are made through the store outside the
 * top-level map, and Node turns a name into a node or throws std::invalid_argument.
 */
#include "nodes/NodeMapBuilder.h"

#include <unordered_set>
#include <vector>

#include <stdexcept>

#include "nodes/NodeText.h"

namespace TARVEX2::detail {

// Create returns the existing node when a name is reused, so a maker called with the current
// category's name gets the category back; the check keeps it out of its own children. With no
// current category the node is only in the top-level map, and children.Add ignores a name that is
// already there.
NodeImpl& NodeMapBuilder::Place(NodeImpl& node)
{
    if (category_ && category_ != &node)
        category_->children.Add(&node);
    return node;
}

// Category does not go through Place. Without `nested`, the new category starts its own top-level
// group and is not put under the previous one. Either way it stays current until EndCategory or
// the next Category call.
NodeImpl& NodeMapBuilder::Category(const std::string& name, bool nested)
{
    NodeImpl& node = store_.Create(name, NodeType::Category);
    if (nested && category_)
        category_->children.Add(&node);
    category_ = &node;
    return node;
}

NodeImpl& NodeMapBuilder::Integer(const std::string& name, int64_t value, int64_t min, int64_t max, int64_t inc)
{
    NodeImpl& node = store_.Create(name, NodeType::Integer);
    node.initial.i = value;
    // Keeps the double field equal to the integer, so the same NodeValue can be read either way.
    node.initial.d = static_cast<double>(value);
    node.intMin = min;
    node.intMax = max;
    // An increment of 0 or below becomes 1 (inc -5 gives intInc 1), so every integer node keeps a
    // step of at least 1.
    node.intInc = inc < 1 ? 1 : inc;
    return Place(node);
}

NodeImpl& NodeMapBuilder::Float(const std::string& name, double value, double min, double max, const std::string& unit)
{
    NodeImpl& node = store_.Create(name, NodeType::Float);
    node.initial.d = value;
    node.doubleMin = min;
    node.doubleMax = max;
    node.unit = unit;
    return Place(node);
}

NodeImpl& NodeMapBuilder::Boolean(const std::string& name, bool value)
{
    NodeImpl& node = store_.Create(name, NodeType::Boolean);
    node.initial.b = value;
    // The integer field mirrors the flag as 1 or 0 next to `b`.
    node.initial.i = value ? 1 : 0;
    node.representation = "Boolean";
    return Place(node);
}

NodeImpl& NodeMapBuilder::Text(const std::string& name, const std::string& value, const std::string& access)
{
    NodeImpl& node = store_.Create(name, NodeType::String);
    node.initial.s = value;
    node.baseAccess = access;
    return Place(node);
}

NodeImpl& NodeMapBuilder::Command(const std::string& name, std::function<void()> action)
{
    NodeImpl& node = store_.Create(name, NodeType::Command);
    node.command = std::move(action);
    return Place(node);
}

NodeImpl& NodeMapBuilder::Enumeration(const std::string& name, const EntryList& entries, const std::string& current)
{
    NodeImpl& node = store_.Create(name, NodeType::Enumeration);
    // Entries are added before `current` is looked up, so `current` may name any of them. A
    // repeated entry name keeps its first value: {{"A",1},{"A",2}} with current "A" gives an
    // initial value of 1.
    for (const auto& [entry, value] : entries)
        AddEntry(node, entry, value);
    NodeImpl* initial = node.EntryByName(current);
    if (!initial)
        throw std::invalid_argument("enumeration " + Quoted(name) + " has no entry " + Quoted(current));
    node.initial.i = initial->entryValue;
    return Place(node);
}

NodeImpl& NodeMapBuilder::AddEntry(const std::string& enumeration, const std::string& entry, int64_t value)
{
    return AddEntry(Node(enumeration), entry, value);
}

NodeImpl& NodeMapBuilder::AddEntry(NodeImpl& node, const std::string& entry, int64_t value)
{
    // CreateEntry returns null for a duplicate name. That result is dropped, so the enumeration is
    // returned either way.
    store_.CreateEntry(node, entry, value); // an entry of that name keeps its first value
    return node;
}

NodeImpl& NodeMapBuilder::Register(const std::string& name, uint64_t address, uint64_t length)
{
    NodeImpl& node = store_.Create(name, NodeType::Register);
    node.address = address;
    node.length = length;
    return Place(node);
}

void NodeMapBuilder::Select(const std::string& selector, std::initializer_list<std::string> selected)
{
    Select(selector, std::vector<std::string>(selected));
}

namespace {

// Whether `from` selects `to`, directly or through other selectors.
bool Selects(NodeImpl* from, const NodeImpl* to)
{
    // Depth-first walk with an explicit stack, where `seen` keeps a node reached along two paths
    // from being walked twice. For example, if A selects B and B selects C, Selects(A, C) pops A
    // and pushes B, then pops B and finds C.
    std::vector<NodeImpl*> pending{from};
    std::unordered_set<const NodeImpl*> seen{from};
    while (!pending.empty()) {
        NodeImpl* node = pending.back();
        pending.pop_back();
        for (NodeImpl* next : node->selected.Snapshot()) {
            if (next == to)
                return true;
            if (seen.insert(next).second)
                pending.push_back(next);
        }
    }
    return false;
}

} // namespace

void NodeMapBuilder::Select(const std::string& selector, const std::vector<std::string>& selected)
{
    NodeImpl& s = Node(selector);
    for (const std::string& name : selected) {
        // Names are linked one by one, so nodes linked before a later name throws stay linked.
        NodeImpl& target = Node(name);
        // A cycle would send every walk over selected features round for ever.
        if (&target == &s || Selects(&target, &s))
            throw std::invalid_argument("selector cycle: " + Quoted(selector) + " cannot select " + Quoted(name));
        // Add returns false for a node that is already selected, which keeps `s` from being added
        // twice to the target's selectors.
        if (s.selected.Add(&target))
            target.selectors.push_back(&s);
    }
}

NodeImpl& NodeMapBuilder::Node(const std::string& name)
{
    NodeImpl* node = store_.Find(name);
    if (!node)
        throw std::invalid_argument("no node " + Quoted(name));
    return *node;
}

} // namespace TARVEX2::detail
