// Streaming into memory of the application: one block or one block per segment, adding and
// revoking buffers, and what images received into them report.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "camera/pushed_camera.h"
#include "vireon/vireon.h"

using namespace Vireon;
using camtest::FailureOf;
using camtest::WaitUntil;
namespace Sim = TARVEX2::Sim;

namespace {

constexpr unsigned char kSentinel = 0xA5;

// Reaches the user buffer an image reports.
class ImageProbe : public Image {
public:
    explicit ImageProbe(const Image& image) : Image(image) {}
    using Image::_GetUserBuffer;
};

// Memory of the application with sentinel bytes around the part that is registered.
class Block {
public:
    explicit Block(std::uint64_t size, std::uint64_t margin = 64)
        : margin(margin), size(size), bytes(size + 2 * margin, kSentinel) {}

    void* Memory() { return bytes.data() + margin; }
    std::uint64_t Size() const { return size; }
    bool Contains(const void* address, std::uint64_t length) const {
        const auto* p = static_cast<const unsigned char*>(address);
        const unsigned char* begin = bytes.data() + margin;
        return p >= begin && p + length <= begin + size;
    }
    void FillAll(unsigned char value) { std::fill(bytes.begin(), bytes.end(), value); }
    bool AllEqual(unsigned char value) const {
        return std::all_of(bytes.begin(), bytes.end(), [&](unsigned char b) { return b == value; });
    }
    bool MarginsUntouched() const {
        return std::all_of(bytes.begin(), bytes.begin() + margin,
                           [](unsigned char b) { return b == kSentinel; }) &&
               std::all_of(bytes.end() - margin, bytes.end(), [](unsigned char b) { return b == kSentinel; });
    }

private:
    std::uint64_t margin;
    std::uint64_t size;
    std::vector<unsigned char> bytes;
};

uint64_t Announces() { return Sim::CallCount("BufferList::Add"); }

class UserBufferTest : public camtest::PushedCameraTest {
protected:
    uint64_t Payload() { return std::stoull(Sim::GetNodeValue(id, "PayloadSize")); }
    uint64_t ImageBytes() { return static_cast<uint64_t>(cam.GetImageInfo(0).GetSize()); }
};

// ---------------------------------------------------------------- streaming into user memory

TEST_F(UserBufferTest, EveryImageOfASingleBlockLiesInsideIt) {
    Block block(Payload());
    BufferBase buffer;
    buffer.RegisterMemory(block.Memory(), block.Size());
    cam.AddUserBuffer(&buffer).SetUserBufferMode(true);
    ASSERT_TRUE(cam.IsStreaming());
    EXPECT_EQ(cam.GetImageBufferCount(), 1u);

    Push(7);
    ImageProbe image(cam.GetImage(5000));
    ASSERT_FALSE(image.IsEmpty());
    EXPECT_EQ(Mark(image), 7);
    EXPECT_TRUE(block.Contains(image.GetImageData(), ImageBytes()));
    EXPECT_EQ(image._GetUserBuffer(), &buffer);
    EXPECT_TRUE(block.MarginsUntouched());
}

// Segments go to the stream in ascending id whatever order they were registered in (a hash
// table gives one of the two orders in reverse).
class SegmentOrderTest : public UserBufferTest, public ::testing::WithParamInterface<std::vector<uint32_t>> {
protected:
    void SetUp() override {
        layout = {1, 1};
        UserBufferTest::SetUp();
    }
};

TEST_P(SegmentOrderTest, EveryImageLiesInsideTheBlockOfItsSegment) {
    const uint64_t imageBytes = ImageBytes();
    Block blocks[2] = {Block(imageBytes), Block(imageBytes)};
    BufferBase buffer;
    for (uint32_t id : GetParam()) {
        buffer.RegisterSegment(blocks[id].Memory(), imageBytes, id);
    }
    cam.AddUserBuffer(&buffer).SetUserBufferMode(true);
    ASSERT_TRUE(cam.IsStreaming());

    Push(9);
    for (uint32_t segment = 0; segment < 2; ++segment) {
        ImageProbe image(cam.GetImage(5000));
        ASSERT_FALSE(image.IsEmpty()) << "segment " << segment;
        EXPECT_TRUE(blocks[segment].Contains(image.GetImageData(), imageBytes)) << "segment " << segment;
        EXPECT_EQ(image._GetUserBuffer(), &buffer);
    }
    EXPECT_TRUE(blocks[0].MarginsUntouched());
    EXPECT_TRUE(blocks[1].MarginsUntouched());
}

INSTANTIATE_TEST_SUITE_P(RegistrationOrders, SegmentOrderTest,
                         ::testing::Values(std::vector<uint32_t>{0, 1}, std::vector<uint32_t>{1, 0}));

// A one-segment stream whose payload is padded beyond its segment: a block that holds the
// segment fits, and the stream may never write past it.
TEST_F(UserBufferTest, SegmentBlockIsDeclaredNoLargerThanItIs) {
    Sim::SetPayloadPadding(id, 512);
    const uint64_t segmentBytes = ImageBytes();
    ASSERT_EQ(Payload(), segmentBytes + 512);
    Block block(segmentBytes, 1024);
    BufferBase buffer;
    buffer.RegisterSegment(block.Memory(), segmentBytes, 0);
    cam.AddUserBuffer(&buffer).SetUserBufferMode(true);
    ASSERT_TRUE(cam.IsStreaming());

    Sim::FrameSpec frame;
    frame.data.assign(Payload(), 0x11);  // as much as the camera says its payload is
    ASSERT_TRUE(Sim::PushFrame(id, frame));
    ASSERT_TRUE(WaitUntil([&] { return Report().awaitingDelivery == 0; }));
    EXPECT_TRUE(block.MarginsUntouched());
}

TEST_F(UserBufferTest, BufferWithoutMemoryStreamsIntoLibraryMemory) {
    BufferBase buffer;
    cam.AddUserBuffer(&buffer).SetUserBufferMode(true);
    ASSERT_TRUE(cam.IsStreaming());
    Push(4);
    ImageProbe image(cam.GetImage(5000));
    EXPECT_EQ(Mark(image), 4);
    EXPECT_EQ(image._GetUserBuffer(), &buffer);
}

TEST_F(UserBufferTest, BlockSmallerThanThePayloadIsNotAnnounced) {
    camtest::TraceRecorder trace;
    Block block(Payload() - 1);
    BufferBase buffer;
    buffer.RegisterMemory(block.Memory(), block.Size());
    cam.AddUserBuffer(&buffer).SetUserBufferMode(true);
    EXPECT_FALSE(cam.IsStreaming());
    EXPECT_TRUE(
        trace.Contains("CameraConnector::AddUserBuffersToStream; 1 buffers are currently to small for use."));
}

TEST_F(UserBufferTest, ModeWithoutBuffersStopsAndAnAddedBufferStartsAgain) {
    cam.SetUserBufferMode(true);
    EXPECT_FALSE(cam.IsStreaming());
    Block block(Payload());
    BufferBase buffer;
    buffer.RegisterMemory(block.Memory(), block.Size());
    cam.AddUserBuffer(&buffer);
    EXPECT_TRUE(cam.IsStreaming());
    cam.SetUserBufferMode(false);
    EXPECT_TRUE(cam.IsStreaming());
    EXPECT_EQ(cam.GetImageBufferCount(), 10u);
}

TEST_F(UserBufferTest, SecondBufferWhileStreamingRestartsWithBoth) {
    Block first(Payload()), second(Payload());
    BufferBase a, b;
    a.RegisterMemory(first.Memory(), first.Size());
    b.RegisterMemory(second.Memory(), second.Size());
    cam.AddUserBuffer(&a).SetUserBufferMode(true);
    EXPECT_EQ(Report().announced, 1u);
    cam.AddUserBuffer(&b);
    EXPECT_EQ(Report().announced, 2u);
    EXPECT_EQ(cam.GetImageBufferCount(), 2u);
}

// A memoryless copy of an added buffer may be added under its own address; its state still
// goes into the stream once.
TEST_F(UserBufferTest, StateAddedUnderTwoAddressesIsAnnouncedOnce) {
    BufferBase buffer;
    BufferBase copy(buffer);
    cam.AddUserBuffer(&buffer).AddUserBuffer(&copy);
    Sim::ResetCallCounts();
    cam.SetUserBufferMode(true);
    ASSERT_TRUE(cam.IsStreaming());
    EXPECT_EQ(Announces(), 1u);
    EXPECT_EQ(Report().announced, 1u);
}

// ---------------------------------------------------------------- refusals

TEST_F(UserBufferTest, AddUserBufferRefusesWithTheseMessages) {
    Cam other;
    world.AddCamera("S2");
    other.Connect("S2");
    Block taken(64), own(64);
    BufferBase holder;
    holder.RegisterMemory(taken.Memory(), taken.Size());
    cam.AddUserBuffer(&holder);

    BufferBase nullMemory, zeroSize, sameMemory, repeated, onOther, memorylessOnOther;
    nullMemory.RegisterMemory(nullptr, 64);
    zeroSize.RegisterMemory(own.Memory(), 0);
    sameMemory.RegisterMemory(taken.Memory(), taken.Size());
    repeated.RegisterSegment(own.Memory(), 32, 0);
    repeated.RegisterSegment(own.Memory(), 32, 1);
    onOther.RegisterMemory(own.Memory(), own.Size());
    other.AddUserBuffer(&onOther);
    other.AddUserBuffer(&memorylessOnOther);
    BufferBase copyOfOnOther(onOther);
    BufferBase memorylessCopy(memorylessOnOther);

    const char* invalid = "InvalidArgumentException: invalid size or memory address for buffer";
    const char* taken_ = "InvalidArgumentException: memory address allways added";
    const char* elsewhere = "InvalidArgumentException: buffer is added to other cam object";
    struct Case {
        const char* name;
        BufferBase* buffer;
        std::string expected;
    } cases[] = {
        {"null pointer", nullptr, "InvalidArgumentException: nullptr as user buffer is prohibited"},
        {"null memory", &nullMemory, invalid},
        {"size 0", &zeroSize, invalid},
        {"memory of another buffer", &sameMemory, taken_},
        {"address twice in one buffer", &repeated, taken_},
        {"copy of a buffer of another camera", &copyOfOnOther, elsewhere},
        {"memoryless copy of a buffer of another camera", &memorylessCopy, elsewhere},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FailureOf([&] { cam.AddUserBuffer(c.buffer); }), c.expected) << c.name;
    }
    cam.SetUserBufferMode(true);
    EXPECT_EQ(cam.GetImageBufferCount(), 1u);  // only the holder was added
}

