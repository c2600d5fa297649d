/*
 * Checks the plug-in's pixel format tables: the name-to-code list, lookups in both directions, the
 * mapping of older camera names to current names, and the image layouts the platform supports.
 * Each lookup returns a result with found(), value() and error(). The tests pin both the hits and
 * the exact miss texts, including how a very long input is shortened to its first 64 bytes and its
 * length. Layout lookups take a current name, so a camera name has to pass through
 * pixelFormatFromCamera first.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "plugin/PixelFormats.h"
#include "vireon/ZylString.h"

namespace kestrovan = solvane::plugins::kestrovan;

namespace {

// Reinterprets the signed code as unsigned. The shift by 24 then gives the top byte without sign
// extension, and the masks also work on codes whose high bit is set.
std::uint32_t bits(std::int32_t code) { return static_cast<std::uint32_t>(code); }

}  // namespace

TEST(PixelFormatTables, CodesFollowTheNamingConventionLayout) {
    const auto list = kestrovan::pixelFormatCodeList();
    // 279 is the 302 ids from 1 to 0x12E minus the 23 unassigned ones (7 listed plus the 16 from
    // 0xE0 to 0xEF).
    ASSERT_EQ(list.size(), 279u);
    // Identifiers rise without gaps from 1 to 0x12E, except the ones the convention leaves unassigned.
    std::set<std::uint32_t> unassigned = {0xCA, 0xCB, 0xCE, 0xCF, 0xD2, 0xD3, 0xDD};
    for (std::uint32_t id = 0xE0; id <= 0xEF; ++id) unassigned.insert(id);
    // Walks the list in order. Each entry's low 16 bits must equal the next assigned id, so a gap,
    // a repeat or a swapped pair shifts every later comparison.
    std::uint32_t expected = 1;
    std::set<std::string_view> names;
    for (const auto& entry : list) {
        while (unassigned.count(expected) != 0) ++expected;
        EXPECT_EQ(bits(entry.code) & 0xFFFFu, expected) << entry.name;
        // The top byte must be 1 or 2. For example, Mono8 0x01080001 gives 1 and RGB8 0x02180014
        // gives 2.
        const std::uint32_t kind = bits(entry.code) >> 24;
        EXPECT_TRUE(kind == 1 || kind == 2) << entry.name;
        EXPECT_TRUE(names.insert(entry.name).second) << "repeated " << entry.name;
        ++expected;
    }
    // After the loop, expected is one past the last id, so the list must end exactly at 0x12E.
    EXPECT_EQ(expected, 0x12Fu);
}

TEST(PixelFormatTables, KnownCodes) {
    const std::pair<std::string_view, std::int32_t> cases[] = {
        {"Mono8", 0x01080001},        {"Mono10Packed", 0x010C0004}, {"BayerRG8", 0x01080009},
        {"RGB8", 0x02180014},         {"YUV422_8_UYVY", 0x0210001F}, {"Mono10p", 0x010A0046},
        {"Confidence1p", 0x010100C5}, {"R16", 0x011000CC},          {"Coord3D_AC10p", 0x021400F0},
        {"R10", 0x01100120},          {"B12", 0x01100125},          {"Coord3D_ABC64f", 0x02C00129},
        {"BGR8a32", 0x0220012E},
    };
    for (const auto& [name, code] : cases) {
        const auto lookup = kestrovan::pixelFormatToCode(name);
        ASSERT_TRUE(lookup.found()) << name;
        EXPECT_EQ(lookup.value(), code) << name;
    }
    // 17301505 is 0x01080001, Mono8's code, written in decimal.
    EXPECT_EQ(kestrovan::pixelFormatFromCode(17301505).value(), "Mono8");
}

TEST(PixelFormatTables, EveryPairConvertsBothWays) {
    for (const auto& entry : kestrovan::pixelFormatCodeList()) {
        const auto code = kestrovan::pixelFormatToCode(entry.name);
        ASSERT_TRUE(code.found()) << entry.name;
        EXPECT_EQ(code.value(), entry.code);
        const auto name = kestrovan::pixelFormatFromCode(entry.code);
        ASSERT_TRUE(name.found()) << entry.name;
        EXPECT_EQ(name.value(), entry.name);
        // A ZylString made from each current name must resolve to that same name, so current names
        // pass through the camera lookup unchanged.
        const auto camera = kestrovan::pixelFormatFromCamera(Vireon::ZylString(std::string(entry.name).c_str()));
        ASSERT_TRUE(camera.found()) << entry.name;
        EXPECT_EQ(camera.value(), entry.name);
    }
}

TEST(PixelFormatTables, NameMisses) {
    const std::string huge(4096, 'M');
    // Names match whole and exactly. A lowercase letter, a trailing space, a prefix such as Mono,
    // an older camera name such as RGB8Packed, and the alias target BGR10p32 all miss.
    const std::pair<std::string_view, std::string> cases[] = {
        {"mono8", "not supported GenICam pixel format string mono8"},
        {"", "not supported GenICam pixel format string "},
        {"Mono8 ", "not supported GenICam pixel format string Mono8 "},
        {"Mono", "not supported GenICam pixel format string Mono"},
        {"BGR10p32", "not supported GenICam pixel format string BGR10p32"},
        {"RGB8Packed", "not supported GenICam pixel format string RGB8Packed"},
        // A written value of any length: the text stays one short line.
        {huge, "not supported GenICam pixel format string " + huge.substr(0, 64) + "... (4096 bytes)"},
    };
    for (const auto& [name, text] : cases) {
        const auto lookup = kestrovan::pixelFormatToCode(name);
        EXPECT_FALSE(lookup.found()) << name;
        EXPECT_EQ(lookup.error(), text);
    }
}

TEST(PixelFormatTables, CodeMisses) {
    // Codes match whole. 0x010800CA carries the unassigned id 0xCA. 0x81080001 is Mono8's code
    // with the high bit set, so it prints as a negative int32. 0x01110003 keeps id 3 but changes
    // bits 16 to 23.
    const std::pair<std::int32_t, std::string> cases[] = {
        {0x010800CA, "not supported GenICam pixel format code 17301706"},
        {0, "not supported GenICam pixel format code 0"},
        {static_cast<std::int32_t>(0x81080001u), "not supported GenICam pixel format code -2130182143"},
        {0x01100003 + 0x00010000, "not supported GenICam pixel format code 17891331"},
    };
    for (const auto& [code, text] : cases) {
        const auto lookup = kestrovan::pixelFormatFromCode(code);
        EXPECT_FALSE(lookup.found()) << code;
        EXPECT_EQ(lookup.error(), text);
    }
}

TEST(PixelFormatTables, OlderCameraNames) {
    const auto older = kestrovan::olderPixelFormatNames();
    // There are 23 aliases, and the cases below check a sample of them by camera name.
    ASSERT_EQ(older.size(), 23u);
    const std::pair<const char*, std::string_view> cases[] = {
        {"Mono8Signed", "Mono8s"},     {"RGB8Packed", "RGB8"},         {"BGRA8Packed", "BGRa8"},
        {"BGR10V2Packed", "BGR10p32"}, {"YUV422Packed", "YUV422_8_UYVY"}, {"YUYVPacked", "YUV422_8"},
        {"RGB16Planar", "RGB16_Planar"},
    };
    for (const auto& [camera, name] : cases) {
        const auto lookup = kestrovan::pixelFormatFromCamera(Vireon::ZylString(camera));
        ASSERT_TRUE(lookup.found()) << camera;
        EXPECT_EQ(lookup.value(), name);
    }
    // Every older name leads to a known name, except the one target the convention never named.
    for (const auto& alias : older) {
        // BGR10p32, the target of BGR10V2Packed, is the only alias target without a code; every
        // other target must resolve.
        EXPECT_EQ(kestrovan::pixelFormatToCode(alias.name).found(), alias.name != "BGR10p32") << alias.cameraName;
    }
    // Mono8Packed is not an alias, and the miss text quotes the camera's string as given.
    const auto miss = kestrovan::pixelFormatFromCamera(Vireon::ZylString("Mono8Packed"));
    EXPECT_FALSE(miss.found());
    EXPECT_EQ(miss.error(), "not supported GenICam pixel format string Mono8Packed");
    const std::string huge(4096, 'M');
    EXPECT_EQ(kestrovan::pixelFormatFromCamera(Vireon::ZylString(huge.c_str())).error(),
              "not supported GenICam pixel format string " + huge.substr(0, 64) + "... (4096 bytes)");
}

TEST(PixelFormatTables, ImageLayouts) {
    ASSERT_EQ(kestrovan::imageLayoutList().size(), 31u);
    const std::pair<std::string_view, kestrovan::ImageLayout> cases[] = {
        {"Mono8", {0, 0}},     {"Mono16", {0, 3}},     {"RGB8", {1, 0}},      {"BGR12", {4, 2}},
        {"BayerGR8", {18, 0}}, {"BayerRG8", {17, 0}},  {"BayerGB10", {16, 1}}, {"BayerBG16", {15, 3}},
        {"RGBa8", {2, 0}},     {"BGRa8", {5, 0}},      {"YUV422_8_UYVY", {24, 0}},
    };
    for (const auto& [name, layout] : cases) {
        const auto lookup = kestrovan::imageLayoutFromPixelFormat(name);
        ASSERT_TRUE(lookup.found()) << name;
        EXPECT_EQ(lookup.value(), layout) << name;
    }
    // Every name with a layout also has a code.
    for (const auto& entry : kestrovan::imageLayoutList()) EXPECT_TRUE(kestrovan::pixelFormatToCode(entry.name).found());
}

TEST(PixelFormatTables, LayoutMisses) {
    // These names have a code but no layout, plus the empty name. Each gives the same text with
    // the name inserted, even when the name is empty.
    for (const std::string_view name : {"Mono10p", "BayerRG10p", "Mono14", "Mono8s", "BGR10p32", ""}) {
        const auto lookup = kestrovan::imageLayoutFromPixelFormat(name);
        EXPECT_FALSE(lookup.found()) << name;
        EXPECT_EQ(lookup.error(), "pixel format " + std::string(name) + " is not supported by Solvane");
    }
    // The older camera name resolves, but its format has no platform layout.
    const auto name = kestrovan::pixelFormatFromCamera(Vireon::ZylString("Mono8Signed"));
    ASSERT_TRUE(name.found());
    // The error names the resolved Mono8s, not the camera string Mono8Signed.
    EXPECT_EQ(kestrovan::imageLayoutFromPixelFormat(name.value()).error(), "pixel format Mono8s is not supported by Solvane");
}
