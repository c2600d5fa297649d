// The hand-over of images between the image callback and polling: every image reaches exactly one
// of them, also when the callback is disabled while buffers wait in the queue or in the middle of a
// multi-image buffer.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "camera/pushed_camera.h"
#include "vireon/vireon.h"

using namespace Vireon;
using camtest::WaitUntil;
namespace Sim = TARVEX2::Sim;

namespace {

constexpr int kBuffersPerRound = 5;
constexpr int kRounds = 5;

// Where the callback is disabled: by another thread while the callback is busy in its first image
// and more buffers wait, or by the callback itself inside its first image.
enum class DisableFrom { AnotherThread, InsideTheCallback };

struct HandOverCase {
    const char* name;
    std::uint32_t imagesPerBuffer;
    DisableFrom from;
};

std::ostream& operator<<(std::ostream& out, const HandOverCase& c) { return out << c.name; }

// The mark of a pushed frame: every byte of each of its images.
int MarkOf(const Image& image) {
    const auto* data = static_cast<const unsigned char*>(image.GetImageData());
    return data != nullptr ? data[0] : -1;
}

// Counts the marks of the images it gets; busy in its first image of a round.
struct BusyCallback : ZylImageCallback {
    Cam& cam;
    DisableFrom from;
    std::mutex mutex;
    std::map<int, int> marks;
    std::atomic<bool> inFirst{false};
    std::atomic<bool> releaseFirst{false};
    int calls = 0;

    BusyCallback(Cam& cam, DisableFrom from) : cam(cam), from(from) {}

    void ImageCallback(const Image& image) override {
        bool first;
        {
            std::lock_guard<std::mutex> lock(mutex);
            ++marks[MarkOf(image)];
            first = calls++ == 0;
        }
        if (!first) {
            return;
        }
        if (from == DisableFrom::InsideTheCallback) {
            cam.DisableImageCallback();
            return;
        }
        inFirst = true;
        // Busy while the other buffers come, and a little while after the other thread began to
        // disable it.
        WaitUntil([&] { return releaseFirst.load(); });
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
};

class CallbackHandOverTest : public camtest::PushedCameraTest,
                             public ::testing::WithParamInterface<HandOverCase> {
protected:
    CallbackHandOverTest() { layout = {GetParam().imagesPerBuffer}; }

    void SetUp() override {
        PushedCameraTest::SetUp();
        // Room for every buffer of a round: only the cycle count may hand images back unseen.
        cam.SetImageBufferCount(32).SetImageBufferCycleCount(1000);
    }

    // One frame whose every byte is `mark`, so that each image of the buffer carries it.
    void PushMarked(unsigned char mark) {
        Sim::FrameSpec frame;
        frame.data.assign(std::stoull(Sim::GetNodeValue(id, "PayloadSize")), mark);
        ASSERT_TRUE(Sim::PushFrame(id, frame));
        ASSERT_TRUE(WaitUntil([&] { return Report().awaitingDelivery == 0; }));
    }
};

TEST_P(CallbackHandOverTest, EveryImageReachesTheCallbackOrAPollAfterTheDisable) {
    const HandOverCase& c = GetParam();
    int lost = 0;
    int twice = 0;
    for (int round = 0; round < kRounds; ++round) {
        BusyCallback callback(cam, c.from);
        cam.EnableImageCallback(callback);
        const int firstMark = 1 + round * kBuffersPerRound;
        for (int mark = firstMark; mark < firstMark + kBuffersPerRound; ++mark) {
            PushMarked(static_cast<unsigned char>(mark));
        }
        if (c.from == DisableFrom::AnotherThread) {
            ASSERT_TRUE(WaitUntil([&] { return callback.inFirst.load(); }));
            callback.releaseFirst = true;
            cam.DisableImageCallback();
        } else {
            ASSERT_TRUE(WaitUntil([&] {
                std::lock_guard<std::mutex> lock(callback.mutex);
                return callback.calls != 0;
            }));
        }
        std::map<int, int> seen;
        {
            // From the disable's return (or the callback's own disable) on, no call starts.
            std::lock_guard<std::mutex> lock(callback.mutex);
            seen = callback.marks;
        }
        for (;;) {
            const Image image = cam.GetImage(100);
            if (image.IsEmpty()) {
                break;
            }
            ++seen[MarkOf(image)];
        }
        for (int mark = firstMark; mark < firstMark + kBuffersPerRound; ++mark) {
            const int got = seen.count(mark) != 0 ? seen[mark] : 0;
            lost += got < static_cast<int>(c.imagesPerBuffer) ? static_cast<int>(c.imagesPerBuffer) - got : 0;
            twice += got > static_cast<int>(c.imagesPerBuffer) ? got - static_cast<int>(c.imagesPerBuffer) : 0;
        }
        // The callback object goes here: no call of it may run any more.
        cam.DisableImageCallback();
    }
    const int images = kRounds * kBuffersPerRound * static_cast<int>(c.imagesPerBuffer);
    EXPECT_EQ(lost, 0) << "of " << images << " images reached neither the callback nor a poll";
    EXPECT_EQ(twice, 0) << "of " << images << " images reached both";
}

const HandOverCase kHandOverCases[] = {
    {"OneImagePerBufferDisabledByAnotherThread", 1, DisableFrom::AnotherThread},
    {"ThreeImagesPerBufferDisabledByAnotherThread", 3, DisableFrom::AnotherThread},
    {"OneImagePerBufferDisabledInside", 1, DisableFrom::InsideTheCallback},
    {"ThreeImagesPerBufferDisabledInside", 3, DisableFrom::InsideTheCallback},
};

INSTANTIATE_TEST_SUITE_P(Cases, CallbackHandOverTest, ::testing::ValuesIn(kHandOverCases),
                         [](const ::testing::TestParamInfo<HandOverCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