TEST_F(UserBufferTest, AddingTwiceOrACopyWithMemoryToTheSameCamera) {
    Block block(Payload());
    BufferBase buffer;
    buffer.RegisterMemory(block.Memory(), block.Size());
    cam.AddUserBuffer(&buffer).AddUserBuffer(&buffer);
    BufferBase copy(buffer);
    EXPECT_EQ(FailureOf([&] { cam.AddUserBuffer(&copy); }),
              "InvalidArgumentException: memory address allways added");
}

TEST_F(UserBufferTest, RegisteringWhileAddedIsRefusedUntilUnregistered) {
    Block block(Payload());
    BufferBase buffer;
    buffer.RegisterMemory(block.Memory(), block.Size());
    cam.AddUserBuffer(&buffer).SetUserBufferMode(true);
    EXPECT_EQ(FailureOf([&] { buffer.RegisterMemory(block.Memory(), block.Size()); }),
              "InvalidArgumentException: Can not register memory, buffer is already assigned to a camera!");
    buffer.UnregisterMemory();
    EXPECT_EQ(cam.GetImageBufferCount(), 0u);
    buffer.RegisterMemory(block.Memory(), block.Size());
    cam.AddUserBuffer(&buffer);
    EXPECT_EQ(cam.GetImageBufferCount(), 1u);
}

