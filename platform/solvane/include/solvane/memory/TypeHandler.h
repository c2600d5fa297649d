#pragma once

#include <solvane/Export.h>

#include <cstddef>
#include <new>
#include <typeinfo>

namespace solvane::memory {

// Tells a MemoryBlock how to handle the records it stores. A block refers to its handler, which
// must outlive it (handlers are usually static objects).
class SOLVANE_PLUGIN_API TypeHandler {
public:
    virtual ~TypeHandler();
    virtual std::size_t size() const noexcept = 0;
    virtual std::size_t alignment() const noexcept = 0;
    // Constructs the initial record in raw storage.
    virtual void construct(void* storage) const = 0;
    // Constructs a copy of a record in raw storage.
    virtual void copy(void* storage, const void* source) const = 0;
    // Destroys a record (the storage stays).
    virtual void destroy(void* record) const noexcept = 0;
    // The record's type, when known; read handles check field access against it.
    virtual const std::type_info& recordType() const noexcept { return typeid(void); }
};

// The handler of a record type whose default constructor makes the initial record.
template <typename Record>
class TypedHandler final : public TypeHandler {
public:
    std::size_t size() const noexcept override { return sizeof(Record); }
    std::size_t alignment() const noexcept override { return alignof(Record); }
    void construct(void* storage) const override { ::new (storage) Record(); }
    void copy(void* storage, const void* source) const override
    {
        ::new (storage) Record(*static_cast<const Record*>(source));
    }
    void destroy(void* record) const noexcept override { static_cast<Record*>(record)->~Record(); }
    const std::type_info& recordType() const noexcept override { return typeid(Record); }
};

} // namespace solvane::memory
