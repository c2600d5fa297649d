#include "camera/BufferConnector.h"

#include "camera/BufferBaseShared.h"
#include "core/lifecycle/ForkGate.h"
#include "discovery/TARVEX2Interface.h"
#include "tarvex2/tarvex2.h"

BufferConnector::BufferConnector(std::uint64_t size, void* memory) {
    if (size == 0) {
        return;
    }
    if (memory == nullptr) {
        ownedMemory = PageMemory(static_cast<std::size_t>(size));
        if (ownedMemory.data() == nullptr) {
            return;
        }
        memory = ownedMemory.data();
    }
    loader = TARVEX2Interface::GetInstance().Connect();
    buffer = new TARVEX2::Buffer(memory, size);
}

BufferConnector::BufferConnector(const std::shared_ptr<BufferBaseShared>& state) {
    loader = TARVEX2Interface::GetInstance().Connect();
    buffer = new TARVEX2::Buffer();
    try {
        // Ascending segment id: the stream fills the segments in the order they were added.
        for (const auto& [id, block] : state->Segments()) {
            buffer->AddSegment(id, block.memory, block.size);
        }
    } catch (...) {
        // The destructor does not run for a constructor that raises.
        delete buffer;
        loader.reset();
        TARVEX2Interface::GetInstance().Disconnect();
        throw;
    }
}

BufferConnector::~BufferConnector() {
    if (ForkGate::InChild()) {
        // The consumer library's buffer would leave the parent's stream under its lock: it stays.
        return;
    }
    delete buffer;
    ownedMemory = PageMemory();
    if (loader) {
        loader.reset();
        TARVEX2Interface::GetInstance().Disconnect();
    }
    userState.reset();
}

void BufferConnector::RequeueBuffer() {
    if (!active || buffer == nullptr) {
        return;
    }
    try {
        buffer->QueueBuffer();
    } catch (...) {
        // The stream may be closed already; the next start rebuilds its buffers.
    }
}

void BufferConnector::Hold() {
    // In a child of fork the buffer never goes back (see Unhold), so holds need no count, and the
    // mutex may be held by a thread that the child does not have.
    if (ForkGate::InChild()) {
        return;
    }
    ScopedLock<Mutex> lock(holdMutex);
    ++holders;
}

void BufferConnector::Unhold() {
    if (ForkGate::InChild()) {
        return;  // the stream is the parent's
    }
    ScopedLock<Mutex> lock(holdMutex);
    if (holders > 0 && --holders == 0) {
        RequeueBuffer();
    }
}