// ---------------------------------------------------------------- revoking

class FreeRunningUserBufferTest : public ::testing::Test {
protected:
    camtest::World world;
    std::string id = world.AddCamera("S1", 500.0);
    Cam cam;

    void SetUp() override { cam.Connect("S1"); }
    uint64_t Payload() { return std::stoull(Sim::GetNodeValue(id, "PayloadSize")); }
    uint64_t Delivered() { return Sim::GetStreamReport(id).delivered; }
    // Waits for `frames` more frames filled into the buffers still announced.
    bool MoreFrames(uint64_t frames) {
        const uint64_t now = Delivered();
        return WaitUntil([&] { return Delivered() >= now + frames; });
    }
};

// After a revoke returns the camera never writes into that memory again; it streams on into
// the other buffer.
TEST_F(FreeRunningUserBufferTest, RevokedMemoryIsNeverWrittenAgain) {
    // Two buffers stay: one waits in the image queue while the stream fills the other.
    Block revoked(Payload()), kept(Payload()), spare(Payload());
    BufferBase a, b, c;
    a.RegisterMemory(revoked.Memory(), revoked.Size());
    b.RegisterMemory(kept.Memory(), kept.Size());
    c.RegisterMemory(spare.Memory(), spare.Size());
    cam.AddUserBuffer(&a).AddUserBuffer(&b).AddUserBuffer(&c).SetUserBufferMode(true);
    ASSERT_TRUE(MoreFrames(5));

    cam.RevokeUserBuffer(&a);
    revoked.FillAll(kSentinel);
    ASSERT_TRUE(MoreFrames(10));
    EXPECT_TRUE(revoked.AllEqual(kSentinel));
    EXPECT_TRUE(cam.IsStreaming());
    ImageProbe image(cam.GetImage(5000));
    EXPECT_TRUE(image._GetUserBuffer() == &b || image._GetUserBuffer() == &c);
}

