// Memory of the stream buffers that the library allocates itself.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <memory>

#include <malloc.h>

#include "camera/BufferConnector.h"
#include "discovery/CTarvex2Loader.h"
#include "discovery/TARVEX2Interface.h"

namespace {

std::ptrdiff_t CHeapBytes() {
    const struct mallinfo2 info = mallinfo2();
    return static_cast<std::ptrdiff_t>(info.uordblks + info.hblkhd);
}

// Frame-sized buffers freed on the C heap raise its mmap threshold, after which the arena of
// every thread that ever started an acquisition keeps freed buffers.
TEST(BufferConnectorMemory, OwnMemoryDoesNotComeFromTheCHeap) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "under AddressSanitizer the buffers stay on the sanitizer's heap";
#endif
    // The loader exists already, as it does for every acquisition.
    const std::shared_ptr<CTarvex2Loader> loader = TARVEX2Interface::GetInstance().Connect();
    for (const std::size_t frame : {std::size_t{640 * 480}, std::size_t{2448 * 2048 * 2}}) {
        const std::ptrdiff_t before = CHeapBytes();
        std::ptrdiff_t grown = 0;
        {
            BufferConnector buffer(frame, nullptr);
            ASSERT_NE(buffer.buffer, nullptr);
            ASSERT_NE(buffer.ownedMemory.data(), nullptr);
            std::memset(buffer.ownedMemory.data(), 0x5a, frame);
            grown = CHeapBytes() - before;
        }
        EXPECT_LT(grown, static_cast<std::ptrdiff_t>(frame / 2)) << frame << " bytes";
    }
    TARVEX2Interface::GetInstance().Disconnect();
}

}  // namespace
