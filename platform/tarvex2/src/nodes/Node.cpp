/*
 * Public Node and NodeMap calls forward to a detail::NodeImpl after marking entry through
 * TARVEX2_ENTER. Most calls that read or change state also take the recursive mutex of the node's
 * context. Typed getters and setters first check the node type with WrongType, which throws, then
 * RequireReadable or RequireWritable, and only then ask the implementation for the value, so a
 * wrong type is reported before an access problem. Text, integer, double and bool calls share
 * NodeImpl's conversions, so SetString and SetValue go through the same parsing. NodeMap iterators
 * hold an index into the map and resolve it on each dereference rather than holding node pointers.
 */
#include "tarvex2/Node.h"

#include <cmath>

#include "core/Faults.h"
#include "nodes/NodeImpl.h"
#include "tarvex2/Exceptions.h"

namespace TARVEX2 {

using detail::NodeImpl;
using detail::NodeType;
using namespace Exceptions;

// Prefixes each operation name with "Node::" and passes the node's name, so every method below
// opens with the same entry marker.
#define ENTER(op) TARVEX2_ENTER("Node::" op, impl_->name)

namespace {
// Returns the guard by value, which guaranteed copy elision allows for a non-movable lock_guard;
// the caller's guard then holds the context mutex until the method returns. It is recursive
// because the NodeImpl methods called under it lock the same mutex again.
std::lock_guard<std::recursive_mutex> Lock(NodeImpl* impl) { return std::lock_guard<std::recursive_mutex>(impl->Context().mutex); }
} // namespace

String Node::GetName() const { ENTER("GetName"); return impl_->name; }
// The texts below may be described again through the control API, under the context lock.
String Node::GetDisplayName() const
{
    ENTER("GetDisplayName");
    auto lock = Lock(impl_);
    // An unset display name falls back to the node's name.
    return impl_->displayName.empty() ? impl_->name : impl_->displayName.str();
}
String Node::GetToolTip() const
{
    ENTER("GetToolTip");
    auto lock = Lock(impl_);
    return impl_->toolTip.str();
}
String Node::GetDescription() const
{
    ENTER("GetDescription");
    auto lock = Lock(impl_);
    return impl_->description.str();
}
String Node::GetVisibility() const
{
    ENTER("GetVisibility");
    auto lock = Lock(impl_);
    // An empty visibility reads as "Beginner".
    return impl_->visibility.empty() ? "Beginner" : impl_->visibility.str();
}
String Node::GetInterface() const { ENTER("GetInterface"); return detail::InterfaceName(impl_->type); }
String Node::GetCurrentAccessMode() const { ENTER("GetCurrentAccessMode"); return impl_->AccessMode(); }
String Node::GetRepresentation() const
{
    ENTER("GetRepresentation");
    auto lock = Lock(impl_);
    return impl_->representation.str();
}
bool Node::HasUnit() const
{
    ENTER("HasUnit");
    auto lock = Lock(impl_);
    return !impl_->unit.empty();
}
String Node::GetUnit() const
{
    ENTER("GetUnit");
    auto lock = Lock(impl_);
    return impl_->unit.str();
}

bool Node::IsReadable() const { ENTER("IsReadable"); return impl_->Readable(); }
bool Node::IsWriteable() const { ENTER("IsWriteable"); return impl_->Writable(); }
bool Node::GetAvailable() const
{
    ENTER("GetAvailable");
    // AccessMode takes the context lock itself, so none is taken here; available means neither
    // "NA" nor "NI".
    const std::string mode = impl_->AccessMode();
    return mode != "NA" && mode != "NI";
}
// Only "NI" counts as not implemented, so an "NA" node is still implemented.
bool Node::GetImplemented() const { ENTER("GetImplemented"); return impl_->AccessMode() != "NI"; }

String Node::GetValue() const
{
    ENTER("GetValue");
    auto lock = Lock(impl_);
    // Command and Category nodes skip the readability check because ValueText gives them an empty
    // string; a command's base access is "WO" and would otherwise fail it.
    if (impl_->type != NodeType::Command && impl_->type != NodeType::Category)
        impl_->RequireReadable("GetValue");
    return impl_->ValueText();
}

void Node::SetValue(const String& value)
{
    ENTER("SetValue");
    auto lock = Lock(impl_);
    // Access is checked before the text is parsed, so a node that cannot be written refuses even
    // malformed text with AccessDeniedException.
    impl_->RequireWritable("SetValue");
    impl_->WriteText(value.str());
}

String Node::GetString() const
{
    ENTER("GetString");
    auto lock = Lock(impl_);
    if (impl_->type != NodeType::Command && impl_->type != NodeType::Category)
        impl_->RequireReadable("GetString");
    return impl_->ValueText();
}

void Node::SetString(const String& value)
{
    ENTER("SetString");
    auto lock = Lock(impl_);
    impl_->RequireWritable("SetString");
    impl_->WriteText(value.str());
}

int64_t Node::GetInt() const
{
    ENTER("GetInt");
    auto lock = Lock(impl_);
    impl_->RequireReadable("GetInt");
    // IntValue truncates Float values, maps Boolean to 0 or 1 and gives an entry its entryValue;
    // other types throw from WrongType.
    return impl_->IntValue();
}

void Node::SetInt(int64_t value)
{
    ENTER("SetInt");
    auto lock = Lock(impl_);
    impl_->RequireWritable("SetInt");
    impl_->WriteInt(value);
}

int64_t Node::GetIntMin() const
{
    ENTER("GetIntMin");
    auto lock = Lock(impl_);
    // Float nodes report the ceiling of their double minimum, so the result is the smallest
    // integer inside the range; e.g. a minimum of 0.5 gives 1.
    if (impl_->type != NodeType::Integer && impl_->type != NodeType::Float)
        impl_->WrongType("GetIntMin");
    impl_->RequireReadable("GetIntMin");
    return impl_->EffIntMin();
}

int64_t Node::GetIntMax() const
{
    ENTER("GetIntMax");
    auto lock = Lock(impl_);
    if (impl_->type != NodeType::Integer && impl_->type != NodeType::Float)
        impl_->WrongType("GetIntMax");
    impl_->RequireReadable("GetIntMax");
    return impl_->EffIntMax();
}

int64_t Node::GetIntInc() const
{
    ENTER("GetIntInc");
    auto lock = Lock(impl_);
    // Unlike the limit getters, no access is checked here.
    if (impl_->type == NodeType::Integer)
        return impl_->intInc;
    if (impl_->type == NodeType::Float)
        return impl_->doubleInc >= 1.0 ? static_cast<int64_t>(impl_->doubleInc) : 1;
    // WrongType always throws, so control never reaches the end of this non-void function.
    impl_->WrongType("GetIntInc");
}

bool Node::HasInc() const
{
    ENTER("HasInc");
    auto lock = Lock(impl_);
    // Integer nodes always report an increment and Float nodes only a positive one; any other type
    // reports false instead of throwing.
    if (impl_->type == NodeType::Integer)
        return true;
    if (impl_->type == NodeType::Float)
        return impl_->doubleInc > 0.0;
    return false;
}

double Node::GetDouble() const
{
    ENTER("GetDouble");
    auto lock = Lock(impl_);
    impl_->RequireReadable("GetDouble");
    return impl_->DoubleValue();
}

void Node::SetDouble(double value)
{
    ENTER("SetDouble");
    auto lock = Lock(impl_);
    impl_->RequireWritable("SetDouble");
    impl_->WriteDouble(value);
}

double Node::GetDoubleMin() const
{
    ENTER("GetDoubleMin");
    auto lock = Lock(impl_);
    if (impl_->type != NodeType::Integer && impl_->type != NodeType::Float)
        impl_->WrongType("GetDoubleMin");
    impl_->RequireReadable("GetDoubleMin");
    return impl_->EffDoubleMin();
}

double Node::GetDoubleMax() const
{
    ENTER("GetDoubleMax");
    auto lock = Lock(impl_);
    if (impl_->type != NodeType::Integer && impl_->type != NodeType::Float)
        impl_->WrongType("GetDoubleMax");
    impl_->RequireReadable("GetDoubleMax");
    return impl_->EffDoubleMax();
}

double Node::GetDoubleInc() const
{
    ENTER("GetDoubleInc");
    auto lock = Lock(impl_);
    if (impl_->type == NodeType::Integer)
        return static_cast<double>(impl_->intInc);
    if (impl_->type == NodeType::Float)
        return impl_->doubleInc;
    impl_->WrongType("GetDoubleInc");
}

int64_t Node::GetDoublePrecision() const
{
    ENTER("GetDoublePrecision");
    auto lock = Lock(impl_);
    // Integer nodes are refused here, although the limit getters accept them.
    if (impl_->type != NodeType::Float)
        impl_->WrongType("GetDoublePrecision");
    return impl_->precision;
}

bool Node::GetBool() const
{
    ENTER("GetBool");
    auto lock = Lock(impl_);
    if (impl_->type != NodeType::Boolean)
        impl_->WrongType("GetBool");
    impl_->RequireReadable("GetBool");
    // Reads the bool field directly, so unlike GetInt no conversion from another type is
    // attempted.
    return impl_->Current().b;
}

void Node::SetBool(bool value)
{
    ENTER("SetBool");
    auto lock = Lock(impl_);
    impl_->RequireWritable("SetBool");
    impl_->WriteBool(value);
}

int64_t Node::GetMaxStringLength() const
{
    ENTER("GetMaxStringLength");
    auto lock = Lock(impl_);
    if (impl_->type != NodeType::String)
        impl_->WrongType("GetMaxStringLength");
    return impl_->maxLength;
}

void Node::Execute()
{
    ENTER("Execute");
    auto lock = Lock(impl_);
    if (impl_->type != NodeType::Command)
        impl_->WrongType("Execute");
    // The writable check refuses a command whose mode is "NA", "NI" or "RO", e.g. while the
    // context is unreachable.
    impl_->RequireWritable("Execute");
    impl_->RunCommand();
}

bool Node::IsDone() const
{
    ENTER("IsDone");
    auto lock = Lock(impl_);
    if (impl_->type != NodeType::Command)
        impl_->WrongType("IsDone");
    // Only reachability is required, not readability, since a command's base access is write-only.
    impl_->RequireReachable();
    return impl_->Done();
}

NodeMap* Node::GetEnumNodeList()
{
    ENTER("GetEnumNodeList");
    // EnumEntry nodes are accepted as well and answer with their own entries list.
    if (impl_->type != NodeType::Enumeration && impl_->type != NodeType::EnumEntry)
        impl_->WrongType("GetEnumNodeList");
    return impl_->entries.Facade();
}

bool Node::IsSelector() const { ENTER("IsSelector"); return impl_->selected.Size() > 0; }

NodeMap* Node::GetSelectedNodeList() { ENTER("GetSelectedNodeList"); return impl_->selected.Facade(); }

NodeMap* Node::GetNodeList() { ENTER("GetNodeList"); return impl_->children.Facade(); }

uint64_t Node::getLength() const
{
    ENTER("getLength");
    // Register geometry needs neither the context lock nor an access check.
    if (impl_->type != NodeType::Register)
        impl_->WrongType("getLength");
    return impl_->length;
}

uint64_t Node::getAddress() const
{
    ENTER("getAddress");
    if (impl_->type != NodeType::Register)
        impl_->WrongType("getAddress");
    return impl_->address;
}

void Node::get(void* buffer, uint64_t length) const
{
    ENTER("get");
    auto lock = Lock(impl_);
    impl_->RequireReadable("get");
    // ReadBytes refuses a length above the register's and looks at the buffer only when the length
    // is nonzero.
    impl_->ReadBytes(buffer, length);
}

void Node::set(const void* buffer, uint64_t length)
{
    ENTER("set");
    auto lock = Lock(impl_);
    impl_->RequireWritable("set");
    impl_->WriteBytes(buffer, length);
}

// ---------------------------------------------------------------- NodeMap

Node& NodeMap::iterator::operator*() const { return *operator->(); }

Node* NodeMap::iterator::operator->() const
{
    // The index is resolved on every dereference, so nodes added meanwhile are seen; an end or
    // past-end index yields null and throws OutOfRangeException.
    NodeImpl* node = map_ ? map_->impl_->At(index_) : nullptr;
    if (!node)
        throw OutOfRangeException("iterator at the end", "NodeMap::iterator");
    return node->Facade();
}

NodeMap::iterator& NodeMap::iterator::operator++()
{
    // Incrementing checks no bounds; only dereferencing does.
    ++index_;
    return *this;
}

NodeMap::iterator NodeMap::iterator::operator++(int)
{
    iterator copy = *this;
    ++index_;
    return copy;
}

NodeMap::iterator NodeMap::begin() const { return iterator(this, 0); }
// The end index is the size at the time of the call; nodes added later lie past it.
NodeMap::iterator NodeMap::end() const { return iterator(this, impl_->Size()); }

NodeMap::iterator NodeMap::find(const String& name) const
{
    TARVEX2_ENTER("NodeMap::find", name.str());
    // Searches a copied list linearly because the iterator needs a position while Find returns
    // only the node; the position refers to the order at snapshot time.
    const auto nodes = impl_->Snapshot();
    for (std::size_t i = 0; i < nodes.size(); ++i)
        if (nodes[i]->name == name.str())
            return iterator(this, i);
    return end();
}

std::size_t NodeMap::size() const { return impl_->Size(); }

Node* NodeMap::GetNode(const String& name) const
{
    TARVEX2_ENTER("NodeMap::GetNode", name.str());
    // A missing name throws NotFoundException here, where GetNodePresent just reports false.
    NodeImpl* node = impl_->Find(name.str());
    if (!node)
        throw NotFoundException("node '" + name.str() + "' not found", "NodeMap::GetNode");
    return node->Facade();
}

bool NodeMap::GetNodePresent(const String& name) const
{
    TARVEX2_ENTER("NodeMap::GetNodePresent", name.str());
    return impl_->Find(name.str()) != nullptr;
}

// ---------------------------------------------------------------- INode

INode::~INode() = default;
// Both go through the virtual GetNodeList, so the node tree is the child list.
NodeMap* INode::GetNodeTree() { return GetNodeList(); }
Node* INode::GetNode(const String& name) { return GetNodeList()->GetNode(name); }

} // namespace TARVEX2