// Unregistering through a copy that was never added revokes the registration of the buffer
// it was copied from: the memory is free again.
TEST_F(FreeRunningUserBufferTest, UnregisteringACopyRevokesTheAddedBuffer) {
    Block shared(Payload()), other(Payload()), spare(Payload());
    BufferBase added, b, c;
    added.RegisterMemory(shared.Memory(), shared.Size());
    b.RegisterMemory(other.Memory(), other.Size());
    c.RegisterMemory(spare.Memory(), spare.Size());
    cam.AddUserBuffer(&added).AddUserBuffer(&b).AddUserBuffer(&c).SetUserBufferMode(true);
    ASSERT_TRUE(MoreFrames(5));

    BufferBase copy(added);
    copy.UnregisterMemory();
    shared.FillAll(kSentinel);
    ASSERT_TRUE(MoreFrames(10));
    EXPECT_TRUE(shared.AllEqual(kSentinel));
    EXPECT_EQ(cam.GetImageBufferCount(), 2u);

    BufferBase again;
    again.RegisterMemory(shared.Memory(), shared.Size());
    cam.AddUserBuffer(&again);
    EXPECT_EQ(cam.GetImageBufferCount(), 3u);
}

// A memoryless copy must not take a buffer from the camera that streams into it.
TEST_F(FreeRunningUserBufferTest, MemorylessCopyCannotMoveToAnotherCamera) {
    world.AddCamera("S2");
    Cam other;
    other.Connect("S2");
    BufferBase buffer;
    cam.AddUserBuffer(&buffer).SetUserBufferMode(true);
    ASSERT_TRUE(cam.IsStreaming());
    BufferBase copy(buffer);
    EXPECT_EQ(FailureOf([&] { other.AddUserBuffer(&copy); }),
              "InvalidArgumentException: buffer is added to other cam object");
    // Still linked to the first camera: registering stays refused.
    EXPECT_EQ(FailureOf([&] { copy.RegisterMemory(nullptr, 1); }),
              "InvalidArgumentException: Can not register memory, buffer is already assigned to a camera!");
}

