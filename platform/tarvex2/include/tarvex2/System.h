#pragma once

#include <cstddef>

#include "tarvex2/Export.h"
#include "tarvex2/ListIterator.h"
#include "tarvex2/Node.h"
#include "tarvex2/String.h"

namespace TARVEX2 {

namespace detail {
class SystemImpl;
class SystemListImpl;
} // namespace detail

class InterfaceList;
class System;

// The process-wide list of producers (GenTL systems). Obtain it with GetInstance; after
// ReleaseInstance every object reached through it is closed and GetInstance may be called again.
class TARVEX2_API SystemList {
public:
    using iterator = ListIterator<SystemList, System>;

    static SystemList* GetInstance();
    static void ReleaseInstance();

    // Takes up the producers that the world offers now. Systems seen before keep their objects.
    void Refresh();
    std::size_t size() const;
    iterator begin() const { return iterator(this, 0); }
    iterator end() const { return iterator(this, size()); }
    // The system at a position; raises OutOfRangeException past the end.
    System* At(std::size_t index) const;

    SystemList(const SystemList&) = delete;
    SystemList& operator=(const SystemList&) = delete;

private:
    friend class detail::SystemListImpl;
    explicit SystemList(detail::SystemListImpl* impl) : impl_(impl) {}
    ~SystemList() = default;
    detail::SystemListImpl* impl_;
};

// A GenTL producer. Its node map carries "SystemInformation" and, for GigE Vision producers,
// "StreamSocketSize".
class TARVEX2_API System : public INode {
public:
    String GetID() const;
    String GetTLType() const;       // "U3V", "GEV", ...
    String GetVendor() const;
    String GetModel() const;
    String GetVersion() const;
    String GetPathName() const;     // file path of the producer
    String GetDisplayName() const;

    bool IsOpen() const;
    void Open();
    void Close();
    // The producer's interface list; Refresh it to see interfaces (the system must be open).
    InterfaceList* GetInterfaces();

    NodeMap* GetNodeList() override;

    System(const System&) = delete;
    System& operator=(const System&) = delete;

private:
    friend class detail::SystemImpl;
    explicit System(detail::SystemImpl* impl) : impl_(impl) {}
    ~System() override;
    detail::SystemImpl* impl_;
};

} // namespace TARVEX2
