// Every generated wrapper against the data file: each value writes its entry, each entry reads
// back as its value, values outside the enumeration write the empty entry.

#include <gtest/gtest.h>

#include <cctype>
#include <climits>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "typed/feature_table_file.h"
#include "typed/scripted_camera.h"
#include "vireon/enums/EnumerationFeatures.h"

namespace {

using typedtest::ScriptedCamera;
using Vireon::CamBase;
using Vireon::ZylString;

// Reaches one wrapper class through its own Get and Set.
struct WrapperProbe {
    // The name text produced by the macro's #Name; it is compared with the data file's enumeration
    // names and used as the feature name on the scripted camera.
    const char* enumeration;
    // Builds the wrapper on the given camera and feature and returns its Get result as an int32,
    // so a value can be compared with an entry's position.
    std::int32_t (*read)(CamBase* camera, const char* feature);
    void (*write)(CamBase* camera, const char* feature, std::int32_t value);
};

// The static_asserts stop the build if an enumeration's underlying type is not int32, if the
// wrapper does not derive from EnumerationFeature, or if it adds members of its own. The wrapper
// is const, so Get must be callable on a const wrapper.
template <class Wrapper, class Enumeration>
std::int32_t ReadThrough(CamBase* camera, const char* feature) {
    static_assert(std::is_same_v<std::underlying_type_t<Enumeration>, std::int32_t>);
    static_assert(std::is_base_of_v<Vireon::EnumerationFeature, Wrapper>);
    static_assert(sizeof(Wrapper) == sizeof(Vireon::EnumerationFeature), "a wrapper adds no data");
    const Wrapper wrapper(camera, ZylString(feature));
    return static_cast<std::int32_t>(wrapper.Get());
}

template <class Wrapper, class Enumeration>
void WriteThrough(CamBase* camera, const char* feature, std::int32_t value) {
    // The int32 is cast to the enumeration without any range check, so out-of-range values reach
    // the wrapper's Set unchanged; the test of values outside the enumeration depends on that.
    Wrapper wrapper(camera, ZylString(feature));
    wrapper.Set(static_cast<Enumeration>(value));
}

// VIREON_FEATURE expands to nothing, so only the enumeration lines of the list produce entries.
// VIREON_ENUMERATION(ExposureAuto), for example, gives {"ExposureAuto",
// &ReadThrough<Vireon::CExposureAuto, Vireon::ExposureAuto>, &WriteThrough<...>}.
#define VIREON_FEATURE(Name, Type)
#define VIREON_ENUMERATION(Name) \
    {#Name, &ReadThrough<Vireon::C##Name, Vireon::Name>, &WriteThrough<Vireon::C##Name, Vireon::Name>},
// Entries follow the order of the included list. The tests pair kWrappers[w] with the file's w-th
// enumeration by index, so that order must match the data file, which the first test checks.
const WrapperProbe kWrappers[] = {
#include "typed/generated/typed_feature_list.inc"
};
#undef VIREON_ENUMERATION
#undef VIREON_FEATURE

// GetDescription is compared with EXPECT_STREQ elsewhere, so it gives C text; converting it to
// std::string makes EXPECT_EQ compare the text and not pointers.
std::string Description(const Vireon::ZylException& e) { return e.GetDescription(); }

// Checks count and names position by position, which is what the index pairing in the other tests
// relies on.
TEST(EnumerationWrappers, OneWrapperPerEnumerationOfTheDataFile) {
    const auto enumerations = typedtest::ReadEnumerationsFromFile();
    ASSERT_EQ(std::size(kWrappers), enumerations.size());
    for (std::size_t i = 0; i < enumerations.size(); ++i) {
        EXPECT_EQ(kWrappers[i].enumeration, enumerations[i].name);
    }
}

// Value i must write entry i and entry i must read back as i, so enumerator numbering has to equal
// each entry's position in the file. ASSERT leaves the whole test at the first mismatch, and
// SCOPED_TRACE names the enumeration in the report.
TEST(EnumerationWrappers, EveryValueAndEntryConvertBothWays) {
    const auto enumerations = typedtest::ReadEnumerationsFromFile();
    ASSERT_EQ(std::size(kWrappers), enumerations.size());
    ScriptedCamera camera;
    for (std::size_t w = 0; w < enumerations.size(); ++w) {
        const auto& entries = enumerations[w].entries;
        const auto& probe = kWrappers[w];
        // The returned reference is used to inspect what the wrapper wrote and to script the text
        // the next read sees.
        auto& feature = camera.Add(probe.enumeration);
        SCOPED_TRACE(probe.enumeration);
        for (std::size_t value = 0; value < entries.size(); ++value) {
            probe.write(&camera, probe.enumeration, static_cast<std::int32_t>(value));
            ASSERT_EQ(feature.writtenTexts.back(), entries[value]) << "value " << value;
            // The text is set explicitly, so the read check does not depend on whether the
            // scripted camera stores written texts.
            feature.text = entries[value];
            ASSERT_EQ(probe.read(&camera, probe.enumeration), static_cast<std::int32_t>(value)) << entries[value];
        }
    }
}

// For an enumeration of 3 entries, the values tried are -1, 3, 4, INT32_MAX and INT32_MIN. Each
// must make the wrapper write the empty entry, which the camera refuses with an exception that has
// to reach the caller.
TEST(EnumerationWrappers, ValuesOutsideTheEnumerationWriteTheEmptyEntry) {
    const auto enumerations = typedtest::ReadEnumerationsFromFile();
    ScriptedCamera camera;
    for (std::size_t w = 0; w < std::size(kWrappers); ++w) {
        const auto& probe = kWrappers[w];
        auto& feature = camera.Add(probe.enumeration);
        // The starting text is the first entry, so the check after each refused write can see any
        // change.
        feature.text = enumerations[w].entries.front();
        const auto size = static_cast<std::int32_t>(enumerations[w].entries.size());
        for (const std::int32_t value : {-1, size, size + 1, INT32_MAX, INT32_MIN}) {
            SCOPED_TRACE(std::string(probe.enumeration) + " value " + std::to_string(value));
            try {
                probe.write(&camera, probe.enumeration, value);
                ADD_FAILURE() << "the refused write did not reach the caller";
            } catch (const Vireon::FeatureAccessException& e) {
                // The double space is where the empty entry stands between "with" and "not".
                EXPECT_EQ(Description(e), "FeatureAccessException: SetString with  not possible!");
            }
            // The wrapper still attempts the write with an empty text, and the camera records that
            // attempt.
            ASSERT_EQ(feature.writtenTexts.back(), "");
            EXPECT_EQ(feature.text, enumerations[w].entries.front()) << "the camera must stay unchanged";
        }
    }
}

// A read must throw unless the text equals an entry exactly. From the first entry "Continuous",
// the texts tried are "cONTINUOUS", "ContinuousX", "Continuou" and the empty text.
TEST(EnumerationWrappers, EntriesOutsideTheTableAreRefusedByExactComparison) {
    const auto enumerations = typedtest::ReadEnumerationsFromFile();
    ScriptedCamera camera;
    for (std::size_t w = 0; w < std::size(kWrappers); ++w) {
        const auto& probe = kWrappers[w];
        const std::string first = enumerations[w].entries.front();
        std::string otherCase = first;
        // Flips the case of each letter; the cast to unsigned char keeps islower defined for
        // negative char values.
        for (char& c : otherCase) c = static_cast<char>(std::islower(static_cast<unsigned char>(c)) ? std::toupper(c) : std::tolower(c));
        auto& feature = camera.Add(probe.enumeration);
        for (const std::string& unknown : {otherCase, first + "X", first.substr(0, first.size() - 1), std::string()}) {
            feature.text = unknown;
            try {
                probe.read(&camera, probe.enumeration);
                ADD_FAILURE() << probe.enumeration << " accepted '" << unknown << "'";
            } catch (const Vireon::FeatureAccessException& e) {
                EXPECT_EQ(Description(e), "FeatureAccessException: Value '" + unknown + "' has no match in enum '" +
                                              probe.enumeration + "'.");
            }
        }
    }
}

// Pins the numeric values of selected enumerators, so any renumbering of these entries in the
// generated enumerations fails here.
TEST(EnumerationWrappers, ValuesOtherDeliverablesRelyOn) {
    struct Expected {
        const char* what;
        std::int32_t actual;
        std::int32_t value;
    };
    using namespace Vireon;
    const Expected expected[] = {
        {"TriggerSelector::FrameStart", static_cast<std::int32_t>(TriggerSelector::FrameStart), 11},
        {"TriggerSource::Off", static_cast<std::int32_t>(TriggerSource::Off), 27},
        {"TriggerSource::Software", static_cast<std::int32_t>(TriggerSource::Software), 28},
        {"ExposureAuto::Off", static_cast<std::int32_t>(ExposureAuto::Off), 1},
        {"TriggerMode::Off", static_cast<std::int32_t>(TriggerMode::Off), 0},
        {"TriggerMode::On", static_cast<std::int32_t>(TriggerMode::On), 1},
        {"PixelFormat::Mono8", static_cast<std::int32_t>(PixelFormat::Mono8), 140},
        {"PixelFormat::B16", static_cast<std::int32_t>(PixelFormat::B16), 4},
        {"ChunkSelector::HlSequencerEnable", static_cast<std::int32_t>(ChunkSelector::HlSequencerEnable), 17},
        {"UserSetFeatureSelector::HLPFShift", static_cast<std::int32_t>(UserSetFeatureSelector::HLPFShift), 49},
    };
    for (const auto& e : expected) EXPECT_EQ(e.actual, e.value) << e.what;
}

// Both cameras get AcquisitionMode with the same three entries but different current texts, so a
// value copied from one to the other is visible.
class WrapperOnCameras : public testing::Test {
protected:
    WrapperOnCameras() {
        for (auto* camera : {&first, &second}) {
            auto& feature = camera->Add("AcquisitionMode");
            feature.entries = {"Continuous", "MultiFrame", "SingleFrame"};
        }
        first.At("AcquisitionMode").text = "MultiFrame";
        second.At("AcquisitionMode").text = "SingleFrame";
    }
    ScriptedCamera first;
    ScriptedCamera second;
};

// Assigning from a wrapper reads the source's value and writes it through the target's camera; the
// source camera receives no write, and the assignment returns the target itself.
TEST_F(WrapperOnCameras, AssignmentCopiesTheValueBetweenCameras) {
    Vireon::CAcquisitionMode target(&first, "AcquisitionMode");
    const Vireon::CAcquisitionMode source(&second, "AcquisitionMode");
    const auto& result = (target = source);
    EXPECT_EQ(&result, &target);
    EXPECT_EQ(first.At("AcquisitionMode").text, "SingleFrame");
    EXPECT_EQ(second.At("AcquisitionMode").writtenTexts.size(), 0u);
    // The target is still bound to the first camera, so Get reads the first camera's text, which
    // now holds SingleFrame.
    EXPECT_EQ(target.Get(), Vireon::AcquisitionMode::SingleFrame) << "the target keeps its own camera";

    // Assigning from an enumerator writes it, and the conversion operator reads it back. Set
    // returns the wrapper itself, so calls can be chained.
    target = Vireon::AcquisitionMode::Continuous;
    EXPECT_EQ(static_cast<Vireon::AcquisitionMode>(target), Vireon::AcquisitionMode::Continuous);
    EXPECT_EQ(&target.Set(Vireon::AcquisitionMode::MultiFrame), &target);
    EXPECT_EQ(first.At("AcquisitionMode").text, "MultiFrame");
}

// Source reads fail first on the unknown text "Burst" and then on an unconnected camera. Both
// exceptions propagate, and the target camera records no write, so the read happens before any
// write.
TEST_F(WrapperOnCameras, AFailingReadOfTheSourceWritesNothing) {
    Vireon::CAcquisitionMode target(&first, "AcquisitionMode");
    const Vireon::CAcquisitionMode source(&second, "AcquisitionMode");
    second.At("AcquisitionMode").text = "Burst";
    EXPECT_THROW(target = source, Vireon::FeatureAccessException);
    second.state = ScriptedCamera::State::NotConnected;
    EXPECT_THROW(target = source, Vireon::NotConnectedException);
    EXPECT_TRUE(first.At("AcquisitionMode").writtenTexts.empty());
}

// A wrapper is bound by feature name, not by type. The text of PixelFormat is matched against
// AcquisitionMode's entries, and the error names enum 'AcquisitionMode'; once the text is one of
// those entries, the read succeeds.
TEST_F(WrapperOnCameras, AWrapperBoundToAnotherFeatureReadsThatFeature) {
    auto& pixelFormat = first.Add("PixelFormat");
    pixelFormat.text = "Mono8";
    const Vireon::CAcquisitionMode misbound(&first, "PixelFormat");
    try {
        misbound.Get();
        FAIL() << "Mono8 is no entry of AcquisitionMode";
    } catch (const Vireon::FeatureAccessException& e) {
        EXPECT_EQ(Description(e), "FeatureAccessException: Value 'Mono8' has no match in enum 'AcquisitionMode'.");
    }
    pixelFormat.text = "Continuous";
    EXPECT_EQ(misbound.Get(), Vireon::AcquisitionMode::Continuous);
}

// An offline camera's NoAccessException passes through Get with its own description and also
// through Set on a temporary wrapper.
TEST_F(WrapperOnCameras, CameraFailuresPassThroughUnchanged) {
    const Vireon::CAcquisitionMode wrapper(&first, "AcquisitionMode");
    first.state = ScriptedCamera::State::Offline;
    try {
        wrapper.Get();
        FAIL();
    } catch (const Vireon::NoAccessException& e) {
        EXPECT_EQ(Description(e), "NoAccessException: Device is offline!");
    }
    EXPECT_THROW(Vireon::CAcquisitionMode(&first, "AcquisitionMode").Set(Vireon::AcquisitionMode::Continuous),
                 Vireon::NoAccessException);
}

}  // namespace
