#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "nodes/NodeImpl.h"
#include "tarvex2/DataStream.h"
#include "tarvex2/Device.h"
#include "tarvex2/Interface.h"
#include "tarvex2/System.h"
#include "tarvex2/sim.h"
#include "world/DeviceEvents.h"

namespace TARVEX2::detail {

class DeviceImpl;
class InterfaceImpl;
class SystemImpl;
class StreamSet;
class FileStore;

// A snapshot list of pointers with its own lock.
template <class Impl>
class Snapshot {
public:
    void Set(std::vector<Impl*> items)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        items_ = std::move(items);
    }
    std::vector<Impl*> Get() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return items_;
    }
    std::size_t Size() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return items_.size();
    }
    Impl* At(std::size_t index) const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return index < items_.size() ? items_[index] : nullptr;
    }

private:
    mutable std::mutex mutex_;
    std::vector<Impl*> items_;
};

class DeviceListImpl {
public:
    explicit DeviceListImpl(InterfaceImpl* owner) : facade_(this), owner_(owner) {}
    DeviceList* Facade() { return &facade_; }
    static DeviceListImpl* Of(const DeviceList* list) { return list->impl_; }
    InterfaceImpl* Owner() const { return owner_; }
    Snapshot<DeviceImpl> items;

private:
    DeviceList facade_;
    InterfaceImpl* owner_;
};

class InterfaceListImpl {
public:
    explicit InterfaceListImpl(SystemImpl* owner) : facade_(this), owner_(owner) {}
    InterfaceList* Facade() { return &facade_; }
    static InterfaceListImpl* Of(const InterfaceList* list) { return list->impl_; }
    SystemImpl* Owner() const { return owner_; }
    Snapshot<InterfaceImpl> items;

private:
    InterfaceList facade_;
    SystemImpl* owner_;
};

class SystemListImpl {
public:
    SystemListImpl() : facade_(this) {}
    SystemList* Facade() { return &facade_; }
    static SystemListImpl* Of(const SystemList* list) { return list->impl_; }
    Snapshot<SystemImpl> items;

private:
    SystemList facade_;
};

class DeviceImpl {
public:
    DeviceImpl(InterfaceImpl* parent, Sim::DeviceSpec spec);
    ~DeviceImpl();

    Device* Facade() { return &facade_; }
    static DeviceImpl* Of(const Device* device) { return device->impl_; }

    const Sim::DeviceSpec& Spec() const { return spec_; }
    const std::string& Id() const { return spec_.id; }
    InterfaceImpl* Parent() const { return parent_; }

    // State (each under the device's state lock).
    bool Plugged() const { return plugged_.load(); }
    bool IsOpen() const;
    bool Usable() const; // open and not lost
    std::string AccessStatus() const;
    void Open();
    void Close();
    void Unplug();
    void Replug();
    void Retire();
    void SetOpenedByOther(bool opened);
    unsigned DiscoveryDelay() const { return discoveryDelayMs_.load(); }
    void SetDiscoveryDelay(unsigned ms) { discoveryDelayMs_.store(ms); }
    // Throws unless the device is open and reachable.
    void EnsureUsable(const char* call) const;
    bool Reachable() const; // GigE Vision IP configuration lets it be reached
    std::string UserId() const;
    bool Streaming() const;

    NodeContext remoteContext;
    NodeContext moduleContext;
    NodeStore remote{&remoteContext};
    NodeStore module{&moduleContext};
    MemorySpace memory;
    StackLog stack;
    DeviceEventChannel events;
    std::unique_ptr<StreamSet> streams;
    std::unique_ptr<FileStore> files;
    std::atomic<bool> firmwareUpdateMode{false};
    std::atomic<bool> firmwareUpdateModeFlag{false};  // the flag of the last EnableUpdateMode
    std::atomic<uint64_t> firmwareUpdates{0};

private:
    Device facade_;
    InterfaceImpl* parent_;
    Sim::DeviceSpec spec_;
    mutable std::mutex stateMutex_;
    std::atomic<bool> plugged_{true};
    std::atomic<bool> open_{false};
    std::atomic<bool> lost_{false};
    bool openedByOther_ = false;
    bool retired_ = false;
    std::atomic<unsigned> discoveryDelayMs_{0};
};

class InterfaceImpl {
public:
    InterfaceImpl(SystemImpl* parent, const Sim::InterfaceSpec& spec);

    Interface* Facade() { return &facade_; }
    static InterfaceImpl* Of(const Interface* i) { return i->impl_; }
    const Sim::InterfaceSpec& Spec() const { return spec_; }
    SystemImpl* Parent() const { return parent_; }

    bool IsOpen() const { return open_.load(); }
    void Open() { open_.store(true); }
    void Close();
    void Retire() { retired_.store(true); Close(); }
    bool Retired() const { return retired_.load(); }

    void AttachDevice(DeviceImpl* device);
    std::vector<DeviceImpl*> Attached() const;

