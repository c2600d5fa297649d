// Features of a connected, streaming simulated camera.
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "feature_test_support.h"
#include "tarvex2/sim.h"
#include "vireon/vireon.h"

using Vireon::Cam;
using Vireon::Feature;
using Vireon::FeatureStack;

namespace {

// Each test starts on a fresh world holding one camera, serial C1, whose node Steps spans 0 to 100
// in steps of 4, and connects to it. The tests expect the camera to be streaming as soon as
// Connect returns.
class StreamingCamera : public ::testing::Test {
protected:
    StreamingCamera()
    {
        TARVEX2::Sim::ResetWorld();
        const std::string producer = TARVEX2::Sim::AddProducer({});
        const std::string interfaceId = TARVEX2::Sim::AddInterface(producer, {});
        TARVEX2::Sim::DeviceSpec spec;
        spec.serial = "C1";
        TARVEX2::Sim::NodeSpec steps;
        steps.name = "Steps";
        steps.value = "0";
        steps.min = "0";
        steps.max = "100";
        steps.inc = "4";
        spec.nodes.push_back(steps);
        TARVEX2::Sim::AddDevice(interfaceId, spec);
        camera.Connect("C1");
    }
    ~StreamingCamera() override
    {
        camera.Disconnect();
        TARVEX2::Sim::ResetWorld();
    }

    // Counts how often Node::Execute ran with the given command; tests read it before and after an
    // action to see what the action executed.
    static uint64_t Executed(const char* command) { return TARVEX2::Sim::CallCount("Node::Execute", command); }

