/*
 * Thin inline wrappers that convert texts between the consumer library's strings, std::string and
 * ZylString, and that walk, count and look up nodes in a node map, so callers need not touch the
 * library's own types.
 */
#pragma once

#include <cstddef>
#include <string>

#include "tarvex2/Node.h"
#include "tarvex2/String.h"
#include "vireon/ZylString.h"

// Glue to the consumer library's nodes: texts cross byte for byte, node maps
// are walked in their own order.

inline std::string NodeText(const TARVEX2::String& text)
{
    return text.str();
}

inline Vireon::ZylString NodeZylText(const TARVEX2::String& text)
{
    return Vireon::ZylString(text.get());
}

inline std::string ZylText(const Vireon::ZylString& text)
{
    return std::string(text.c_str());
}

template <class Visit>
void ForEachNode(TARVEX2::NodeMap* nodes, Visit visit)
{
    for (auto it = nodes->begin(); it != nodes->end(); it++) {
        // The iterator's arrow operator yields the node pointer passed to the visitor, one call
        // per node in the map's order.
        visit(it.operator->());
    }
}

inline std::size_t NodeCount(TARVEX2::NodeMap* nodes)
{
    return nodes->size();
}

inline TARVEX2::Node* NodeByName(TARVEX2::NodeMap* nodes, const std::string& name)
{
    return nodes->GetNode(TARVEX2::String(name));
}

inline TARVEX2::NodeMap* NodeEnumEntries(TARVEX2::Node* node)
{
    return node->GetEnumNodeList();
}

inline TARVEX2::NodeMap* NodeSelectedNodes(TARVEX2::Node* node)
{
    return node->GetSelectedNodeList();
}
