#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/PositionIndex.h"
#include "tarvex2/Node.h"

namespace TARVEX2::detail {

enum class NodeType { Integer, Float, Boolean, String, Command, Enumeration, EnumEntry, Register, Category };

struct NodeValue {
    int64_t i = 0;
    double d = 0.0;
    bool b = false;
    std::string s;
};

class NodeImpl;

// Undo log of a device's stacked writes.
struct StackLog {
    struct Entry {
        NodeImpl* node;
        std::string key;
        NodeValue old;
    };
    bool active = false;
    bool replace = false;
    std::vector<Entry> entries;
    uint64_t writes = 0;
    // Outcome of the last finished stack, for tests.
    bool lastCommitted = false;
    bool lastCancelled = false;
    bool lastReplace = false;
    uint64_t lastWrites = 0;
    uint64_t stacksStarted = 0;
};

// A device's memory space. It reads as zeros until its first write, which allocates it: most
// simulated cameras never use theirs. Callers hold the lock of the device's remote nodes and keep
// within size().
class MemorySpace {
public:
    explicit MemorySpace(uint64_t size) : size_(size) {}
    uint64_t size() const { return size_; }
    void Read(uint64_t address, void* buffer, uint64_t length) const
    {
        if (bytes_.empty())
            std::memset(buffer, 0, length);
        else
            std::memcpy(buffer, bytes_.data() + address, length);
    }
    void Write(uint64_t address, const void* buffer, uint64_t length)
    {
        if (bytes_.empty())
            bytes_.assign(size_, 0);
        std::memcpy(bytes_.data() + address, buffer, length);
    }

private:
    uint64_t size_;
    std::vector<unsigned char> bytes_;
};

// Shared by the nodes of one module: their lock and what they need of their owner.
struct NodeContext {
    std::recursive_mutex mutex;
    std::string owner;
    // Throws when the owner cannot be reached (device closed or unplugged). May be empty.
    std::function<void()> ensureReachable;
    // Whether the owner's stream is acquiring (nodes locked while streaming turn "RO").
    std::function<bool()> isStreaming;
    StackLog* stack = nullptr;
    MemorySpace* memory = nullptr;
    // Changes with every stored value and every node added or redefined, so that what is derived
    // from the nodes (a stream's frame settings) can be kept until they change. Changed under `mutex`.
    std::atomic<uint64_t> version{0};

    bool Reachable() const;
};

// Ordered set of nodes; the facade of Node lists. Every node has three (selected nodes, entries,
// children) and most of them stay empty, so a map takes the room of two pointers until its first
// node comes.
class NodeMapImpl {
public:
    NodeMapImpl() : facade_(this) {}
    ~NodeMapImpl();
    NodeMapImpl(const NodeMapImpl&) = delete;
    NodeMapImpl& operator=(const NodeMapImpl&) = delete;
    NodeMap* Facade() { return &facade_; }
    static NodeMapImpl* Of(const NodeMap* map) { return map->impl_; }

    // Appends unless a node of that name is there already; false then.
    bool Add(NodeImpl* node);
    // Makes room for `count` nodes in all, so that adding a long list does not grow the map step by step.
    void Reserve(std::size_t count);
    NodeImpl* Find(const std::string& name) const;
    std::size_t Size() const;
    NodeImpl* At(std::size_t index) const;
    std::vector<NodeImpl*> Snapshot() const;

private:
    struct NodeName {
        std::string_view operator()(const NodeImpl* node) const;
    };
    struct Members {
        std::mutex mutex;
        std::vector<NodeImpl*> nodes;
        // By the nodes' own names, which never change once a node is made.
        PositionIndex<NodeName> index;
    };
    // The members, made by the first Add; null while the map is empty.
    Members* Made() const { return members_.load(std::memory_order_acquire); }
    Members& Make();

    NodeMap facade_;
    std::atomic<Members*> members_{nullptr};
};

// A function that most nodes leave empty (a computed value, a hook): it takes the room of a
// pointer until one is set.
template <class Signature>
class Hook;

template <class R, class... Args>
class Hook<R(Args...)> {
public:
    using Function = std::function<R(Args...)>;

    Hook() = default;
    Hook(const Hook& other) : function_(other.function_ ? std::make_unique<Function>(*other.function_) : nullptr) {}
    Hook& operator=(const Hook& other)
    {
        function_ = other.function_ ? std::make_unique<Function>(*other.function_) : nullptr;
        return *this;
    }
    Hook& operator=(std::nullptr_t)
    {
        function_.reset();
        return *this;
    }
    template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, Hook>>>
    Hook& operator=(F&& function)
    {
        function_ = std::make_unique<Function>(std::forward<F>(function));
        return *this;
    }

    explicit operator bool() const { return function_ && *function_; }
    R operator()(Args... args) const { return (*function_)(std::forward<Args>(args)...); }

private:
    std::unique_ptr<Function> function_;
};

// A text that most nodes leave empty (a unit, a description): it takes the room of a pointer
// until one is set. A world may hold millions of nodes (enumeration entries).
class SparseText {
public:
    SparseText() = default;
    SparseText(const SparseText& other) : text_(other.text_ ? std::make_unique<std::string>(*other.text_) : nullptr) {}
    SparseText& operator=(const SparseText& other)
    {
        if (this != &other)
            *this = other.str();
        return *this;
    }
    SparseText& operator=(std::string text)
    {
        if (text.empty())
            text_.reset();
        else
            text_ = std::make_unique<std::string>(std::move(text));
        return *this;
    }
    SparseText& operator=(const char* text) { return *this = std::string(text); }