TEST_F(FreeRunningUserBufferTest, DestroyingTheAddedBufferRevokesItButACopyDoesNot) {
    camtest::TraceRecorder trace;
    auto buffer = std::make_unique<BufferBase>();
    cam.AddUserBuffer(buffer.get()).SetUserBufferMode(true);
    {
        BufferBase copy(*buffer);
        EXPECT_EQ(cam.GetImageBufferCount(), 1u);
    }
    EXPECT_TRUE(trace.Contains(" not added"));
    EXPECT_EQ(cam.GetImageBufferCount(), 1u);
    buffer.reset();
    EXPECT_EQ(cam.GetImageBufferCount(), 0u);
    EXPECT_FALSE(cam.IsStreaming());
}

// ---------------------------------------------------------------- images on user buffers

TEST_F(UserBufferTest, ImageTurnsEmptyOnceItsMemoryIsUnregistered) {
    Block block(Payload());
    BufferBase buffer;
    buffer.RegisterMemory(block.Memory(), block.Size());
    cam.AddUserBuffer(&buffer).SetUserBufferMode(true);
    Push(5);
    Image image = cam.GetImage(5000);
    ASSERT_FALSE(image.IsEmpty());
    const uint64_t width = image.GetWidth();

    buffer.UnregisterMemory();
    EXPECT_TRUE(image.IsEmpty());
    EXPECT_EQ(image.GetImageData(), nullptr);
    EXPECT_EQ(image.GetWidth(), width);  // metadata stays

    // A new stream buffer over the same state does not bring the old image back.
    buffer.RegisterMemory(block.Memory(), block.Size());
    cam.AddUserBuffer(&buffer);
    Push(6);
    EXPECT_EQ(Mark(cam.GetImage(5000)), 6);
    EXPECT_TRUE(image.IsEmpty());
}

TEST_F(UserBufferTest, ImageThroughACopyReportsTheOriginalWhileItLives) {
    auto original = std::make_unique<BufferBase>();
    BufferBase copy(*original);
    cam.AddUserBuffer(&copy).SetUserBufferMode(true);
    Push(3);
    ImageProbe image(cam.GetImage(5000));
    EXPECT_EQ(image._GetUserBuffer(), original.get());
    original.reset();
    EXPECT_EQ(image._GetUserBuffer(), nullptr);  // never a destroyed object
}

// ---------------------------------------------------------------- threads

// Buffers come and go while the callback thread reads images: the shared state is guarded.
TEST_F(FreeRunningUserBufferTest, AddAndRevokeWhileImagesArrive) {
    struct Reader : ZylImageCallback {
        std::atomic<int> images{0};
        void ImageCallback(const Image& image) override {
            ImageProbe probe(image);
            if (!probe.IsEmpty()) {
                (void)probe.GetImageData();
            }
            (void)probe._GetUserBuffer();
            ++images;
        }
    } reader;
    Block fixed(Payload());
    BufferBase kept;
    kept.RegisterMemory(fixed.Memory(), fixed.Size());
    cam.AddUserBuffer(&kept).SetUserBufferMode(true);
    cam.EnableImageCallback(reader);

    std::thread churn([&] {
        Block block(Payload());
        for (int round = 0; round < 20; ++round) {
            BufferBase buffer;
            buffer.RegisterMemory(block.Memory(), block.Size());
            cam.AddUserBuffer(&buffer);
            BufferBase copy(buffer);
            copy.UnregisterMemory();
        }
    });
    churn.join();
    const int before = reader.images;
    EXPECT_TRUE(WaitUntil([&] { return reader.images >= before + 5; }));
    cam.DisableImageCallback();
    EXPECT_EQ(cam.GetImageBufferCount(), 1u);
}

// ---------------------------------------------------------------- revoking beside the image callback

// Where the revoke of the buffer comes from while the callback has the first of its three images.
enum class RevokeFrom { AnotherThread, InsideTheCallback };

void PrintTo(RevokeFrom from, std::ostream* out) {
    *out << (from == RevokeFrom::AnotherThread ? "AnotherThread" : "InsideTheCallback");
}