    // Plug-and-play queue.
    void RegisterPnP(int mode);
    void UnregisterPnP();
    void PostPnP(const std::string& deviceId, int type);
    bool PollPnP(Events::PnPEvent* event, uint64_t timeoutMs);

    DeviceListImpl deviceList{this};
    NodeContext context;
    NodeStore nodes{&context};

private:
    void BuildNodes();

    Interface facade_;
    SystemImpl* parent_;
    Sim::InterfaceSpec spec_;
    std::atomic<bool> open_{false};
    std::atomic<bool> retired_{false};
    mutable std::mutex mutex_;
    std::vector<DeviceImpl*> attached_;
    std::condition_variable pnpCv_;
    int pnpMode_ = 0;
    std::deque<Events::PnPEvent> pnpQueue_;
};

class SystemImpl {
public:
    explicit SystemImpl(const Sim::ProducerSpec& spec);

    System* Facade() { return &facade_; }
    static SystemImpl* Of(const System* s) { return s->impl_; }
    const Sim::ProducerSpec& Spec() const { return spec_; }

    bool IsOpen() const { return open_.load(); }
    void Open() { open_.store(true); }
    void Close();
    void Retire();
    bool Retired() const { return retired_.load(); }

    void AttachInterface(InterfaceImpl* i);
    std::vector<InterfaceImpl*> Attached() const;

    InterfaceListImpl interfaceList{this};
    NodeContext context;
    NodeStore nodes{&context};

private:
    System facade_;
    Sim::ProducerSpec spec_;
    std::atomic<bool> open_{false};
    std::atomic<bool> retired_{false};
    mutable std::mutex mutex_;
    std::vector<InterfaceImpl*> attached_;
};

// The simulated world: every producer, interface and device ever created (retired ones stay
// allocated until process exit, so pointers handed out never dangle).
class World {
public:
    static World& Get();
    ~World();

    void Reset();
    void LoadDefault();
    void LoadJson(const std::string& text, const std::string& source = std::string());

    SystemImpl* AddProducer(Sim::ProducerSpec spec);
    InterfaceImpl* AddInterface(const std::string& producerPath, Sim::InterfaceSpec spec);
    DeviceImpl* AddDevice(const std::string& interfaceId, Sim::DeviceSpec spec);

    std::vector<SystemImpl*> CurrentSystems() const;
    SystemImpl* FindSystem(const std::string& path) const;
    InterfaceImpl* FindInterface(const std::string& id) const;
    DeviceImpl* FindDevice(const std::string& id) const;
    // Every device object of that id (a camera seen through several producers has several).
    std::vector<DeviceImpl*> FindDevices(const std::string& id) const;
    DeviceImpl* RequireDevice(const std::string& id) const;

    SystemListImpl systemList;
    void ReleaseSystemList();

private:
    World();
    void RetireAll();

    mutable std::recursive_mutex mutex_;
    std::deque<std::unique_ptr<SystemImpl>> systems_;
    std::deque<std::unique_ptr<InterfaceImpl>> interfaces_;
    std::deque<std::unique_ptr<DeviceImpl>> devices_;
};

// Why a device's kind or access status is none of those that exist, naming them; empty when it
// is one. The world's reader and AddDevice refuse with it.
std::string KindRefusal(const std::string& kind);
std::string AccessStatusRefusal(const std::string& status);
// The same for a node's access mode ("RW", "RO", "WO", "NA", "NI").
std::string AccessModeRefusal(const std::string& mode);

// A refusal of a node description: `Key()` is the key of the description it concerns ("type",
// "selects", ...), `Entry()` the description's index in a device's list of them.
class NodeSpecError : public std::invalid_argument {
public:
    NodeSpecError(std::string key, const std::string& reason, std::size_t entry = 0)
        : std::invalid_argument(reason), key_(std::move(key)), entry_(entry)
    {
    }
    const std::string& Key() const { return key_; }
    std::size_t Entry() const { return entry_; }

private:
    std::string key_;
    std::size_t entry_;
};

// Builders of the standard nodes (world/*Nodes.cpp).
void BuildStandardCamera(DeviceImpl& device);
void BuildDeviceModule(DeviceImpl& device);
// Adds or changes one node (NodeSpecError when the description is refused).
void ApplyNodeSpec(NodeStore& store, const Sim::NodeSpec& spec);
// Adds or changes a list of nodes: first every node, then what links them to other nodes
// (children, selections, categories), so that a node may name one listed after it.
void ApplyNodeSpecs(NodeStore& store, const std::vector<Sim::NodeSpec>& specs);
void BuildDefaultWorld(World& world);
// Builds a world from its JSON description; InvalidWorldException names the source, the place in
// the document and the reason. `source` is the file name, or empty for text from the control API.
void BuildJsonWorld(World& world, const std::string& text, const std::string& source = std::string());
// The text of a world file; InvalidWorldException when it cannot be read.
std::string ReadWorldFile(const std::string& path);

} // namespace TARVEX2::detail
