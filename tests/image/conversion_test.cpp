// Pixel-format conversion: the settings and their colour matrix, conversions by name and
// with settings (each equal to the image processor's own result for the same input),
// copies, and the list of formats an image converts to.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "image_files.h"
#include "imageproc/processor_harness.h"
#include "pushed_image_camera.h"
#include "vireon/vireon.h"

using namespace Vireon;
using imagetest::Bytes;

namespace {

// --------------------------------------------------------------- settings

TEST(ConverterSettingsValues, NewSettingsHaveTheirDefaults) {
    // A default-constructed settings object; the checks below pin every default, so changing a
    // default in the settings class fails this test.
    const ConverterSettings settings;
    EXPECT_EQ(settings.GetDemosaicingMethod(), ConverterSettings::Harlok5x5);
    EXPECT_EQ(settings.GetSharpeningMode(), ConverterSettings::ActiveNoiseReduction);
    EXPECT_EQ(settings.GetSharpeningFactor(), 2u);
    EXPECT_EQ(settings.GetSharpeningSensitivityThreshold(), 3u);
    EXPECT_STREQ(settings.GetDebayerFormat().c_str(), "");
    // Keys 0 to 8 address the nine gains; key % 4 == 0 holds for 0, 4 and 8, which must read 1.0,
    // while the other six must read 0.0.
    for (int key = 0; key < 9; ++key) {
        EXPECT_EQ(settings.GetColorTransformationMatrix().GetValue(static_cast<ColorMatrix::Gain>(key)),
                  key % 4 == 0 ? 1.0 : 0.0)
            << key;
    }
}

// Factor and threshold are clamped to 1..5; a clamped value is traced with its context.
TEST(ConverterSettingsValues, FactorAndThresholdAreClampedToOneToFive) {
    struct Case {
        std::uint32_t given;
        std::uint32_t stored;
    };
    // The cases lie below, inside and above 1..5: 0 rises to 1, while 7 and 4000000000 fall to 5.
    // 4000000000 is beyond the signed 32-bit range and must still clamp to 5.
    for (const Case c : {Case{0, 1}, Case{1, 1}, Case{3, 3}, Case{5, 5}, Case{7, 5}, Case{4000000000u, 5}}) {
        // A fresh recorder for each case, so a trace line left by an earlier case cannot satisfy
        // this case's Contains checks.
        camtest::TraceRecorder trace;
        ConverterSettings settings;
        // Both setters return the settings, so they chain; each receives the same given value.
        settings.SetSharpeningFactor(c.given).SetSharpeningSensitivityThreshold(c.given);
        EXPECT_EQ(settings.GetSharpeningFactor(), c.stored) << c.given;
        EXPECT_EQ(settings.GetSharpeningSensitivityThreshold(), c.stored) << c.given;
        // For given 7 the tail reads " 7 adjusted value to 5". The trace must carry it only when
        // given != stored, so in-range values such as 3 leave no line.
        const std::string tail = " " + std::to_string(c.given) + " adjusted value to " + std::to_string(c.stored);
        // The factor's line is matched with its full prefix, including the two spaces after the
        // method name; the threshold's line below is matched by its name and tail only.
        EXPECT_EQ(trace.Contains("ImageConverterSettings; Vireon::ConverterSettings::SetSharpeningFactor;  "
                                 "SharpeningFactor" + tail),
                  c.given != c.stored)
            << c.given;
        EXPECT_EQ(trace.Contains(" SharpeningSensitivityThreshold" + tail), c.given != c.stored) << c.given;
    }
}

// Runs call and returns the description of the FeatureAccessException it raises. A call that
// raises nothing returns "nothing raised", so the string comparison fails instead of passing.
// Other exception types leave the test uncaught.
template <class Call>
std::string FailureText(Call call) {
    try {
        call();
    } catch (const FeatureAccessException& e) {
        return e.GetDescription();
    }
    return "nothing raised";
}

TEST(ConverterSettingsValues, InvalidValuesRaiseWithTheirTextAndKeepTheOldValue) {
    ConverterSettings settings;
    // Non-default values are set first, so the checks after the failed sets show that the old
    // values were kept rather than reset to defaults.
    settings.SetDemosaicingMethod(ConverterSettings::NearestNeighbor).SetSharpeningMode(ConverterSettings::Global);
    // 3 and -1 are outside the enum's values; the message quotes the raw number with its sign.
    EXPECT_EQ(FailureText([&] { settings.SetDemosaicingMethod(static_cast<ConverterSettings::Demosaicing>(3)); }),
              "FeatureAccessException: DemosaicingMethod '3' is invalid.");
    EXPECT_EQ(FailureText([&] { settings.SetDemosaicingMethod(static_cast<ConverterSettings::Demosaicing>(-1)); }),
              "FeatureAccessException: DemosaicingMethod '-1' is invalid.");
    EXPECT_EQ(FailureText([&] { settings.SetSharpeningMode(static_cast<ConverterSettings::Sharpening>(4)); }),
              "FeatureAccessException: SharpeningMode '4' is invalid.");
    // After three rejected sets, the values from the chained call still stand.
    EXPECT_EQ(settings.GetDemosaicingMethod(), ConverterSettings::NearestNeighbor);
    EXPECT_EQ(settings.GetSharpeningMode(), ConverterSettings::Global);

    ColorMatrix matrix;
    // The matrix has keys 0..8, so 9 and -1 are out of range. Both SetValue and GetValue check the
    // key.
    EXPECT_EQ(FailureText([&] { matrix.SetValue(static_cast<ColorMatrix::Gain>(9), 2.0); }),
              "FeatureAccessException: ConverterGain '9' is invalid.");
    EXPECT_EQ(FailureText([&] { matrix.GetValue(static_cast<ColorMatrix::Gain>(-1)); }),
              "FeatureAccessException: ConverterGain '-1' is invalid.");
    // The rejected SetValue left the fresh matrix as identity: Gain22 on the diagonal still reads
    // 1.0, and Gain01 off it reads 0.0.
    EXPECT_EQ(matrix.GetValue(ColorMatrix::Gain22), 1.0);
    EXPECT_EQ(matrix.GetValue(ColorMatrix::Gain01), 0.0);
}

TEST(ConverterSettingsValues, CopiesHaveTheirOwnValues) {
    ConverterSettings a;
    a.SetDebayerFormat("BGR8").SetSharpeningFactor(4);
    a.GetColorTransformationMatrix().SetValue(ColorMatrix::Gain12, 0.5);
    // Both copy construction and copy assignment are covered. a is changed afterwards, including
    // through its matrix reference, and neither copy may see those changes.
    ConverterSettings b(a);
    ConverterSettings c;
    c = a;
    a.SetDebayerFormat("Mono8").SetSharpeningFactor(1);
    a.GetColorTransformationMatrix().SetValue(ColorMatrix::Gain12, 0.25);
    for (const ConverterSettings* copy : {&b, &c}) {
        EXPECT_STREQ(copy->GetDebayerFormat().c_str(), "BGR8");
        EXPECT_EQ(copy->GetSharpeningFactor(), 4u);
        EXPECT_EQ(copy->GetColorTransformationMatrix().GetValue(ColorMatrix::Gain12), 0.5);
    }
}

// --------------------------------------------------------------- conversions

struct ProcessorSetup {
    // These defaults describe a conversion by name: bilinear demosaicing, no sharpening and an
    // identity matrix. A new ConverterSettings instead holds Harlok5x5 and ActiveNoiseReduction,
    // so tests that convert with settings set both fields explicitly.
    std::string demosaicing = "Bilinear3x3";
    std::string sharpening = "Off";
    std::int64_t factor = 2;
    std::int64_t threshold = 3;
    // Indexed [row][column]; the tests map Gain00 to [0][0] and Gain21 to [2][1].
    double matrix[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
};

// What the stand-in processor itself makes of the same input.
Bytes ProcessorResult(const Bytes& source, std::uint64_t width, std::uint64_t height, const std::string& from,
                      const std::string& to, const ProcessorSetup& setup) {
    // A new processor for each call, so no setting from an earlier expected result carries into
    // the next one.
    TARVEX2::ImageProcessor processor;
    // Enumeration entries are set by their text names, the same texts that the test cases pair
    // with each enum value.
    imageproc_test::SetEntry(processor, "DemosaicingMethod", setup.demosaicing.c_str());
    imageproc_test::SetEntry(processor, "SharpeningMode", setup.sharpening.c_str());
    processor.GetNode("SharpeningFactor")->SetInt(setup.factor);
    processor.GetNode("SharpeningSensitivityThreshold")->SetInt(setup.threshold);
    processor.SetColorMatrix(setup.matrix);
    return imageproc_test::Convert(processor, source, width, height, from, to);
}

// A 24 x 16 BayerRG8 image is 384 one-byte pixels, matching Ramp(24 * 16) in the fixture.
imagetest::CameraSpec BayerCamera() {
    imagetest::CameraSpec spec;
    spec.kind = "bayer";
    spec.pixelFormat = "BayerRG8";
    spec.width = 24;
    spec.height = 16;
    return spec;
}

class Conversion : public ::testing::Test {
protected:
    // Members initialise in declaration order: the camera first, then pixels, then image, which
    // pushes pixels through the camera. Reordering them would push before either exists.
    imagetest::PushedImageCamera camera{BayerCamera()};
    Bytes pixels = imagetest::Ramp(24 * 16);
    Image image = camera.Push(pixels);
};

TEST_F(Conversion, ByNameMatchesTheProcessorsPlainConversion) {
    for (const char* target : {"BGR8", "RGB8", "Mono8", "BGRa8"}) {
        const Image converted = image.Convert(ZylString(target));
        ASSERT_FALSE(converted.IsEmpty()) << target;
        EXPECT_STREQ(converted.GetPixelFormat().c_str(), target);
        EXPECT_EQ(converted.GetWidth(), 24u);
        EXPECT_EQ(converted.GetHeight(), 16u);
        // An empty ProcessorSetup, so a conversion by name must equal bilinear demosaicing with no
        // sharpening and an identity matrix.
        EXPECT_EQ(imagetest::PixelsOf(converted), ProcessorResult(pixels, 24, 16, "BayerRG8", target, {}))
            << target;
    }
}

TEST_F(Conversion, WithSettingsMatchesTheProcessorForEachMethod) {
    struct Case {
        ConverterSettings::Demosaicing method;
        const char* methodText;
        ConverterSettings::Sharpening mode;
        const char* modeText;
    };
    // Four cases cover all three demosaicing methods and all four sharpening modes, each paired
    // with its text for the processor.
    const Case cases[] = {
        {ConverterSettings::Bilinear3x3, "Bilinear3x3", ConverterSettings::Off, "Off"},
        {ConverterSettings::Harlok5x5, "Harlok5x5", ConverterSettings::Global, "Global"},
        {ConverterSettings::NearestNeighbor, "NearestNeighbor", ConverterSettings::Adaptive, "Adaptive"},
        {ConverterSettings::Harlok5x5, "Harlok5x5", ConverterSettings::ActiveNoiseReduction, "ActiveNoiseReduction"},
    };
    for (const Case& c : cases) {
        ConverterSettings settings;
        settings.SetDebayerFormat("BGR8")
            .SetDemosaicingMethod(c.method)
            .SetSharpeningMode(c.mode)
            .SetSharpeningFactor(4)
            .SetSharpeningSensitivityThreshold(1);
        // Changes through the reference reach the next conversion.
        settings.GetColorTransformationMatrix().SetValue(ColorMatrix::Gain00, 0.5).SetValue(ColorMatrix::Gain21, 0.25);
        // The setup mirrors the settings one value at a time: factor 4, threshold 1, Gain00 at
        // [0][0] = 0.5 and Gain21 at [2][1] = 0.25.
        ProcessorSetup setup;
        setup.demosaicing = c.methodText;
        setup.sharpening = c.modeText;
        setup.factor = 4;
        setup.threshold = 1;
        setup.matrix[0][0] = 0.5;
        setup.matrix[2][1] = 0.25;
        const Image converted = image.Convert(settings);
        ASSERT_FALSE(converted.IsEmpty()) << c.methodText;
        EXPECT_STREQ(converted.GetPixelFormat().c_str(), "BGR8");
        EXPECT_EQ(imagetest::PixelsOf(converted), ProcessorResult(pixels, 24, 16, "BayerRG8", "BGR8", setup))
            << c.methodText << " " << c.modeText;
    }
}

// Without a target format the other settings change nothing: the result is the source's pixels
// in the source's format, for the defaults and for other methods, sharpening modes and a matrix.
TEST_F(Conversion, SettingsWithoutTargetKeepTheSourceFormatAndPixels) {
    ConverterSettings defaults;
    ConverterSettings bilinear;
    bilinear.SetDemosaicingMethod(ConverterSettings::Bilinear3x3).SetSharpeningMode(ConverterSettings::Global);
    ConverterSettings nearest;
    nearest.SetDemosaicingMethod(ConverterSettings::NearestNeighbor)
        .SetSharpeningMode(ConverterSettings::Adaptive)
        .SetSharpeningFactor(5)
        .SetSharpeningSensitivityThreshold(1);
    nearest.GetColorTransformationMatrix().SetValue(ColorMatrix::Gain00, 0.5).SetValue(ColorMatrix::Gain21, 0.25);
    // Pointers let one loop run all three settings objects without copying them.
    const struct {
        const char* name;
        const ConverterSettings* settings;
    } cases[] = {{"defaults", &defaults}, {"bilinear, global", &bilinear}, {"nearest, adaptive, matrix", &nearest}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Image converted = image.Convert(*c.settings);
        ASSERT_FALSE(converted.IsEmpty());
        EXPECT_STREQ(converted.GetPixelFormat().c_str(), "BayerRG8");
        EXPECT_EQ(converted.GetWidth(), 24u);
        EXPECT_EQ(converted.GetHeight(), 16u);
        // The bytes equal the pushed ramp, so neither demosaicing nor sharpening touched them.
        EXPECT_EQ(imagetest::PixelsOf(converted), pixels);
    }
}

// A conversion of an image to its own format, and Copy, give an independent copy of its
// bytes that outlives the source image.
TEST_F(Conversion, OwnFormatAndCopyAreIndependentCopies) {
    Image copy = image.Copy();
    Image same = image.Convert(ZylString("BayerRG8"));
    // The source is released before the results are read, which shows that both results hold their
    // own bytes.
    image = Image();
    for (const Image* result : {&copy, &same}) {
        ASSERT_FALSE(result->IsEmpty());
        EXPECT_EQ(imagetest::PixelsOf(*result), pixels);
        EXPECT_EQ(result->GetWidth(), 24u);
        EXPECT_EQ(result->GetHeight(), 16u);
        EXPECT_STREQ(result->GetPixelFormat().c_str(), "BayerRG8");
    }
    // The buffer went back to the stream: the next frame lands and converts the same way.
    const Bytes next = imagetest::Ramp(24 * 16, 99);
    // A new ramp with a different seed arrives intact, while the earlier copy still holds the
    // first ramp, so the two do not share memory.
    EXPECT_EQ(imagetest::PixelsOf(camera.Push(next).Copy()), next);
    EXPECT_EQ(imagetest::PixelsOf(copy), pixels);
}

TEST_F(Conversion, AFailedConversionGivesAnEmptyImage) {
    camtest::TraceRecorder trace;
    const Image converted = image.Convert(ZylString("NoSuchFormat"));
    EXPECT_TRUE(converted.IsEmpty());
    EXPECT_TRUE(trace.Contains("Vireon::Image::Convert;  to:NoSuchFormat not possible!"));
    // A settings object with an unknown target fails the same way and leaves its own trace
    // message.
    ConverterSettings settings;
    settings.SetDebayerFormat("NoSuchFormat");
    EXPECT_TRUE(image.Convert(settings).IsEmpty());
    EXPECT_TRUE(trace.Contains("with the provided settings."));
    // The source is unchanged and still converts.
    EXPECT_FALSE(image.Convert(ZylString("BGR8")).IsEmpty());
}

// A compressed image cannot be converted, but its copy is the JPEG payload as it came, which saves
// as the same .jpg as the source; settings without a target format give that same copy.
TEST(JpegImageCopy, CopyAndSettingsWithoutTargetGiveThePayloadUnchanged) {
    imagetest::PushedImageCamera camera(imagetest::CameraSpec{});
    const Bytes payload = imagetest::JpegPayload(22);
    const Image jpeg = camera.PushJpeg(payload);
    // Guards the loop: its checks assume a JPEG-compressed image.
    ASSERT_EQ(jpeg.GetCompression(), ZylImageCompressionJpeg);
    struct Case {
        const char* name;
        // A plain function pointer; the capture-less lambdas below convert to it.
        Image (*make)(const Image&);
    };
    const Case cases[] = {
        {"Copy", [](const Image& source) { return source.Copy(); }},
        {"Convert without target format", [](const Image& source) { return source.Convert(ConverterSettings()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Image result = c.make(jpeg);
        ASSERT_FALSE(result.IsEmpty());
        EXPECT_EQ(result.GetCompression(), ZylImageCompressionJpeg);
        EXPECT_EQ(result.GetSize(), payload.size());
        EXPECT_EQ(result.GetWidth(), jpeg.GetWidth());
        EXPECT_EQ(result.GetHeight(), jpeg.GetHeight());
        EXPECT_STREQ(result.GetPixelFormat().c_str(), jpeg.GetPixelFormat().c_str());
        EXPECT_EQ(imagetest::PixelsOf(result), payload);
        // A fresh folder for each case, so the second case cannot read the first case's file. The
        // name is saved without an extension and read back as copy.jpg.
        imagetest::TempFolder folder;
        result.Save((folder / "copy").c_str());
        EXPECT_EQ(imagetest::ReadFile(folder / "copy.jpg"), payload);
    }
}

TEST(EmptyImageConversion, GivesAnEmptyImageWithoutRaising) {
    // Records traces so the test can check that Copy on an empty image reports its cause instead
    // of raising.
    camtest::TraceRecorder trace;
    const Image empty;
    EXPECT_TRUE(empty.Convert(ZylString("BGR8")).IsEmpty());
    EXPECT_TRUE(empty.Convert(ConverterSettings()).IsEmpty());
    EXPECT_TRUE(empty.Copy().IsEmpty());
    EXPECT_TRUE(trace.Contains("Vireon::Image::Copy; Image is not connected to data."));
    // An empty image lists no formats and reports every name as unavailable.
    EXPECT_EQ(empty.GetAvailablePixelFormats().size(), 0u);
    EXPECT_FALSE(empty.IsPixelFormatAvailable("Mono8"));
}

// Settings assigned to themselves keep their values and their processor.
TEST_F(Conversion, SelfAssignedSettingsStillConvert) {
    ConverterSettings settings;
    settings.SetDebayerFormat("BGR8").SetDemosaicingMethod(ConverterSettings::NearestNeighbor);
    const ConverterSettings& alias = settings;
    // Self-assignment through a const reference must leave both the values and the settings'
    // processor usable; the conversion below checks that.
    settings = alias;
    EXPECT_STREQ(settings.GetDebayerFormat().c_str(), "BGR8");
    EXPECT_EQ(settings.GetDemosaicingMethod(), ConverterSettings::NearestNeighbor);
    const Image converted = image.Convert(settings);
    ASSERT_FALSE(converted.IsEmpty());
    ProcessorSetup setup;
    setup.demosaicing = "NearestNeighbor";
    // Sharpening keeps the settings' default ActiveNoiseReduction because only the method was
    // changed. The setup's factor 2 and threshold 3 match the settings' defaults.
    setup.sharpening = "ActiveNoiseReduction";
    EXPECT_EQ(imagetest::PixelsOf(converted), ProcessorResult(pixels, 24, 16, "BayerRG8", "BGR8", setup));
}

// Copies of one settings object share its processor; conversions through them from
// several threads each use their own settings.
TEST_F(Conversion, CopiesOfOneSettingsConvertConcurrently) {
    const ConverterSettings shared;
    const ConverterSettings::Demosaicing methods[] = {ConverterSettings::Bilinear3x3, ConverterSettings::Harlok5x5,
                                                     ConverterSettings::NearestNeighbor};
    const char* texts[] = {"Bilinear3x3", "Harlok5x5", "NearestNeighbor"};
    // Expected results are built on this thread before any worker starts, so the workers only read
    // them.
    std::vector<Bytes> expected;
    for (const char* text : texts) {
        ProcessorSetup setup;
        setup.demosaicing = text;
        setup.sharpening = "Off";
        expected.push_back(ProcessorResult(pixels, 24, 16, "BayerRG8", "BGR8", setup));
    }
    // One counter per thread, and each thread writes only its own slot. The joins come before the
    // counters are read.
    std::vector<int> mismatches(3, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t) {
        // t is captured by value and the rest by reference; this stays valid because every thread
        // is joined before these locals end.
        threads.emplace_back([&, t] {
            // Each thread copies the shared settings and changes only its copy. A change leaking
            // through the shared processor would show as a mismatch.
            ConverterSettings own(shared);
            own.SetDebayerFormat("BGR8").SetDemosaicingMethod(methods[t]).SetSharpeningMode(ConverterSettings::Off);
            const Image mine(image);
            // Twenty rounds per thread give the conversions time to interleave.
            for (int round = 0; round < 20; ++round) {
                if (imagetest::PixelsOf(mine.Convert(own)) != expected[t]) {
                    ++mismatches[t];
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(mismatches, std::vector<int>(3, 0));
}

// --------------------------------------------------------------- reachable formats

std::vector<std::string> ProcessorTargets(const std::string& source) {
    TARVEX2::ImageProcessor processor;
    // Selects the source format, then walks TransformationSupportSelector from its minimum to its
    // maximum by its increment, reading each target's name in the processor's order.
    processor.GetNode("PixelFormatInfoSelector")->SetValue(source.c_str());
    TARVEX2::Node* index = processor.GetNode("TransformationSupportSelector");
    std::vector<std::string> targets;
    // For example, with min 0, max 2 and increment 1, the loop reads three entries, at 0, 1 and 2.
    for (std::int64_t i = index->GetIntMin(); i <= index->GetIntMax(); i += index->GetIntInc()) {
        index->SetInt(i);
        targets.emplace_back(processor.GetNode("TransformationSupport")->GetString().c_str());
    }
    return targets;
}

TEST_F(Conversion, AvailableFormatsAreThoseTheProcessorLists) {
    const ZylStringList& formats = image.GetAvailablePixelFormats();
    std::vector<std::string> listed;
    for (auto it = formats.begin(); it != formats.end(); ++it) {
        listed.emplace_back((*it).c_str());
    }
    // Compared as vectors, so order and count must match the processor's list, not just
    // membership.
    EXPECT_EQ(listed, ProcessorTargets("BayerRG8"));
    EXPECT_TRUE(image.IsPixelFormatAvailable("BGR8"));
    EXPECT_TRUE(image.IsPixelFormatAvailable("Mono8"));
    EXPECT_FALSE(image.IsPixelFormatAvailable("NoSuchFormat"));
    // Names are case-sensitive: "bgr8" does not match "BGR8".
    EXPECT_FALSE(image.IsPixelFormatAvailable("bgr8"));
    // Asked again, the list is the same object, not filled twice.
    EXPECT_EQ(&image.GetAvailablePixelFormats(), &formats);
    EXPECT_EQ(formats.size(), listed.size());
}

}  // namespace

namespace {

// Every image walks the one processor of the device loader; walks for images of different
// formats from several threads each get their own format's list.
TEST(AvailableFormats, ImagesOfDifferentFormatsListConcurrently) {
    imagetest::CameraSpec bayerSpec = BayerCamera();
    imagetest::PushedImageCamera bayer(bayerSpec);
    const Image bayerImage = bayer.Push(imagetest::Ramp(24 * 16));
    const Image bgrImage = bayerImage.Convert(ZylString("BGR8"));
    ASSERT_FALSE(bgrImage.IsEmpty());
    const std::vector<std::string> expected[] = {ProcessorTargets("BayerRG8"), ProcessorTargets("BGR8")};
    // The two lists must differ; otherwise a thread that received the other format's list could
    // not be detected.
    ASSERT_NE(expected[0], expected[1]);
    std::vector<int> mismatches(2, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 30; ++round) {
                // A fresh copy each round, so every round builds its list anew and the two
                // threads' walks overlap.
                const Image fresh(t == 0 ? bayerImage : bgrImage);  // a copy starts with an empty list
                std::vector<std::string> listed;
                for (const ZylString& format : fresh.GetAvailablePixelFormats()) {
                    listed.emplace_back(format.c_str());
                }
                if (listed != expected[t]) {
                    ++mismatches[t];
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(mismatches, std::vector<int>(2, 0));
}

}  // namespace
