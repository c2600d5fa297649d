/*
 * Streams from one simulated camera under load: a consumer thread drains and requeues four
 * buffers, a writer thread changes gain nodes and fires device events, and the main thread
 * alternates stream restarts with unplug and replug cycles. The setUp lambda is the only path that
 * opens the device, fills the buffer list and starts acquisition, and it runs again after each
 * replug. The threads share the atomic flag and counters plus the device and stream pointers, and
 * the stream pointer must come back unchanged from each setUp.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "sim_test_support.h"

using namespace TARVEX2;

namespace {

const char* kCamera = "Harlok-21000002";

// Handler callback: the context is the address of the atomic counter passed at registration, so
// each delivered event increments it.
void CountEvent(void* context, Events::DeviceEvent*) { ++*static_cast<std::atomic<int>*>(context); }

// A consumer streams at a high rate while other threads write nodes, fire events, stop and restart
// the stream and unplug and replug the camera. Bounded by cycles, not time; it checks that nothing
// deadlocks, crashes or races (the sanitizer builds watch the last two).
TEST(Stress, StreamingSurvivesConcurrentWritesEventsRestartsAndReplugs)
{
    Sim::LoadDefaultWorld();
    Device* device = simtest::Discover(kCamera);
    ASSERT_NE(device, nullptr);
    device->Open();
    // A high frame rate with a 64 by 32 frame keeps buffers turning over quickly; PayloadSize is
    // read after Width and Height so every buffer matches that frame.
    device->GetRemoteNode("AcquisitionFrameRate")->SetDouble(2000.0);
    device->GetRemoteNode("Width")->SetInt(64);
    device->GetRemoteNode("Height")->SetInt(32);
    const uint64_t payload = static_cast<uint64_t>(device->GetRemoteNode("PayloadSize")->GetInt());
    // Four blocks of memory owned by the test; the Buffer objects are built over them, so this
    // vector must outlive the buffers, which are cleared before the test ends.
    std::vector<std::vector<unsigned char>> memory(4, std::vector<unsigned char>(payload));
    std::vector<std::unique_ptr<Buffer>> buffers;
    for (auto& m : memory)
        buffers.push_back(std::make_unique<Buffer>(m.data(), m.size()));

    // Opens device and stream, adds the same four buffers, queues them all and starts acquisition
    // on both the stream and the camera; used once here and again after every replug.
    auto setUp = [&]() -> DataStream* {
        device->Open();
        DataStreamList* list = device->GetDataStreams();
        list->Refresh();
        DataStream* s = list->At(0);
        s->Open();
        for (auto& b : buffers)
            s->GetBufferList()->Add(b.get());
        s->GetBufferList()->FlushAllToInputQueue();
        s->StartAcquisitionContinuous();
        device->GetRemoteNode("AcquisitionStart")->Execute();
        return s;
    };
    DataStream* stream = setUp();

    std::atomic<bool> done{false};
    std::atomic<int> frames{0}, events{0};
    std::thread consumer([&] {
        while (!done) {
            try {
                // A short wait lets the loop re-check done; exceptions while the camera is
                // unplugged or the stream is stopped are swallowed so the consumer keeps polling.
                if (Buffer* b = stream->GetFilledBuffer(2)) {
                    ++frames;
                    // Requeueing returns the buffer to the input queue, so the four buffers keep
                    // circulating.
                    b->QueueBuffer();
                }
            } catch (const Exceptions::IException&) {
            }
        }
    });
    std::thread writer([&] {
        // Bounded at 300 iterations and ends early once done is set.
        for (int i = 0; i < 300 && !done; ++i) {
            try {
                device->GetRemoteNode("GainSelector")->SetInt(i % 3);
                device->GetRemoteNode("Gain")->SetDouble((i % 10) * 1.0);
                (void)device->GetRemoteNode("Width")->IsWriteable();
                (void)device->GetRemoteNode("PayloadSize")->GetInt();
                // Events fire whether or not a handler is registered at that moment, since odd
                // cycles unregister it.
                Sim::FireDeviceEvent(kCamera, "ExposureEnd", 0x9001, i);
            } catch (const Exceptions::IException&) {
            }
        }
    });
    for (int cycle = 0; cycle < 10; ++cycle) {
        try {
            // Registration is repeated every cycle because odd cycles remove it; a refusal while
            // still registered is ignored.
            device->RegisterDeviceEvent(Events::EVENTMODE_EVENT_HANDLER);
            device->RegisterDeviceEventHandler(&events, &CountEvent);
        } catch (const Exceptions::IException&) {
        }
        // Even cycles restart the stream in place; odd cycles unplug the camera, tear down events,
        // stream and device, then replug and rebuild through setUp.
        if (cycle % 2 == 0) {
            stream->StopAcquisition();
            stream->StartAcquisitionContinuous();
        } else {
            Sim::Unplug(kCamera);
            device->UnregisterDeviceEvent();
            stream->StopAcquisition();
            device->Close();
            Sim::Replug(kCamera);
            ASSERT_EQ(setUp(), stream); // one stream object per device, reopened
        }
        const int before = frames.load();
        // Each cycle must see at least one new frame, showing streaming resumed after the restart
        // or replug.
        ASSERT_TRUE(simtest::WaitFor([&] { return frames.load() > before; }));
    }
    // Both threads are joined before teardown so neither touches the stream or device once they
    // are released.
    done = true;
    consumer.join();
    writer.join();
    device->UnregisterDeviceEvent();
    stream->StopAcquisition();
    // Buffers leave the stream's list before the unique_ptrs that own them are destroyed, and the
    // system list is released last.
    stream->GetBufferList()->clear();
    buffers.clear();
    SystemList::ReleaseInstance();
    EXPECT_GT(frames.load(), 10);
}

} // namespace
