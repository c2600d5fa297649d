/*
 * Checks the typed views the plugin interface gives over its data. ReadHandle reads one field of a
 * record in a MemoryBlock, or a shared string, as a Value. WriteHandle passes a Value of its own
 * type to a callback. Image owns pixel memory taken from the data memory resource, Event counts
 * raises, and the catalogue types compare by role, access and type. Handles built from an error
 * code report that code on every use.
 */
#include <solvane/SolvanePlugin.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace {

using namespace solvane;

// Holds one field of each kind a ReadHandle can read; each starts with a set value that the reads
// compare against.
struct Record {
    bool flag = true;
    std::int32_t small = -3;
    std::uint64_t ticks = 42;
    double number = 1.5;
    std::string text = "text";
    data::TimeStamp time = data::TimeStamp::min();
    data::Quality quality = data::Quality::kBad;
    data::Image image;
};

// A second record type, used to ask a block made for Record for a field it does not hold.
struct Other {
    int field = 0;
};

// Blocks built with this handler hold a Record with the initial values above, as the first test
// reads them back.
const memory::TypedHandler<Record> kHandler;

TEST(ReadHandle, ReadsEveryFieldKindAsItsValue)
{
    memory::MemoryBlock block(memory::memoryResources::data(), kHandler);
    using data::ReadHandle;
    EXPECT_EQ(std::get<bool>(ReadHandle::field(block, &Record::flag).read()), true);
    // The int32_t field reads as the int64_t alternative of the value, so the get is the same
    // whatever the signed field's width.
    EXPECT_EQ(std::get<std::int64_t>(ReadHandle::field(block, &Record::small).read()), -3);
    EXPECT_EQ(std::get<std::uint64_t>(ReadHandle::field(block, &Record::ticks).read()), 42u);
    EXPECT_EQ(std::get<double>(ReadHandle::field(block, &Record::number).read()), 1.5);
    EXPECT_EQ(std::get<std::string>(ReadHandle::field(block, &Record::text).read()), "text");
    EXPECT_EQ(std::get<data::TimeStamp>(ReadHandle::field(block, &Record::time).read()), data::TimeStamp::min());
    EXPECT_EQ(std::get<data::Quality>(ReadHandle::field(block, &Record::quality).read()), data::Quality::kBad);
    EXPECT_TRUE(std::get<data::Image>(ReadHandle::field(block, &Record::image).read()).empty());
    // In text form TimeStamp::min reads as "never" and strings come back quoted.
    EXPECT_EQ(ReadHandle::field(block, &Record::time).readText(), "never");
    EXPECT_EQ(ReadHandle::field(block, &Record::text).readText(), "\"text\"");
}

TEST(ReadHandle, FollowsCommitsAndOutlivesItsBlock)
{
    auto block = std::make_unique<memory::MemoryBlock>(memory::memoryResources::data(), kHandler);
    const auto handle = data::ReadHandle::field(*block, &Record::number);
    // A new block is at version 0; the sentinel's commit below raises it to 1.
    EXPECT_EQ(handle.version(), 0u);
    {
        memory::WriteSentinel sentinel(*block);
        sentinel.placementAs<Record>().number = 2.5;
        // commit publishes the changed Record; the sentinel's scope ends right after it.
        sentinel.commit(std::chrono::system_clock::now());
    }
    EXPECT_EQ(handle.version(), 1u);
    EXPECT_EQ(std::get<double>(handle.read()), 2.5);
    // After the block is destroyed the handle still reads the last committed value, so reads do
    // not need the block object to stay alive.
    block.reset();
    EXPECT_EQ(std::get<double>(handle.read()), 2.5);
}

