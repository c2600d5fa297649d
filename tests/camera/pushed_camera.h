#pragma once

// A connected camera whose frames come only from the test (PushFrame), each marked by
// its first byte, with waits for the camera to have taken them.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "camera/camera_test_world.h"
#include "vireon/vireon.h"

namespace camtest {

class PushedCameraTest : public ::testing::Test {
protected:
    World world;
    std::string id = world.AddCamera("S1");
    Vireon::Cam cam;

    // Buffer layout (images per segment) to use; set before SetUp runs.
    std::vector<uint32_t> layout{1};

    void SetUp() override {
        TARVEX2::Sim::SetFrameSource(id, TARVEX2::Sim::FrameSource::Pushed);
        TARVEX2::Sim::SetBufferLayout(id, layout);
        cam.Connect("S1");
    }

    TARVEX2::Sim::StreamReport Report() { return TARVEX2::Sim::GetStreamReport(id); }

    // Pushes one frame whose first byte is `mark`, and waits until the receive thread
    // has taken it from the stream and finished with it (it asks the stream again).
    void Push(unsigned char mark, bool incomplete = false) {
        TARVEX2::Sim::FrameSpec frame;
        frame.data = {mark};
        frame.incomplete = incomplete;
        ASSERT_TRUE(TARVEX2::Sim::PushFrame(id, frame));
        ASSERT_TRUE(WaitUntil([&] { return Report().awaitingDelivery == 0; }));
        const uint64_t asked = WaitCalls();
        ASSERT_TRUE(WaitUntil([&] { return WaitCalls() > asked; }));
    }

    static uint64_t WaitCalls() { return TARVEX2::Sim::CallCount("DataStream::GetFilledBuffer"); }

    // Waits until `count` buffers are out of the stream's input queue.
    bool OutOfStream(uint64_t count) {
        return WaitUntil([&] {
            auto r = Report();
            return r.awaitingDelivery == 0 && r.queued + count == r.announced;
        });
    }

    static int Mark(const Vireon::Image& image) {
        const auto* data = static_cast<const unsigned char*>(image.GetImageData());
        return data != nullptr ? data[0] : -1;
    }
};

}  // namespace camtest
