/*
 * Keeps the node model behind the public Node facade. NodeMapImpl holds named node lists that are
 * created lazily and guarded by their own mutex, NodeStore owns each NodeImpl it creates, and
 * NodeImpl holds one node's description, access rules and values. Values are kept per selector
 * key, a string built from the current integer of each selector node, so a selected node holds a
 * separate value for each selector combination. Reads go through Current, which overlays computed
 * integers or text on the stored value. Writes check the type and range, then go through Store,
 * which logs the old value to an active StackLog and bumps the context version.
 */
#include "nodes/NodeImpl.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "nodes/NodeText.h"
#include "tarvex2/Exceptions.h"

namespace TARVEX2::detail {

using namespace TARVEX2::Exceptions;

bool NodeContext::Reachable() const
{
    // With no probe set the context counts as reachable. Any exception from the probe becomes
    // false here, while RequireReachable lets it propagate.
    if (!ensureReachable)
        return true;
    try {
        ensureReachable();
        return true;
    } catch (...) {
        return false;
    }
}

const char* InterfaceName(NodeType type)
{
    switch (type) {
    case NodeType::Integer: return "IInteger";
    case NodeType::Float: return "IFloat";
    case NodeType::Boolean: return "IBoolean";
    case NodeType::String: return "IString";
    case NodeType::Command: return "ICommand";
    case NodeType::Enumeration: return "IEnumeration";
    case NodeType::EnumEntry: return "IEnumeration"; // entries answer like their enumeration
    case NodeType::Register: return "IRegister";
    case NodeType::Category: return "ICategory";
    }
    return "IValue";
}

// ---------------------------------------------------------------- NodeMapImpl

std::string_view NodeMapImpl::NodeName::operator()(const NodeImpl* node) const { return node->name; }

NodeMapImpl::~NodeMapImpl() { delete members_.load(std::memory_order_acquire); }

// Creates the member block on first use without a lock; the compare-exchange publishes exactly one
// block, and blocks are deleted only with the map.
NodeMapImpl::Members& NodeMapImpl::Make()
{
    if (Members* members = Made())
        return *members;
    auto made = std::make_unique<Members>();
    Members* expected = nullptr;
    // On failure, expected is loaded with the published pointer, and this thread's block is freed
    // by the unique_ptr when the function returns.
    if (members_.compare_exchange_strong(expected, made.get(), std::memory_order_acq_rel, std::memory_order_acquire))
        return *made.release();
    return *expected; // another thread's came first
}

bool NodeMapImpl::Add(NodeImpl* node)
{
    Members& members = Make();
    std::lock_guard<std::mutex> lock(members.mutex);
    // Names are unique per map: a duplicate is refused with false and is not added.
    if (members.index.Find(node->name, members.nodes) != members.index.npos)
        return false;
    // The node is appended first because the index refers to positions in nodes; if indexing
    // throws, the append is undone so list and index stay in step.
    members.nodes.push_back(node);
    try {
        members.index.AddLast(members.nodes);
    } catch (...) {
        members.nodes.pop_back();
        throw;
    }
    return true;
}

void NodeMapImpl::Reserve(std::size_t count)
{
    Members& members = Make();
    std::lock_guard<std::mutex> lock(members.mutex);
    // Creates the block even for a count of zero; later Adds avoid regrowth for up to count nodes.
    members.nodes.reserve(count);
    members.index.Reserve(count);
}

NodeImpl* NodeMapImpl::Find(const std::string& name) const
{
    Members* members = Made();
    // A map that was never added to answers null without creating its block.
    if (!members)
        return nullptr;
    std::lock_guard<std::mutex> lock(members->mutex);
    const std::size_t position = members->index.Find(name, members->nodes);
    return position == members->index.npos ? nullptr : members->nodes[position];
}

std::size_t NodeMapImpl::Size() const
{
    Members* members = Made();
    if (!members)
        return 0;
    std::lock_guard<std::mutex> lock(members->mutex);
    return members->nodes.size();
}

NodeImpl* NodeMapImpl::At(std::size_t index) const
{
    Members* members = Made();
    if (!members)
        return nullptr;
    std::lock_guard<std::mutex> lock(members->mutex);
    return index < members->nodes.size() ? members->nodes[index] : nullptr;
}

std::vector<NodeImpl*> NodeMapImpl::Snapshot() const
{
    Members* members = Made();
    if (!members)
        return {};
    std::lock_guard<std::mutex> lock(members->mutex);
    // Returns a copy taken under the mutex, so callers can iterate without holding it; the copy
    // holds the same raw pointers as the map.
    return members->nodes;
}

// ---------------------------------------------------------------- NodeStore

NodeImpl& NodeStore::Create(const std::string& name, NodeType type)
{
    // A name already in the store returns its node whatever its type, so a second Create yields
    // the same node and its type argument is ignored.
    if (NodeImpl* existing = map_.Find(name))
        return *existing;
    nodes_.push_back(std::make_unique<NodeImpl>(ctx_, name, type));
    map_.Add(nodes_.back().get());
    return *nodes_.back();
}

NodeImpl* NodeStore::CreateEntry(NodeImpl& enumeration, const std::string& name, int64_t value)
{
    // Made before the map is asked, so that adding it is the only lookup: a list of a million
    // entries names each once, and the rare second one is dropped again.
    nodes_.push_back(std::make_unique<NodeImpl>(ctx_, name, NodeType::EnumEntry));
    NodeImpl* entry = nodes_.back().get();
    entry->entryValue = value;
    // A name already among this enumeration's entries makes Add return false; the node just made
    // is last in nodes_, so popping it destroys it before null is returned.
    if (enumeration.entries.Add(entry))
        return entry;
    nodes_.pop_back();
    return nullptr;
}

// ---------------------------------------------------------------- NodeImpl

NodeImpl::NodeImpl(NodeContext* ctx, std::string nodeName, NodeType nodeType)
    : name(std::move(nodeName)), type(nodeType), facade_(this), ctx_(ctx)
{
    // Per-type defaults: integers display as plain numbers and floats as linear; commands are
    // write-only, entries and categories read-only; other types keep the member defaults.
    switch (type) {
    case NodeType::Integer: representation = "PureNumber"; break;
    case NodeType::Float: representation = "Linear"; break;
    case NodeType::Command: baseAccess = "WO"; break;
    case NodeType::EnumEntry:
    case NodeType::Category: baseAccess = "RO"; break;
    default: break;
    }
}

NodeImpl::~NodeImpl() = default;

void NodeImpl::RequireReachable() const
{
    // Lets the probe's exception reach the caller, so the public call fails with the probe's own
    // error.
    if (ctx_->ensureReachable)
        ctx_->ensureReachable();
}

std::string NodeImpl::AccessMode() const
{
    // Precedence: an override wins, then not implemented, then unavailable or unreachable, then
    // entries are fixed to "RO". Otherwise dynamicAccess, if set, or baseAccess decides; a "RW"
    // node flagged lockedWhileStreaming reads "RO" while isStreaming reports true, so Writable
    // then fails.
    std::lock_guard<std::recursive_mutex> lock(ctx_->mutex);
    if (!accessOverride.empty())
        return accessOverride.str();
    if (!implemented)
        return "NI";
    if (!available || !ctx_->Reachable())
        return "NA";
    if (type == NodeType::EnumEntry)
        return "RO";
    std::string mode = dynamicAccess ? dynamicAccess() : baseAccess;
    if (lockedWhileStreaming && mode == "RW" && ctx_->isStreaming && ctx_->isStreaming())
        mode = "RO";
    return mode;
}

bool NodeImpl::Readable() const
{
    const std::string mode = AccessMode();
    // Only "RW" and "RO" are readable; "WO", "NA", "NI" and any other text are not.
    return mode == "RW" || mode == "RO";
}

bool NodeImpl::Writable() const
{
    const std::string mode = AccessMode();
    return mode == "RW" || mode == "WO";
}

void NodeImpl::WrongType(const char* op) const
{
    // Always throws, which lets callers use it as the last statement of a function that returns a
    // value.
    throw LogicalErrorException("node '" + name + "' of type " + InterfaceName(type) + " does not support " + op,
                                String(std::string("Node::") + op));
}

void NodeImpl::RequireReadable(const char* op) const
{
    // Reachability is checked first, so a lost connection surfaces as the probe's exception rather
    // than as an "NA" access error.
    RequireReachable();
    if (!Readable())
        throw AccessDeniedException("node '" + name + "' is not readable (" + AccessMode() + ")",
                                    String(std::string("Node::") + op));
}

void NodeImpl::RequireWritable(const char* op) const
{
    RequireReachable();
    if (!Writable())
        throw AccessDeniedException("node '" + name + "' is not writable (" + AccessMode() + ")",
                                    String(std::string("Node::") + op));
}

// Joins each selector's current integer with a trailing ';' in selector order; e.g. selectors at 2
// and 0 give "2;0;". Without selectors the key is empty. Each selector's Current applies its own
// selectors, so chained selectors compose.
std::string NodeImpl::SelectorKey() const
{
    if (selectors.empty())
        return std::string();
    std::string key;
    for (const NodeImpl* selector : selectors) {
        key += std::to_string(selector->Current().i);
        key += ';';
    }
    return key;
}

NodeValue NodeImpl::Current() const
{
    std::lock_guard<std::recursive_mutex> lock(ctx_->mutex);
    const std::string key = SelectorKey();
    // Starts from initial when nothing was stored under the current key.
    NodeValue value = initial;
    if (values_)
        if (auto it = values_->find(key); it != values_->end())
            value = it->second;
    // Computed integer and text replace the stored fields after the lookup, so a computed node
    // ignores what was stored for them; the integer also sets d.
    if (computeInt) {
        value.i = computeInt();
        value.d = static_cast<double>(value.i);
    }
    if (computeText)
        value.s = computeText();
    return value;
}

NodeValue& NodeImpl::ValueAt(const std::string& key)
{
    // The map is allocated on the first write, so a node that is never written keeps none;
    // operator[] creates a default value for a new key.
    if (!values_)
        values_ = std::make_unique<std::map<std::string, NodeValue>>();
    return (*values_)[key];
}

void NodeImpl::SetRaw(const NodeValue& value)
{
    std::lock_guard<std::recursive_mutex> lock(ctx_->mutex);
    // Unlike Store, it leaves the StackLog untouched while still bumping the version.
    ValueAt(SelectorKey()) = value;
    ctx_->version.fetch_add(1, std::memory_order_relaxed);
}

void NodeImpl::RestoreRaw(const std::string& key, const NodeValue& value)
{
    std::lock_guard<std::recursive_mutex> lock(ctx_->mutex);
    // Writes to the given key rather than the current one, so a logged value returns to the
    // selector combination it came from even after selectors change.
    ValueAt(key) = value;
    ctx_->version.fetch_add(1, std::memory_order_relaxed);
}

void NodeImpl::Store(const NodeValue& value)
{
    std::lock_guard<std::recursive_mutex> lock(ctx_->mutex);
    const std::string key = SelectorKey();
    StackLog* stack = ctx_->stack;
    // With an active stack every write is counted; the old value is logged unless replace mode is
    // on and this node and key were logged already, in which case the earliest value is kept. The
    // search is linear in the logged entries.
    if (stack && stack->active) {
        ++stack->writes;
        const bool seen = std::any_of(stack->entries.begin(), stack->entries.end(), [&](const StackLog::Entry& e) {
            return e.node == this && e.key == key;
        });
        if (!(stack->replace && seen))
            stack->entries.push_back(StackLog::Entry{this, key, Current()});
    }
    // Written only after logging, so the Current() logged above is still the old value.
    ValueAt(key) = value;
    ctx_->version.fetch_add(1, std::memory_order_relaxed);
}

int64_t NodeImpl::EffIntMin() const
{
    // Float nodes take the ceiling of the double minimum; e.g. -2.5 gives -2.
    if (type == NodeType::Float)
        return static_cast<int64_t>(std::ceil(EffDoubleMin()));
    return intMin;
}

int64_t NodeImpl::EffIntMax() const
{
    // computeIntMax takes precedence for every type, Float included.
    if (computeIntMax)
        return computeIntMax();
    if (type == NodeType::Float) {
        const double max = EffDoubleMax();
        // Maxima at or above 9.2e18 saturate to INT64_MAX, since converting a double beyond the
        // int64 range is undefined; e.g. 1e19 gives INT64_MAX and 7.9 gives 7.
        return max >= 9.2e18 ? INT64_MAX : static_cast<int64_t>(std::floor(max));
    }
    return intMax;
}

double NodeImpl::EffDoubleMin() const
{
    // Integer nodes derive double limits from the integer ones and Float nodes the reverse, so
    // each type stores one pair and the two never recurse into each other.
    if (type == NodeType::Integer)
        return static_cast<double>(EffIntMin());
    return doubleMin;
}

double NodeImpl::EffDoubleMax() const
{
    if (type == NodeType::Integer)
        return static_cast<double>(EffIntMax());
    return doubleMax;
}

int64_t NodeImpl::IntValue() const
{
    const NodeValue v = Current();
    switch (type) {
    case NodeType::Integer:
    case NodeType::Enumeration: return v.i;
    // Float values truncate toward zero; e.g. -2.7 gives -2.
    case NodeType::Float: return static_cast<int64_t>(v.d);
    case NodeType::Boolean: return v.b ? 1 : 0;
    // Entries answer with their own value, not a stored one.
    case NodeType::EnumEntry: return entryValue;
    default: WrongType("GetInt");
    }
}

double NodeImpl::DoubleValue() const
{
    const NodeValue v = Current();
    switch (type) {
    case NodeType::Float: return v.d;
    case NodeType::Integer:
    case NodeType::Enumeration: return static_cast<double>(v.i);
    case NodeType::Boolean: return v.b ? 1.0 : 0.0;
    case NodeType::EnumEntry: return static_cast<double>(entryValue);
    default: WrongType("GetDouble");
    }
}

NodeImpl* NodeImpl::EntryByName(const std::string& entry) const { return entries.Find(entry); }

NodeImpl* NodeImpl::EntryByValue(int64_t value) const
{
    // Linear scan over a snapshot; with duplicate values the first entry in insertion order wins.
    for (NodeImpl* e : entries.Snapshot())
        if (e->entryValue == value)
            return e;
    return nullptr;
}

std::string NodeImpl::ValueText() const
{
    switch (type) {
    case NodeType::Integer: {
        const int64_t v = Current().i;
        if (representation == "IPV4Address")
            return FormatIpv4(v);
        if (representation == "MACAddress")
            return FormatMac(v);
        if (representation == "HexNumber")
            return FormatHex(v);
        return std::to_string(v);
    }
    case NodeType::Float: return FormatDouble(Current().d);
    case NodeType::Boolean: return Current().b ? "1" : "0";
    case NodeType::String: return Current().s;
    case NodeType::Enumeration: {
        NodeImpl* e = EntryByValue(Current().i);
        // A value that matches no entry gives an empty string.
        return e ? e->name : std::string();
    }
    case NodeType::EnumEntry: return name;
    case NodeType::Register: {
        std::vector<unsigned char> bytes(length);
        ReadBytes(bytes.data(), length);
        // Two uppercase hex digits per byte in register order; e.g. bytes 0x0A and 0xFF give
        // "0x0AFF", and length zero gives "0x".
        std::string text = "0x";
        char hex[3];
        for (unsigned char c : bytes) {
            std::snprintf(hex, sizeof hex, "%02X", c);
            text += hex;
        }
        return text;
    }
    case NodeType::Command:
    case NodeType::Category: return std::string();
    }
    return std::string();
}

void NodeImpl::WriteInt(int64_t value)
{
    std::lock_guard<std::recursive_mutex> lock(ctx_->mutex);
    switch (type) {
    case NodeType::Integer: {
        // Limits are read anew on each write, so a computed maximum applies as it stands at that
        // moment. An increment of 0 or 1 accepts every value in range; otherwise the value must be
        // min plus a multiple of intInc, e.g. min 4 and increment 4 take 12 but refuse 10.
        const int64_t min = EffIntMin(), max = EffIntMax();
        if (value < min || value > max)
            throw OutOfRangeException("value " + std::to_string(value) + " of '" + name + "' outside [" +
                                          std::to_string(min) + ", " + std::to_string(max) + "]",
                                      "Node::SetInt");
        // Unsigned distance: value - min overflows int64 on wide ranges.
        if (intInc > 1 &&
            (static_cast<uint64_t>(value) - static_cast<uint64_t>(min)) % static_cast<uint64_t>(intInc) != 0)
            throw InvalidArgumentException("value " + std::to_string(value) + " of '" + name +
                                               "' is off the increment " + std::to_string(intInc),
                                           "Node::SetInt");
        NodeValue v = Current();
        v.i = value;
        // Keeps d in step with i.
        v.d = static_cast<double>(value);
        Store(v);
        return;
    }
    // Integers written to a Float node take the double path, so double limits apply and no
    // increment is checked.
    case NodeType::Float: WriteDouble(static_cast<double>(value)); return;
    // Any nonzero value writes true.
    case NodeType::Boolean: WriteBool(value != 0); return;
    case NodeType::Enumeration: {
        NodeImpl* e = EntryByValue(value);
        // An unavailable entry is refused like a missing one.
        if (!e || !e->available)
            throw InvalidArgumentException("no available entry with value " + std::to_string(value) + " in '" + name + "'",
                                           "Node::SetInt");
        NodeValue v = Current();
        v.i = value;
        // Only i changes for an enumeration; d keeps its old value.
        Store(v);
        return;
    }
    default: WrongType("SetInt");
    }
}

void NodeImpl::WriteDouble(double value)
{
    std::lock_guard<std::recursive_mutex> lock(ctx_->mutex);
    switch (type) {
    case NodeType::Float: {
        const double min = EffDoubleMin(), max = EffDoubleMax();
        // The negated form refuses NaN, which fails both comparisons.
        if (!(value >= min && value <= max))
            throw OutOfRangeException("value " + FormatDouble(value) + " of '" + name + "' outside [" +
                                          FormatDouble(min) + ", " + FormatDouble(max) + "]",
                                      "Node::SetDouble");
        NodeValue v = Current();
        v.d = value;
        Store(v);
        return;
    }
    case NodeType::Integer:
        // Non-finite values are refused before the conversion; a finite one truncates and then
        // meets the integer range and increment checks, e.g. 7.9 writes 7.
        if (!std::isfinite(value))
            throw InvalidArgumentException("not a finite number", "Node::SetDouble");
        WriteInt(static_cast<int64_t>(value));
        return;
    default: WrongType("SetDouble");
    }
}

void NodeImpl::WriteBool(bool value)
{
    std::lock_guard<std::recursive_mutex> lock(ctx_->mutex);
    if (type != NodeType::Boolean)
        WrongType("SetBool");
    NodeValue v = Current();
    v.b = value;
    v.i = value ? 1 : 0;
    Store(v);
}

void NodeImpl::WriteText(const std::string& text)
{
    std::lock_guard<std::recursive_mutex> lock(ctx_->mutex);
    switch (type) {
    case NodeType::Integer: {
        int64_t v = 0;
        bool ok = false;
        if (representation == "IPV4Address")
            ok = ParseIpv4(text, v);
        else if (representation == "MACAddress")
            ok = ParseMac(text, v);
        // Text the address parsers refuse, or text for any other representation, is tried once
        // more as a plain integer.
        if (!ok)
            ok = ParseInt(text, v);
        if (!ok)
            throw InvalidArgumentException("'" + text + "' is no integer", "Node::SetValue");
        WriteInt(v);
        return;
    }
    case NodeType::Float: {
        double v = 0;
        if (!ParseDouble(text, v))
            throw InvalidArgumentException("'" + text + "' is no number", "Node::SetValue");
        WriteDouble(v);
        return;
    }
    case NodeType::Boolean: {
        bool v = false;
        if (!ParseBool(text, v))
            throw InvalidArgumentException("'" + text + "' is no boolean", "Node::SetValue");
        WriteBool(v);
        return;
    }
    case NodeType::String: {
        // The length is counted in bytes of the text.
        if (static_cast<int64_t>(text.size()) > maxLength)
            throw OutOfRangeException("text longer than " + std::to_string(maxLength), "Node::SetValue");
        NodeValue v = Current();
        v.s = text;
        Store(v);
        return;
    }
    case NodeType::Enumeration: {
        NodeImpl* e = EntryByName(text);
        if (!e)
            throw InvalidArgumentException("'" + text + "' is no entry of '" + name + "'", "Node::SetValue");
        // A missing entry and an unavailable one are told apart in the messages.
        if (!e->available)
            throw InvalidArgumentException("entry '" + text + "' of '" + name + "' is not available", "Node::SetValue");
        NodeValue v = Current();
        v.i = e->entryValue;
        Store(v);
        return;
    }
    case NodeType::Register: {
        std::vector<unsigned char> bytes;
        // The parsed byte count must equal the register length exactly, although WriteBytes itself
        // takes shorter lengths.
        if (!ParseHexBytes(text, bytes) || bytes.size() != length)
            throw InvalidArgumentException("'" + text + "' is no register value", "Node::SetValue");
        WriteBytes(bytes.data(), length);
        return;
    }
    default: WrongType("SetValue");
    }
}

void NodeImpl::RunCommand()
{
    std::lock_guard<std::recursive_mutex> lock(ctx_->mutex);
    if (type != NodeType::Command)
        WrongType("Execute");
    // done_ is false while the command runs and true after it returns or throws, so IsDone reports
    // completion even after a failed command; a null command completes at once.
    done_ = false;
    try {
        if (command)
            command();
    } catch (...) {
        done_ = true;
        throw;
    }
    done_ = true;
    (void)done_;
}

void NodeImpl::ReadBytes(void* buffer, uint64_t len) const
{
    std::lock_guard<std::recursive_mutex> lock(ctx_->mutex);
    if (type != NodeType::Register)
        WrongType("get");
    // Checks run in the order type, length, zero length, null buffer, so a zero length returns
    // before the buffer is looked at.
    if (len > length)
        throw OutOfRangeException("length " + std::to_string(len) + " above register length " + std::to_string(length),
                                  "Node::get");
    if (len == 0)
        return;
    if (!buffer)
        throw InvalidArgumentException("null buffer", "Node::get");
    // Registers are read from the context memory unless privateBytes is set; the bounds test
    // compares len with the room left after address, so address + len cannot overflow.
    if (ctx_->memory && !privateBytes) {
        if (address > ctx_->memory->size() || len > ctx_->memory->size() - address)
            throw OutOfRangeException("register outside memory", "Node::get");
        ctx_->memory->Read(address, buffer, len);
    } else {
        // Own bytes are sized to the register length on first access, and new bytes read as zero.
        ownBytes.resize(length);
        std::memcpy(buffer, ownBytes.data(), len);
    }
}

void NodeImpl::WriteBytes(const void* buffer, uint64_t len)
{
    std::lock_guard<std::recursive_mutex> lock(ctx_->mutex);
    if (type != NodeType::Register)
        WrongType("set");
    if (len > length)
        throw OutOfRangeException("length " + std::to_string(len) + " above register length " + std::to_string(length),
                                  "Node::set");
    if (len == 0)
        return;
    if (!buffer)
        throw InvalidArgumentException("null buffer", "Node::set");
    if (ctx_->memory && !privateBytes) {
        if (address > ctx_->memory->size() || len > ctx_->memory->size() - address)
            throw OutOfRangeException("register outside memory", "Node::set");
        // A write shorter than the register changes only its first len bytes.
        ctx_->memory->Write(address, buffer, len);
    } else {
        // Sized to the whole register so a later full-length read finds every byte.
        ownBytes.resize(length);
        std::memcpy(ownBytes.data(), buffer, len);
    }
}

} // namespace TARVEX2::detail