TEST(ReadHandle, EmptyBlockWrongRecordTypeAndErrorsCarryErrorCodes)
{
    memory::MemoryBlock block(memory::memoryResources::data(), kHandler);
    // A default MemoryBlock holds no record, so asking it for a field fails just like asking the
    // Record block for a field of Other.
    const memory::MemoryBlock empty;
    const auto onEmpty = data::ReadHandle::field(empty, &Record::flag);
    const auto wrongType = data::ReadHandle::field(block, &Other::field);
    const data::ReadHandle carrying(std::make_error_code(std::errc::invalid_argument));
    for (const data::ReadHandle* handle : {&onEmpty, &wrongType, &carrying}) {
        EXPECT_EQ(handle->error(), std::make_error_code(std::errc::invalid_argument));
        EXPECT_TRUE(std::holds_alternative<std::monostate>(handle->read()));
        // rfind from position 0 matches only at the start, so this checks that the text begins
        // with "error: ".
        EXPECT_EQ(handle->readText().rfind("error: ", 0), 0u);
    }
}

TEST(ReadHandle, SharedTextKeepsItsOwnerAlive)
{
    auto owner = std::make_shared<std::pair<int, std::string>>(1, "camera-7");
    // The aliasing constructor shares ownership of the whole pair while pointing at its string, so
    // the handle keeps the pair alive after owner lets go.
    const auto handle = data::ReadHandle::text(std::shared_ptr<const std::string>(owner, &owner->second));
    std::weak_ptr<std::pair<int, std::string>> watch = owner;
    owner.reset();
    EXPECT_FALSE(watch.expired());
    EXPECT_EQ(std::get<std::string>(handle.read()), "camera-7");
    EXPECT_EQ(handle.version(), 0u);
}

TEST(WriteHandle, DeliversValuesOfItsTypeOnly)
{
    std::vector<double> received;
    // make<double> fixes the handle's type; only a double value reaches the callback.
    const auto handle = data::WriteHandle::make<double>([&](const double& value) { received.push_back(value); });
    EXPECT_EQ(handle.dataType(), data::DataType::kFloatingPoint);
    // write returns an empty error_code on success, which converts to false.
    EXPECT_FALSE(handle.write(data::Value(2.5)));
    EXPECT_EQ(handle.write(data::Value(std::string("2.5"))), std::make_error_code(std::errc::invalid_argument));
    // No conversion between numeric alternatives: a double handle refuses an int64_t, and below an
    // int64_t handle refuses a uint64_t.
    EXPECT_EQ(handle.write(data::Value(std::int64_t{2})), std::make_error_code(std::errc::invalid_argument));
    EXPECT_EQ(received, std::vector<double>{2.5});

    const auto integer = data::WriteHandle::make<std::int64_t>([](const std::int64_t&) {});
    EXPECT_EQ(integer.write(data::Value(std::uint64_t{2})), std::make_error_code(std::errc::invalid_argument));
    EXPECT_FALSE(integer.write(data::Value(std::int64_t{2})));
}

TEST(WriteHandle, RaisingCallbackAndErrorHandlesReportErrors)
{
    const auto raising = data::WriteHandle::make<bool>([](const bool&) { throw std::runtime_error("no"); });
    // An exception thrown by the callback does not leave write; it comes back as io_error.
    EXPECT_EQ(raising.write(data::Value(true)), std::make_error_code(std::errc::io_error));
    const data::WriteHandle carrying(std::make_error_code(std::errc::invalid_argument));
    EXPECT_EQ(carrying.write(data::Value(true)), std::make_error_code(std::errc::invalid_argument));
    // A handle made from an error code has no data type and returns that code from every write.
    EXPECT_EQ(carrying.dataType(), data::DataType{});
}