class RevokeBesideCallbackTest : public UserBufferTest, public ::testing::WithParamInterface<RevokeFrom> {
protected:
    void SetUp() override {
        layout = {3};
        UserBufferTest::SetUp();
    }
};

// Counts the images on the block that reach the callback after the revoke returned.
struct RevokingCallback : ZylImageCallback {
    Cam& cam;
    BufferBase& buffer;
    Block& block;
    RevokeFrom from;
    std::atomic<bool> firstRunning{false};
    std::atomic<bool> revoked{false};
    std::atomic<int> images{0};
    std::atomic<int> lateOnTheBlock{0};

    RevokingCallback(Cam& cam, BufferBase& buffer, Block& block, RevokeFrom from)
        : cam(cam), buffer(buffer), block(block), from(from) {}

    void ImageCallback(const Image& image) override {
        if (revoked && block.Contains(image.GetImageData(), 1)) {
            ++lateOnTheBlock;
        }
        if (images++ != 0) {
            return;
        }
        if (from == RevokeFrom::InsideTheCallback) {
            cam.RevokeUserBuffer(&buffer);
            revoked = true;
        } else {
            firstRunning = true;
            // Stays in the call while the other thread revokes; a revoke that waits for this
            // call lets it go on after the wait.
            WaitUntil([&] { return revoked.load(); }, std::chrono::milliseconds(500));
        }
    }
};