    void clear() { text_.reset(); }
    bool empty() const { return !text_; }
    const std::string& str() const
    {
        // Never destroyed: a thread may read a node while the process ends.
        static const std::string* const none = new std::string();
        return text_ ? *text_ : *none;
    }
    bool operator==(std::string_view text) const { return str() == text; }

private:
    std::unique_ptr<std::string> text_;
};

class NodeImpl {
public:
    NodeImpl(NodeContext* ctx, std::string name, NodeType type);
    ~NodeImpl();

    Node* Facade() { return &facade_; }
    static NodeImpl* Of(const Node* node) { return node->impl_; }
    NodeContext& Context() const { return *ctx_; }

    // --- Description (configuration, not locked: set while building) ---
    std::string name;
    SparseText displayName;                // empty: the name
    SparseText toolTip;
    SparseText description;
    SparseText visibility;                 // empty: "Beginner"
    SparseText unit;
    SparseText representation;
    NodeType type;

    std::string baseAccess = "RW";
    SparseText accessOverride;           // non-empty: forced access mode
    bool implemented = true;
    bool available = true;
    bool lockedWhileStreaming = false;
    Hook<std::string()> dynamicAccess;     // optional: access mode from the state

    int64_t intMin = 0, intMax = INT64_MAX, intInc = 1;
    double doubleMin = 0.0, doubleMax = 1e308, doubleInc = 0.0; // doubleInc 0: no increment
    int64_t precision = 2;
    int64_t maxLength = 256;
    Hook<int64_t()> computeInt;            // value of a computed (read-only) node
    Hook<std::string()> computeText;
    Hook<int64_t()> computeIntMax;

    NodeValue initial;
    std::vector<NodeImpl*> selectors;      // nodes that select this one
    NodeMapImpl selected;                  // nodes this one selects
    NodeMapImpl entries;                   // enumeration entries
    NodeMapImpl children;                  // category children
    int64_t entryValue = 0;                // enumeration entry: its value

    uint64_t address = 0, length = 0;      // register
    mutable std::vector<unsigned char> ownBytes; // register without device memory
    bool privateBytes = false;             // a register with its own bytes even on a device

    Hook<void()> command;                  // command action (runs under the context lock)

    // --- Operations (lock the context) ---
    std::string AccessMode() const;
    bool Readable() const;
    bool Writable() const;

    NodeValue Current() const;             // raw value for the current selector state
    void SetRaw(const NodeValue& value);   // no checks, no stack, no hooks
    std::string SelectorKey() const;
    void RestoreRaw(const std::string& key, const NodeValue& value);

    int64_t IntValue() const;
    double DoubleValue() const;
    int64_t EffIntMin() const;
    int64_t EffIntMax() const;
    double EffDoubleMin() const;
    double EffDoubleMax() const;
    std::string ValueText() const;
    NodeImpl* EntryByName(const std::string& entry) const;
    NodeImpl* EntryByValue(int64_t value) const;

    void WriteInt(int64_t value);
    void WriteDouble(double value);
    void WriteBool(bool value);
    void WriteText(const std::string& text);
    void RunCommand();
    void ReadBytes(void* buffer, uint64_t len) const;
    void WriteBytes(const void* buffer, uint64_t len);

    bool Done() const { return done_; }
    void RequireReadable(const char* op) const;
    void RequireWritable(const char* op) const;
    void RequireReachable() const;
    [[noreturn]] void WrongType(const char* op) const;

private:
    void Store(const NodeValue& value); // stack log, value, hook
    Node facade_;
    NodeContext* ctx_;
    // Values per selector key, made by the first stored value: most nodes (enumeration entries,
    // categories, commands) never store one and read `initial`.
    std::unique_ptr<std::map<std::string, NodeValue>> values_;
    NodeValue& ValueAt(const std::string& key); // under the context lock
    bool done_ = true;
};

const char* InterfaceName(NodeType type);

// Owns the nodes and sub-maps of one module; the top-level map lists the module's nodes.
class NodeStore {
public:
    explicit NodeStore(NodeContext* ctx) : ctx_(ctx) {}
    NodeContext* Context() const { return ctx_; }
    NodeMapImpl& Map() { return map_; }

    // A new node in the top-level map (an existing node of that name is returned instead).
    NodeImpl& Create(const std::string& name, NodeType type);
    // A new entry of `enumeration`, outside the top-level map; null when the enumeration has an
    // entry of that name already.
    NodeImpl* CreateEntry(NodeImpl& enumeration, const std::string& name, int64_t value);
    NodeImpl* Find(const std::string& name) const { return map_.Find(name); }

private:
    NodeContext* ctx_;
    NodeMapImpl map_;
    std::deque<std::unique_ptr<NodeImpl>> nodes_;
};

} // namespace TARVEX2::detail