    Cam camera;
};

TEST_F(StreamingCamera, AWriteStopsAndRestartsTheStreamExactlyOnce)
{
    ASSERT_TRUE(camera.IsStreaming());
    const uint64_t stops = Executed("AcquisitionStop");
    const uint64_t starts = Executed("AcquisitionStart");
    // 9 is off the grid of 4 and is moved to 12, the next grid value above it.
    camera.GetFeature("Steps").SetInt(9); // adjusted onto the grid
    EXPECT_EQ(camera.GetFeature("Steps").GetInt(), 12);
    // The write executes exactly one stop and one start around itself, so the stream is running
    // again afterwards.
    EXPECT_EQ(Executed("AcquisitionStop"), stops + 1);
    EXPECT_EQ(Executed("AcquisitionStart"), starts + 1);
    EXPECT_TRUE(camera.IsStreaming());
}

TEST_F(StreamingCamera, AStreamTheApplicationStoppedStaysStopped)
{
    // After StopStreaming a write executes no AcquisitionStart; streaming resumes only on
    // StartStreaming.
    camera.StopStreaming();
    const uint64_t starts = Executed("AcquisitionStart");
    camera.GetFeature("Steps").SetInt(8);
    EXPECT_FALSE(camera.IsStreaming());
    EXPECT_EQ(Executed("AcquisitionStart"), starts);
    camera.StartStreaming();
    EXPECT_TRUE(camera.IsStreaming());
}

TEST_F(StreamingCamera, ACopiedFeatureFailsOnceTheCameraDisconnected)
{
    // The copy reads fine while connected, but after Disconnect it fails with the plain message
    // and no node details.
    const Feature copy(camera.GetFeature("Steps"));
    EXPECT_EQ(copy.GetInt(), 0);
    camera.Disconnect();
    EXPECT_EQ(FailureOf([&] { copy.GetInt(); }), "GetInt not possible!");
}

TEST_F(StreamingCamera, ARefusedWriteNamesTheAccessModeTheWriteMet)
{
    ASSERT_TRUE(camera.IsStreaming());
    ASSERT_TRUE(camera.GetFeature("PixelFormat").IsWritable());
    struct Case {
        const char* what;
        std::function<void()> write;
        std::string message; // its first two lines
    };
    // Each row compares only the first two lines of the message, the operation with its value and
    // the access mode, and also checks that the refused write leaves the stream running.
    const std::vector<Case> cases = {
        {"an unknown entry of a feature locked while streaming",
         [&] { camera.GetFeature("PixelFormat").SetString("Mono99"); },
         "SetString with Mono99 not possible!\nfeature access mode: RW\n"},
        {"a width out of range, not adjusted",
         [&] {
             // With adjusting turned off, an out-of-range width fails instead of being adjusted.
             camera.SetAdjustFeatureValueMode(false);
             camera.GetFeature("Width").SetInt(100000);
         },
         "SetInt with 100000 not possible!\nfeature access mode: RW\n"},
        {"a read-only feature", [&] { camera.GetFeature("SensorWidth").SetInt(320); },
         "SetInt with 320 not possible!\nfeature access mode: RO\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(FailureOf(c.write).substr(0, c.message.size()), c.message);
        EXPECT_TRUE(camera.IsStreaming());
    }
}

// The four ways an application writes an integer to a feature, applied to "Width".
template <class T>
std::vector<std::pair<const char*, void (*)(Cam&, T)>> WidthWrites()
{
    // Each entry is a captureless lambda converted to a function pointer, so an entry can be
    // copied out of the table and called with any camera.
    return {
        {"Cam::SetFeature", [](Cam& cam, T value) { cam.SetFeature("Width", value); }},
        {"Feature::operator=", [](Cam& cam, T value) { cam.GetFeature("Width") = value; }},
        {"IntegerFeature::operator=", [](Cam& cam, T value) { cam.f().Width = value; }},
        {"FeatureStack::Add", [](Cam& cam, T value) {
             FeatureStack stack;
             stack.Add("Width", value);
             cam.WriteFeatureStack(stack);
         }},
    };
}

template <class T>
class IntegerWrite : public StreamingCamera {};

using IntegerTypes = ::testing::Types<std::int8_t, std::uint8_t, short, unsigned short, int, unsigned, long,
                                      unsigned long, long long, unsigned long long, std::size_t, std::int64_t,
                                      std::uint64_t>;
// Runs every IntegerWrite test once per listed type, from 8-bit to 64-bit, signed and unsigned.
TYPED_TEST_SUITE(IntegerWrite, IntegerTypes);
// An image's width goes back into "Width" as it is (cam.f().Width = image.GetWidth()).
static_assert(std::is_same<decltype(std::declval<Vireon::ImageInfo>().GetWidth()), std::uint64_t>::value,
              "the table holds the type of an image's width");

TYPED_TEST(IntegerWrite, EveryFormWritesTheValue)
{
    // The four forms write 32, 56, 80 and 104, all multiples of 8, and 104 still fits within
    // int8_t's maximum of 127.
    TypeParam value = 32; // on Width's grid of 8, and within every type
    for (const auto& [form, write] : WidthWrites<TypeParam>()) {
        SCOPED_TRACE(form);
        write(this->camera, value);
        EXPECT_EQ(this->camera.GetFeature("Width").GetInt(), static_cast<int64_t>(value));
        // The cast brings the sum back to T, because arithmetic on small integer types yields int.
        value = static_cast<TypeParam>(value + 24);
    }
}

// Values from 2^63 upward do not fit in int64; every form refuses them in both adjust modes, and
// Width stays at 640.
TEST_F(StreamingCamera, AnUnsignedValueAboveTheSignedRangeIsRefusedAsAnOutOfRangeValue)
{
    const uint64_t above = uint64_t{1} << 63;
    const uint64_t largest = std::numeric_limits<uint64_t>::max();
    for (const bool adjust : {true, false}) {
        camera.SetAdjustFeatureValueMode(adjust);
        for (const auto& [form, write] : WidthWrites<uint64_t>()) {
            for (const uint64_t value : {above, largest}) {
                SCOPED_TRACE(std::string(form) + " " + std::to_string(value) + (adjust ? " adjusted" : ""));
                // write is copied into the capture because a structured binding cannot be captured
                // directly by a lambda before C++20.
                const std::string message = FailureOf([&, write = write] { write(camera, value); });
                // The stack form reports its failure through its own note about the stack, not
                // through the SetInt lines.
                if (std::string(form) == "FeatureStack::Add") {
                    EXPECT_NE(message.find("; The stack was not applied to the camera!"), std::string::npos)
                        << message;
                } else {
                    const std::string start = "SetInt with " + std::to_string(value) +
                                              " not possible!\nfeature access mode: RW\nfeature interface: IInteger\n";
                    EXPECT_EQ(message.substr(0, start.size()), start);
                }
                EXPECT_EQ(camera.GetFeature("Width").GetInt(), 640);
            }
        }
    }
    // The same refusal as a signed value out of Width's range when nothing is adjusted.
    EXPECT_EQ(FailureOf([&] { camera.SetFeature("Width", std::numeric_limits<int64_t>::max()); })
                  .substr(0, 50),
              "SetInt with 9223372036854775807 not possible!\nfeat");
}

// A bool goes through the boolean write, not the integer one, so Width refuses it; the typed
// integer handle offers no such write and is skipped.
TEST_F(StreamingCamera, BoolStaysABooleanWrite)
{
    for (const auto& [form, write] : WidthWrites<bool>()) {
        if (std::string(form) == "IntegerFeature::operator=") {
            continue; // a typed integer handle has no boolean write
        }
        SCOPED_TRACE(form);
        const std::string message = FailureOf([&, write = write] { write(camera, true); });
        // rfind with position 0 checks that the message starts with the text.
        EXPECT_TRUE(message.rfind("SetBool with 1 not possible!", 0) == 0 ||
                    message.find("The stack was not applied") != std::string::npos)
            << message;
    }
    EXPECT_EQ(camera.GetFeature("Width").GetInt(), 640);
}

} // namespace
