#pragma once

// The camera's view of a BufferBase it is given: its shared state.

#include <memory>

#include "vireon/BufferBase.h"

class BufferBaseShared;

class BufferBaseInternal {
public:
    BufferBaseInternal() = delete;

    static const std::shared_ptr<BufferBaseShared>& StateOf(const Vireon::BufferBase& buffer) {
        return buffer.shared;
    }
};