// Once the revoke returned, the application may free the memory: no image on it reaches the
// callback afterwards, also not the rest of a buffer the callback thread had taken already.
TEST_P(RevokeBesideCallbackTest, NoImageOnRevokedMemoryReachesTheCallbackAfterTheRevoke) {
    Block block(Payload());
    BufferBase buffer;
    buffer.RegisterMemory(block.Memory(), block.Size());
    cam.AddUserBuffer(&buffer).SetUserBufferMode(true);
    RevokingCallback callback(cam, buffer, block, GetParam());
    cam.EnableImageCallback(callback);
    // Not Push: a revoke inside the callback may stop the receive thread before it asks again.
    Sim::FrameSpec frame;
    frame.data = {1};
    ASSERT_TRUE(Sim::PushFrame(id, frame));
    if (GetParam() == RevokeFrom::AnotherThread) {
        ASSERT_TRUE(WaitUntil([&] { return callback.firstRunning.load(); }));
        cam.RevokeUserBuffer(&buffer);
        callback.revoked = true;
    } else {
        ASSERT_TRUE(WaitUntil([&] { return callback.revoked.load(); }));
    }
    // Images that would come come from the buffer the callback thread holds, at once.
    WaitUntil([&] { return callback.images == 3; }, std::chrono::milliseconds(300));
    cam.DisableImageCallback();
    EXPECT_EQ(callback.lateOnTheBlock, 0);
    EXPECT_EQ(callback.images, 1);
    EXPECT_EQ(cam.GetImageBufferCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, RevokeBesideCallbackTest,
                         ::testing::Values(RevokeFrom::AnotherThread, RevokeFrom::InsideTheCallback));

// Who takes the buffer out first while the callback is inside its call on an image of it: the
// callback itself (which then stays in its call, while another thread revokes the buffer or
// unregisters its memory) or one of two threads that revoke it at once.
enum class FirstRevoke { InsideTheCallback, InsideTheCallbackThenUnregister, OneOfTwoThreads };

void PrintTo(FirstRevoke first, std::ostream* out) {
    *out << (first == FirstRevoke::InsideTheCallback                 ? "InsideTheCallback"
             : first == FirstRevoke::InsideTheCallbackThenUnregister ? "InsideTheCallbackThenUnregister"
                                                                     : "OneOfTwoThreads");
}

class RevokeTakenOutFirstTest : public UserBufferTest, public ::testing::WithParamInterface<FirstRevoke> {};

// Stays in its first call until a revoke on another thread has begun, and a little longer.
struct StayingCallback : ZylImageCallback {
    Cam& cam;
    BufferBase& buffer;
    FirstRevoke first;
    std::atomic<bool> inCall{false};
    std::atomic<bool> revokedInside{false};
    std::atomic<bool> otherRevokeBegun{false};
    std::atomic<bool> returned{false};
    std::atomic<int> calls{0};

    StayingCallback(Cam& cam, BufferBase& buffer, FirstRevoke first) : cam(cam), buffer(buffer), first(first) {}

    void ImageCallback(const Image&) override {
        if (calls++ != 0) {
            return;
        }
        inCall = true;
        if (first != FirstRevoke::OneOfTwoThreads) {
            cam.RevokeUserBuffer(&buffer);
            revokedInside = true;
        }
        WaitUntil([&] { return otherRevokeBegun.load(); });
        // Long enough for a revoke that does not wait to return first.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        returned = true;
    }
};

// A revoke returns only once no call delivers the buffer's images, whoever took the buffer out
// first: the application frees the memory right after it.
TEST_P(RevokeTakenOutFirstTest, EveryRevokeWaitsForTheCallThatDeliversTheBuffer) {
    Block block(Payload());
    BufferBase buffer;
    buffer.RegisterMemory(block.Memory(), block.Size());
    cam.AddUserBuffer(&buffer).SetUserBufferMode(true);
    StayingCallback callback(cam, buffer, GetParam());
    cam.EnableImageCallback(callback);
    Sim::FrameSpec frame;
    frame.data = {1};
    ASSERT_TRUE(Sim::PushFrame(id, frame));
    ASSERT_TRUE(WaitUntil([&] { return callback.inCall.load(); }));
    std::atomic<int> early{0};
    const auto revoke = [&] {
        callback.otherRevokeBegun = true;
        if (GetParam() == FirstRevoke::InsideTheCallbackThenUnregister) {
            buffer.UnregisterMemory();
        } else {
            cam.RevokeUserBuffer(&buffer);
        }
        early += callback.returned ? 0 : 1;
    };
    if (GetParam() != FirstRevoke::OneOfTwoThreads) {
        ASSERT_TRUE(WaitUntil([&] { return callback.revokedInside.load(); }));
        revoke();
    } else {
        std::atomic<bool> go{false};
        std::vector<std::thread> revokers;
        for (int i = 0; i < 2; ++i) {
            revokers.emplace_back([&] {
                while (!go) {
                    std::this_thread::yield();
                }
                revoke();
            });
        }
        go = true;
        for (std::thread& revoker : revokers) {
            revoker.join();
        }
    }
    cam.DisableImageCallback();
    EXPECT_EQ(early, 0) << "revokes returned while the callback still had an image of the buffer";
    EXPECT_EQ(cam.GetImageBufferCount(), 0u);
}

// An unregister while another thread's revoke of the same buffer is still taking it out of the
// stream (which unlinked the buffer already): it returns only once the stream has let go of the
// memory, which the application frees next.
TEST_F(UserBufferTest, UnregisterBesideARevokeUnderWayReturnsOnceTheStreamLetGo) {
    Block block(Payload());
    BufferBase buffer;
    buffer.RegisterMemory(block.Memory(), block.Size());
    cam.AddUserBuffer(&buffer).SetUserBufferMode(true);
    ASSERT_EQ(Report().announced, 1u);
    const uint64_t before = Sim::CallCount("BufferList::RevokeBuffer");
    std::thread revoking([&] {
        Sim::SlowCall("BufferList::RevokeBuffer", 300, 1, "", true);
        cam.RevokeUserBuffer(&buffer);
    });
    ASSERT_TRUE(WaitUntil([&] { return Sim::CallCount("BufferList::RevokeBuffer") > before; }));
    buffer.UnregisterMemory();
    const uint64_t announcedAfter = Report().announced;
    revoking.join();
    EXPECT_EQ(announcedAfter, 0u) << "the unregister returned while the stream still had the memory";
}

INSTANTIATE_TEST_SUITE_P(Cases, RevokeTakenOutFirstTest,
                         ::testing::Values(FirstRevoke::InsideTheCallback,
                                           FirstRevoke::InsideTheCallbackThenUnregister,
                                           FirstRevoke::OneOfTwoThreads));

}  // namespace
