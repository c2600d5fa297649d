#include "camera/BufferConnector.h"

#include "camera/BufferBaseShared.h"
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
    boost::lock_guard<boost::mutex> lock(mutex);
    ++holders;
}

void BufferConnector::Unhold() {
    boost::lock_guard<boost::mutex> lock(mutex);
    if (holders > 0 && --holders == 0) {
        RequeueBuffer();
    }
}