TEST(Image, BufferSizeFollowsTheLayout)
{
    using Space = data::Image::ColorSpace;
    using Depth = data::Image::ColorDepth;
    // Bytes per pixel are the channel count times the bytes per sample, with 10, 12 and 16 bits
    // taking two bytes. For example, BGR at 16 bits is 3 × 2 = 6, so 640 × 480 needs 1843200
    // bytes; the UYVY layout takes 2 bytes per pixel.
    struct Case {
        Space space;
        Depth depth;
        std::size_t bytesPerPixel;
    };
    const Case cases[] = {
        {Space::kGray, Depth::k8Bit, 1},       {Space::kGray, Depth::k12Bit, 2},
        {Space::kRGB, Depth::k8Bit, 3},        {Space::kBGR, Depth::k16Bit, 6},
        {Space::kRGBA, Depth::k8Bit, 4},       {Space::kBGRA, Depth::k8Bit, 4},
        {Space::kBayerRG, Depth::k10Bit, 2},   {Space::kBayerGR, Depth::k8Bit, 1},
        {Space::kYUV422_UYVY, Depth::k8Bit, 2},
    };
    for (const Case& c : cases) {
        // makeForOverwrite returns the image together with a writable view of its pixels, and the
        // image's own pixels() sees the same size.
        auto made = data::Image::makeForOverwrite(640, 480, c.space, c.depth);
        EXPECT_EQ(made.pixels.size(), 640u * 480u * c.bytesPerPixel) << static_cast<int>(c.space);
        EXPECT_EQ(made.image.pixels().size(), made.pixels.size());
        EXPECT_EQ(made.image.width(), 640u);
        EXPECT_EQ(made.image.height(), 480u);
        EXPECT_EQ(made.image.colorSpace(), c.space);
    }
}

// Every byte of an odd-sized image is writable (ASan checks the end), the pixels are aligned for
// any scalar, and the memory goes back with the last reference.
TEST(Image, PixelsAreAlignedWritableAndGoBack)
{
    using Space = data::Image::ColorSpace;
    using Depth = data::Image::ColorDepth;
    struct Case {
        std::size_t width;
        std::size_t height;
        Space space;
        Depth depth;
    };
    // Odd sizes: 1 × 1 gray is 1 byte, 3 × 3 RGB is 27 bytes and 17 × 1 at 12 bits is 34 bytes, so
    // the buffer end falls just past the written bytes.
    const Case cases[] = {{1, 1, Space::kGray, Depth::k8Bit}, {3, 3, Space::kRGB, Depth::k8Bit},
                          {17, 1, Space::kGray, Depth::k12Bit}, {640, 480, Space::kBGR, Depth::k16Bit}};
    // The data memory resource counts pixel memory, so its bytes in use rise while an image lives
    // and fall back once the last reference goes.
    auto& resource = memory::memoryResources::data();
    const std::size_t before = resource.bytesInUse();
    for (const Case& c : cases) {
        {
            auto made = data::Image::makeForOverwrite(c.width, c.height, c.space, c.depth);
            // The start of the pixels is checked against alignof(std::max_align_t), so any scalar
            // type may be read from it.
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(made.pixels.data()) % alignof(std::max_align_t), 0u);
            std::fill(made.pixels.begin(), made.pixels.end(), std::byte{0xa5});
            // Written through the view and read back through the image: both cover the same
            // buffer, up to its last byte.
            EXPECT_EQ(made.image.pixels().back(), std::byte{0xa5});
            EXPECT_GE(resource.bytesInUse(), before + made.pixels.size());
        }
        EXPECT_EQ(resource.bytesInUse(), before) << c.width << "x" << c.height;
    }
}

