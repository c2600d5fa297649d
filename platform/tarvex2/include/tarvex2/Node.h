#pragma once

#include <cstddef>
#include <cstdint>

#include "tarvex2/Export.h"
#include "tarvex2/String.h"

namespace TARVEX2 {

namespace detail {
class NodeImpl;
class NodeMapImpl;
} // namespace detail

class NodeMap;

// One GenICam node. Owned by the consumer library (its node map); never delete it.
//
// Interface types ("GetInterface"): "IInteger", "IFloat", "IBoolean", "IString", "ICommand",
// "IEnumeration", "IRegister", "ICategory". The entry nodes of an enumeration report
// "IEnumeration" too (IsSelector false), so that they answer GetInt/GetDouble/GetString with
// their value and their symbolic name.
//
// Access mode ("GetCurrentAccessMode"): "RW", "RO", "WO", "NA" (not available) or "NI" (not
// implemented). IsReadable/IsWriteable/GetAvailable/GetImplemented follow from it.
// Every failure raises an Exceptions::IException subclass.
class TARVEX2_API Node {
public:
    // Texts and description.
    String GetName() const;
    String GetDisplayName() const;
    String GetToolTip() const;
    String GetDescription() const;
    String GetVisibility() const;      // "Beginner", "Expert", "Guru" or "Invisible"
    String GetInterface() const;
    String GetCurrentAccessMode() const;
    String GetRepresentation() const;  // "Linear", "Logarithmic", "PureNumber", "HexNumber", "IPV4Address", "MACAddress", "Boolean"
    bool HasUnit() const;
    String GetUnit() const;

    // Access.
    bool IsReadable() const;
    bool IsWriteable() const;
    bool GetAvailable() const;
    bool GetImplemented() const;

    // Value as text: numbers in decimal (IPv4 and MAC representations in their usual notation),
    // the entry name of an enumeration, "0"/"1" of a boolean, the text of a string node.
    String GetValue() const;
    void SetValue(const String& value);
    String GetString() const;          // same as GetValue
    void SetString(const String& value); // same as SetValue

    // Integer view: IInteger; IFloat (truncated); IBoolean (0/1); IEnumeration (entry value).
    int64_t GetInt() const;
    void SetInt(int64_t value);
    int64_t GetIntMin() const;
    int64_t GetIntMax() const;
    int64_t GetIntInc() const;
    bool HasInc() const;

    // Floating-point view: IFloat; IInteger, IBoolean, IEnumeration converted.
    double GetDouble() const;
    void SetDouble(double value);
    double GetDoubleMin() const;
    double GetDoubleMax() const;
    double GetDoubleInc() const;
    int64_t GetDoublePrecision() const;

    bool GetBool() const;
    void SetBool(bool value);

    int64_t GetMaxStringLength() const;

    // Commands.
    void Execute();
    bool IsDone() const;

    // Enumeration entries (every entry, available or not), in declaration order.
    NodeMap* GetEnumNodeList();
    // Selectors and the nodes they select.
    bool IsSelector() const;
    NodeMap* GetSelectedNodeList();
    // Children of a category (empty for other nodes).
    NodeMap* GetNodeList();

    // Registers ("IRegister"): length and address in the device's memory space, copy out, copy in.
    uint64_t getLength() const;
    uint64_t getAddress() const;
    void get(void* buffer, uint64_t length) const;
    void set(const void* buffer, uint64_t length);

    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

private:
    friend class detail::NodeImpl;
    explicit Node(detail::NodeImpl* impl) : impl_(impl) {}
    ~Node() = default;
    detail::NodeImpl* impl_;
};

// An ordered collection of nodes (insertion order). Owned by the consumer library.
class TARVEX2_API NodeMap {
public:
    class TARVEX2_API iterator {
    public:
        iterator() = default;
        Node& operator*() const;
        Node* operator->() const;
        iterator& operator++();
        iterator operator++(int);
        bool operator==(const iterator& other) const { return map_ == other.map_ && index_ == other.index_; }
        bool operator!=(const iterator& other) const { return !(*this == other); }

    private:
        friend class NodeMap;
        iterator(const NodeMap* map, std::size_t index) : map_(map), index_(index) {}
        const NodeMap* map_ = nullptr;
        std::size_t index_ = 0;
    };

    iterator begin() const;
    iterator end() const;
    // The node of that name, or end().
    iterator find(const String& name) const;
    std::size_t size() const;

    // The node of that name. An unknown name raises Exceptions::NotFoundException; it never
    // returns null. Ask GetNodePresent or find first when a node may be absent.
    Node* GetNode(const String& name) const;
    bool GetNodePresent(const String& name) const;

    NodeMap(const NodeMap&) = delete;
    NodeMap& operator=(const NodeMap&) = delete;

private:
    friend class detail::NodeMapImpl;
    explicit NodeMap(detail::NodeMapImpl* impl) : impl_(impl) {}
    ~NodeMap() = default;
    detail::NodeMapImpl* impl_;
};

// A module that carries a node map: system, interface, device (its device module), data
// stream, image processor.
class TARVEX2_API INode {
public:
    virtual ~INode();
    // Every node of the module.
    virtual NodeMap* GetNodeList() = 0;
    // The same nodes; categories lead to their children (Node::GetNodeList).
    virtual NodeMap* GetNodeTree();
    // GetNodeList()->GetNode(name): raises NotFoundException for an unknown name.
    virtual Node* GetNode(const String& name);
};

} // namespace TARVEX2
