/*
 * Tests the public ImageProcessor through its node map and image calls. It covers the demosaicing
 * and sharpening settings with their ranges, the targets each source format can reach, exact
 * buffer sizes per format and refusal of bad input. It also covers images that outlive the
 * processor that made them and one processor shared by several threads. Conversions go through the
 * harness calls Convert, Wrap and Pixels, and refusals are expected as exceptions from
 * TARVEX2::Exceptions.
 */
#include <gtest/gtest.h>

#include <future>
#include <random>
#include <thread>

#include "processor_harness.h"
#include "tarvex2/Exceptions.h"

using namespace imageproc_test;

namespace {

std::vector<std::string> Targets(TARVEX2::ImageProcessor& processor, const char* source) {
    TARVEX2::NodeMap* nodes = processor.GetNodeList();
    // The support list read below belongs to the format chosen here.
    nodes->GetNode("PixelFormatInfoSelector")->SetValue(source);
    TARVEX2::Node* selector = nodes->GetNode("TransformationSupportSelector");
    std::vector<std::string> targets;
    // Walks the selector from its minimum to its maximum in its own increment, reading one target
    // name per index, so the result keeps the node's order.
    for (int64_t i = selector->GetIntMin(); i <= selector->GetIntMax(); i += selector->GetIntInc()) {
        selector->SetInt(i);
        targets.push_back(nodes->GetNode("TransformationSupport")->GetString().str());
    }
    return targets;
}

TEST(ProcessorNodes, SettingsAndReachableFormats) {
    TARVEX2::ImageProcessor processor;
    std::vector<std::string> methods;
    for (auto& entry : *processor.GetNode("DemosaicingMethod")->GetEnumNodeList()) {
        methods.push_back(entry.GetName().str());
    }
    // Compared as a whole, so the enumeration order, alphabetical here, is checked too.
    EXPECT_EQ(methods, (std::vector<std::string>{"Bilinear3x3", "Harlok5x5", "NearestNeighbor"}));
    TARVEX2::Node* mode = processor.GetNode("SharpeningMode");
    EXPECT_TRUE(mode->IsWriteable());
    mode->SetValue("ActiveNoiseReduction");
    EXPECT_EQ(mode->GetValue(), "ActiveNoiseReduction");
    // A name outside the enumeration throws instead of being ignored.
    EXPECT_THROW(mode->SetValue("Strong"), TARVEX2::Exceptions::IException);
    for (const char* name : {"SharpeningFactor", "SharpeningSensitivityThreshold"}) {
        TARVEX2::Node* node = processor.GetNode(name);
        EXPECT_EQ(node->GetIntMin(), 1) << name;
        EXPECT_EQ(node->GetIntMax(), 5) << name;
        EXPECT_THROW(node->SetInt(6), TARVEX2::Exceptions::IException) << name;
    }

    // Every source reaches these six and, appended last, itself; "RGB8" adds no extra entry
    // because it is already among them.
    const std::vector<std::string> common = {"Mono8", "Mono16", "RGB8", "BGR8", "RGBa8", "BGRa8"};
    auto plus = [&](const char* self) {
        auto v = common;
        v.push_back(self);
        return v;
    };
    EXPECT_EQ(Targets(processor, "Mono12p"), plus("Mono12p"));
    EXPECT_EQ(Targets(processor, "RGB8"), common);
    EXPECT_EQ(Targets(processor, "RGB12_Planar"), plus("RGB12_Planar"));
    EXPECT_EQ(Targets(processor, "YUV422Packed"), plus("YUV422Packed"));
    EXPECT_EQ(Targets(processor, "BayerRG12Packed"), plus("BayerRG12Packed"));
    // An unknown format name is refused by the selector itself.
    EXPECT_THROW(processor.GetNode("PixelFormatInfoSelector")->SetValue("JPEG"), TARVEX2::Exceptions::IException);
}

struct Sized {
    const char* format;
    // bytes is the exact buffer length the format needs for width x height; for the "p" formats it
    // is 15 samples times the depth, rounded up to whole bytes, e.g. 150 bits giving 19 bytes for
    // Mono10p.
    std::uint64_t width, height, bytes;
};

// Exact sizes of odd images in every source format: 5 x 3 unless a case says otherwise.
const Sized kSources[] = {
    {"Mono8", 5, 3, 15},           {"Mono10", 5, 3, 30},          {"Mono12", 5, 3, 30},
    {"Mono14", 5, 3, 30},          {"Mono16", 5, 3, 30},          {"Mono10Packed", 5, 3, 23},
    {"Mono12Packed", 5, 3, 23},    {"Mono10p", 5, 3, 19},         {"Mono12p", 5, 3, 23},
    {"Mono14p", 5, 3, 27},         {"BayerRG8", 5, 3, 15},        {"BayerGB10", 5, 3, 30},
    {"BayerGR12", 5, 3, 30},       {"BayerBG16", 5, 3, 30},       {"BayerRG10Packed", 5, 3, 23},
    {"BayerBG12Packed", 5, 3, 23}, {"BayerGR10p", 5, 3, 19},      {"BayerGB12p", 5, 3, 23},
    {"BayerRG14p", 5, 3, 27},      {"RGB8", 5, 3, 45},            {"BGR8Packed", 5, 3, 45},
    {"RGBa8", 5, 3, 60},           {"BGRA8Packed", 5, 3, 60},     {"YUV422_8_UYVY", 5, 3, 32},
    {"YUV422_8", 5, 3, 32},        {"YUV411_8_UYYVYY", 5, 3, 24}, {"YUV8_UYV", 5, 3, 45},
    {"RGB12", 5, 3, 90},           {"BGR16Packed", 5, 3, 90},     {"RGB8_Planar", 5, 3, 45},
    {"RGB16Planar", 5, 3, 90},
    {"BayerRG8", 1, 1, 1},         {"Mono12p", 1, 1, 2},          {"YUV411Packed", 1, 2, 6},
};

// Buffers exactly as long as the format needs (sanitizers catch any read past them) convert to every
// target; one byte less is refused before anything is read.
TEST(ProcessorSafety, ExactBuffersConvertShortOnesAreRefused) {
    TARVEX2::ImageProcessor processor;
    std::mt19937 random(5);
    for (const auto& s : kSources) {
        SCOPED_TRACE(s.format);
        // Random bytes, so unused bits in deep and packed formats are set too.
        Bytes data(s.bytes);
        for (auto& b : data) {
            b = static_cast<std::uint8_t>(random());
        }
        // The source's own format is added as a target, and for that one the output must equal the
        // input.
        for (const char* target : {"Mono8", "Mono16", "RGB8", "BGR8", "RGBa8", "BGRa8", s.format}) {
            for (const char* method : {"NearestNeighbor", "Harlok5x5"}) {
                SetEntry(processor, "DemosaicingMethod", method);
                // Two setting pairs: nearest neighbour with sharpening off, and the 5x5 method
                // with active noise reduction.
                SetEntry(processor, "SharpeningMode", method[0] == 'N' ? "Off" : "ActiveNoiseReduction");
                const Bytes out = Convert(processor, data, s.width, s.height, s.format, target);
                if (std::string(target) == s.format) {
                    EXPECT_EQ(out, data);
                }
            }
        }
        // One byte short of the exact size.
        const Bytes shorter(data.begin(), data.end() - 1);
        ImagePtr image = Wrap(processor, shorter, s.width, s.height, s.format);
        // ImagePtr frees the image if the call returns one instead of throwing.
        EXPECT_THROW(ImagePtr(processor.CreateTransformedImage(image.get(), "BGR8")),
                     TARVEX2::Exceptions::InvalidArgumentException);
    }
}

TEST(ProcessorSafety, RefusesWhatItCannotConvert) {
    TARVEX2::ImageProcessor processor;
    // 64 zero bytes, enough for a 4x4 Mono8 image.
    const Bytes data(64, 0);
    using TARVEX2::Exceptions::InvalidArgumentException;
    EXPECT_THROW(processor.CreateTransformedImage(nullptr, "Mono8"), InvalidArgumentException);
    // "Mono7" is no known format, so even an ample buffer is refused.
    ImagePtr unknown = Wrap(processor, data, 4, 4, "Mono7");
    EXPECT_THROW(processor.CreateTransformedImage(unknown.get(), "Mono8"), InvalidArgumentException);
    ImagePtr mono = Wrap(processor, data, 4, 4, "Mono8");
    // Formats Mono8 cannot reach (deeper mono, Bayer, YUV, deeper RGB, planar) plus a lowercase
    // spelling and the empty string, showing names are matched exactly.
    for (const char* target : {"Mono12", "BayerRG8", "YUV422_8", "RGB12", "RGB8_Planar", "mono8", ""}) {
        EXPECT_THROW(processor.CreateTransformedImage(mono.get(), target), InvalidArgumentException) << target;
    }
    // A width of UINT64_MAX / 2 with 4 rows needs about 2^65 bytes, far beyond both 64 bits and
    // the 64 bytes given; the conversion must be refused.
    ImagePtr huge(processor.CreateImage(UINT64_MAX / 2, 4, "Mono8", data.data(), data.size()));
    EXPECT_THROW(processor.CreateTransformedImage(huge.get(), "RGB8"), InvalidArgumentException);
    // A null buffer with size 0 leaves the image without pixels.
    ImagePtr detached(processor.CreateImage(4, 4, "Mono8", nullptr, 0));
    EXPECT_THROW(processor.CreateTransformedImage(detached.get(), "RGB8"), InvalidArgumentException);
}

TEST(ProcessorImages, OwnBuffersAndOutliveTheirProcessor) {
    const Bytes rgb = {1, 2, 3, 4, 5, 6};
    ImagePtr source;
    ImagePtr converted;
    {
        TARVEX2::ImageProcessor first;
        // Re-initialised as 2x1 RGB8 still without an outside buffer, the image then holds a
        // buffer of its own, which the test fills with the 6 bytes.
        ImagePtr placeholder(first.CreateImage(1, 1, "Mono8", nullptr, 1));
        placeholder->Init(2, 1, "RGB8", nullptr, rgb.size());
        ASSERT_NE(placeholder->GetBuffer(), nullptr);
        std::memcpy(placeholder->GetBuffer(), rgb.data(), rgb.size());
        source = std::move(placeholder);
        // Both images leave the block before first is destroyed, so the checks below read them
        // after their processor is gone.
        converted.reset(first.CreateTransformedImage(source.get(), "BGR8"));
    }
    EXPECT_EQ(Pixels(*source), rgb);
    // BGR8 reverses the three bytes of each pixel.
    EXPECT_EQ(Pixels(*converted), (Bytes{3, 2, 1, 6, 5, 4}));
    TARVEX2::ImageProcessor second;
    // A different processor converts an image made by the first.
    ImagePtr again(second.CreateTransformedImage(converted.get(), "RGB8"));
    EXPECT_EQ(Pixels(*again), rgb);
    // Pointing an image at outside memory copies nothing.
    source->Init(2, 1, "RGB8", rgb.data(), rgb.size());
    EXPECT_EQ(source->GetBuffer(), rgb.data());
}

// One processor serves several threads at once; every result equals the one computed alone.
TEST(ProcessorThreads, ConcurrentConversionsMatchSerialOnes) {
    struct Job {
        const char* from;
        const char* to;
        // Bytes per pixel times two, so Mono12p's 1.5 bytes is an integer: 3 gives 640 × 480 × 3 /
        // 2 = 460800 bytes.
        std::uint64_t bytesPerPixelTimes2;
    };
    const Job jobs[] = {{"BayerRG8", "BGR8", 2}, {"Mono12p", "Mono8", 3}, {"YUV422_8_UYVY", "RGBa8", 4},
                        {"BayerGB12", "Mono16", 4}};
    const std::uint64_t w = 640, h = 480;
    TARVEX2::ImageProcessor processor;
    SetEntry(processor, "DemosaicingMethod", "Harlok5x5");
    std::mt19937 random(9);
    std::vector<Bytes> inputs, expected;
    for (const auto& j : jobs) {
        Bytes data(w * h * j.bytesPerPixelTimes2 / 2);
        for (auto& b : data) {
            b = static_cast<std::uint8_t>(random());
        }
        // Masking each odd byte to 0x0F keeps the little-endian 16-bit samples below 4096, inside
        // 12 bits.
        if (std::string(j.from) == "BayerGB12") {
            for (std::size_t i = 1; i < data.size(); i += 2) {
                data[i] &= 0x0F;
            }
        }
        // Serial results come from the same processor and settings before any thread starts.
        expected.push_back(Convert(processor, data, w, h, j.from, j.to));
        inputs.push_back(std::move(data));
    }
    std::vector<std::future<bool>> results;
    // Two tasks per job, eight in all, launched with std::launch::async so they run at once.
    for (std::size_t t = 0; t < 2 * std::size(jobs); ++t) {
        const std::size_t k = t % std::size(jobs);
        // Captures by reference, k by value; inputs and expected are only read while tasks run,
        // and results are read only through get.
        results.push_back(std::async(std::launch::async, [&, k] {
            bool same = true;
            for (int round = 0; round < 2; ++round) {
                // Each task converts twice; && skips the second conversion once the first differs.
                same = same && Convert(processor, inputs[k], w, h, jobs[k].from, jobs[k].to) == expected[k];
            }
            return same;
        }));
    }
    for (std::size_t t = 0; t < results.size(); ++t) {
        // get waits for its task; t % std::size(jobs) names the job it ran.
        EXPECT_TRUE(results[t].get()) << jobs[t % std::size(jobs)].from;
    }
}

}  // namespace
