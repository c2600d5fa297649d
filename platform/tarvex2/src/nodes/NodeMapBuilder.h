#pragma once

// Internal builder of node maps, for the simulated devices and the image processor.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "nodes/NodeImpl.h"

namespace TARVEX2::detail {

// A module's own node map: its lock and its nodes. GetNodeList of an INode returns Map().
struct NodeModule {
    NodeContext context;
    NodeStore store{&context};
    NodeMap* Map() { return store.Map().Facade(); }
};

using EntryList = std::vector<std::pair<std::string, int64_t>>;

// Adds nodes to a store. Each node goes into the top-level map and, when a current category is
// set, among that category's children.
class NodeMapBuilder {
public:
    explicit NodeMapBuilder(NodeStore& store) : store_(store) {}

    // Creates (or finds) a category and makes it the current one; it is added to the current
    // category first when `nested`.
    NodeImpl& Category(const std::string& name, bool nested = false);
    void EndCategory() { category_ = nullptr; }

    NodeImpl& Integer(const std::string& name, int64_t value, int64_t min, int64_t max, int64_t inc = 1);
    NodeImpl& Float(const std::string& name, double value, double min, double max, const std::string& unit = "");
    NodeImpl& Boolean(const std::string& name, bool value);
    NodeImpl& Text(const std::string& name, const std::string& value, const std::string& access = "RW");
    NodeImpl& Command(const std::string& name, std::function<void()> action = {});
    // Entries in declaration order; `current` names the initial entry.
    NodeImpl& Enumeration(const std::string& name, const EntryList& entries, const std::string& current);
    NodeImpl& Register(const std::string& name, uint64_t address, uint64_t length);

    // The selector selects the named nodes: they keep one value per selector value.
    void Select(const std::string& selector, std::initializer_list<std::string> selected);
    void Select(const std::string& selector, const std::vector<std::string>& selected);

    // The node of that name (std::invalid_argument when absent).
    NodeImpl& Node(const std::string& name);
    // Adds one more entry to an enumeration.
    NodeImpl& AddEntry(const std::string& enumeration, const std::string& entry, int64_t value);
    NodeImpl& AddEntry(NodeImpl& enumeration, const std::string& entry, int64_t value);

private:
    NodeImpl& Place(NodeImpl& node);
    NodeStore& store_;
    NodeImpl* category_ = nullptr;
};

} // namespace TARVEX2::detail