TEST(Image, RejectsReservedLayoutsZeroAndHugeSizes)
{
    using Space = data::Image::ColorSpace;
    using Depth = data::Image::ColorDepth;
    // 3 as a color space and 9 as a depth are values the image refuses as layouts.
    EXPECT_THROW(data::Image::makeForOverwrite(8, 8, static_cast<Space>(3), Depth::k8Bit), std::invalid_argument);
    EXPECT_THROW(data::Image::makeForOverwrite(8, 8, Space::kGray, static_cast<Depth>(9)), std::invalid_argument);
    EXPECT_THROW(data::Image::makeForOverwrite(0, 8, Space::kGray, Depth::k8Bit), std::invalid_argument);
    const std::size_t huge = std::numeric_limits<std::size_t>::max() / 2;
    // huge × huge pixels × 6 bytes overflows size_t and is refused rather than wrapping to a small
    // buffer.
    EXPECT_THROW(data::Image::makeForOverwrite(huge, huge, Space::kRGB, Depth::k16Bit), std::invalid_argument);
    // 2^20 × 2^20 gray 8-bit pixels is 2^40 bytes, which fits a 64-bit size_t, yet it is refused
    // as well.
    EXPECT_THROW(data::Image::makeForOverwrite(1u << 20, 1u << 20, Space::kGray, Depth::k8Bit), std::invalid_argument);
}

TEST(Image, SameValueOnlyWhenSharingPixels)
{
    auto first = data::Image::makeForOverwrite(2, 2, data::Image::ColorSpace::kGray, data::Image::ColorDepth::k8Bit);
    auto second = data::Image::makeForOverwrite(2, 2, data::Image::ColorSpace::kGray, data::Image::ColorDepth::k8Bit);
    std::fill(first.pixels.begin(), first.pixels.end(), std::byte{7});
    std::fill(second.pixels.begin(), second.pixels.end(), std::byte{7});
    const data::Image copy = first.image;
    // Images compare by shared buffer, not by content: second holds the same bytes in its own
    // buffer and does not match, while two empty images do.
    EXPECT_TRUE(copy.sharesPixelsWith(first.image));
    EXPECT_FALSE(second.image.sharesPixelsWith(first.image));
    EXPECT_TRUE(data::Image().sharesPixelsWith(data::Image()));
}

TEST(Event, RaiseOnlyCounts)
{
    // The event is built for kRead only, which shows as bits 1.
    process::Event event(data::Direction::kRead);
    EXPECT_EQ(event.count(), 0u);
    EXPECT_EQ(event.lastTime(), data::TimeStamp::min());
    const data::TimeStamp when(std::chrono::milliseconds(1234));
    // Each raise counts and stores its time, so two raises with the same time still count 2.
    event.raise(when);
    event.raise(when);
    EXPECT_EQ(event.count(), 2u);
    EXPECT_EQ(event.lastTime(), when);
    EXPECT_EQ(event.directions().bits(), 1u);
}

TEST(Catalogue, AttributesRolesAndTypesAreDistinct)
{
    // An attribute built from a role takes that role's name and uuid.
    const model::Attribute fromRole(model::Attribute::kError, model::Attribute::Access::kReadOnly,
                                    data::DataType::kString);
    EXPECT_EQ(fromRole.name(), "error");
    EXPECT_EQ(fromRole.uuid(), model::Attribute::kError.uuid);
    EXPECT_EQ(fromRole, model::Attribute(model::Attribute::kError, model::Attribute::Access::kReadOnly,
                                         data::DataType::kString));
    // Access takes part in equality: read-write is not the same attribute as read-only.
    EXPECT_FALSE(fromRole == model::Attribute(model::Attribute::kError, model::Attribute::Access::kReadWrite,
                                              data::DataType::kString));
    EXPECT_EQ(model::Attribute::kDeviceState.dataType(), data::DataType::kBoolean);
    EXPECT_EQ(model::Attribute::kUpdateTime.name(), "updateTime");
    EXPECT_NE(model::Attribute::kUpdateTime.uuid(), model::Attribute::kChangeTime.uuid());
    EXPECT_NE(process::Event::kConnected.uuid, process::Event::kDisconnected.uuid);
    EXPECT_FALSE(data::DataType::kString == data::DataType::kImage);
    // 14 sets bits 1, 2 and 3, and must give exactly these three stages.
    EXPECT_EQ(process::Stages::fromBits(14),
              process::Stages(process::Stage::kPreOperational) | process::Stage::kOperational |
                  process::Stage::kPostOperational);
}

} // namespace
